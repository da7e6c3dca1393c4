// The watch for a port's device coming: a path that comes ends the wait at once, one that
// goes away does not (its removal touches the name too).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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

// A by-id name: udev makes the folders on the way and then the link, and takes them away
// with the device. Folders coming are no sign; the link coming is, each time.
TEST(ArrivalWatch, ALinkWhoseFoldersComeFirstEndsTheWaitWhenItComes) {
    const std::string top = qtest::ScratchPath("arrival-serial");
    const std::string folder = top + "/by-id";
    const std::string link = folder + "/usb-Scanner-if00-port0";
    auto removeAll = [&] {
        unlink(link.c_str());
        rmdir(folder.c_str());
        rmdir(top.c_str());
    };
    removeAll();
    HANDLE watch = CreateCommArrivalWatch(Wide(link).c_str());
    ASSERT_NE(watch, nullptr);
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(WaitCommArrival(watch, 50), static_cast<DWORD>(WAIT_TIMEOUT)) << round;
        ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        EXPECT_EQ(WaitCommArrival(watch, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << round << ": a folder was a sign";
        ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
        EXPECT_EQ(WaitCommArrival(watch, 20000), static_cast<DWORD>(WAIT_OBJECT_0)) << round;
        removeAll();
        EXPECT_EQ(WaitCommArrival(watch, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << round << ": a going was a sign";
    }
    EXPECT_TRUE(CloseHandle(watch));
}

// The times this thread has slept (given up the processor of its own accord) so far.
long SleepsOfThisThread() {
    std::ifstream status("/proc/thread-self/status");
    return status ? qtest::VoluntarySwitches(status) : -1;
}

// The watchdog makes a watch afresh at each attempt on an absent port and closes the one
// before: that costs no sleep in the kernel (which closing an inotify descriptor is), and a
// new watch hears nothing of what the one before had not read.
TEST(ArrivalWatch, MadeAgainAndAgainItNeitherSleepsNorHearsTheWatchBefore) {
    const std::string path = qtest::ScratchPath("arrival-again");
    unlink(path.c_str());
    CloseHandle(CreateCommArrivalWatch(Wide(path).c_str()));  // warm up
    const long before = SleepsOfThisThread();
    ASSERT_GE(before, 0);
    for (int i = 0; i < 30; ++i) {
        HANDLE watch = CreateCommArrivalWatch(Wide(path).c_str());
        ASSERT_NE(watch, nullptr);
        ASSERT_TRUE(CloseHandle(watch));
    }
    EXPECT_LE(SleepsOfThisThread() - before, 3) << "closing the watches slept";

    // A sign left unread in the first watch; the second watches another folder.
    HANDLE first = CreateCommArrivalWatch(Wide(path).c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
    ASSERT_TRUE(CloseHandle(first));
    const std::string folder = qtest::ScratchPath("arrival-elsewhere");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string other = folder + "/port";
    HANDLE second = CreateCommArrivalWatch(Wide(other).c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitCommArrival(second, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first watch's sign was heard";
    ASSERT_EQ(symlink("/dev/null", other.c_str()), 0);
    EXPECT_EQ(WaitCommArrival(second, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(second));
    unlink(other.c_str());
    rmdir(folder.c_str());
    unlink(path.c_str());
}

}  // namespace
