// The watch for a port's device coming: a path that comes ends the wait at once, one that
// goes away does not (its removal touches the name too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/wince.h"
#include "tests/support/test_env.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(ArrivalWatch, ADeviceComingEndsTheWaitAndOneGoingAwayDoesNot) {
    const std::string path = qtest::ScratchPath("arrival-port");
    unlink(path.c_str());
    HANDLE watch = CreateCommArrivalWatch(Wide(path).c_str());
    ASSERT_NE(watch, nullptr);
    // Nothing there: the wait runs out.
    EXPECT_EQ(WaitCommArrival(watch, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
    EXPECT_EQ(WaitCommArrival(watch, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(WaitCommArrival(watch, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << "a device going away woke the wait";
    // And it comes again.
    ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
    EXPECT_EQ(WaitCommArrival(watch, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(watch));
    unlink(path.c_str());
}

}  // namespace
