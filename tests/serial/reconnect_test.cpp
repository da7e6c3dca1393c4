// A device that goes away and comes back, hundreds of times, with nobody touching the menu:
// every return is greeted and types, and the bridge ends up holding no more descriptors,
// threads or memory than after the first few.
#include <malloc.h>
#include <unistd.h>

#include "tests/serial/bridge_fixture.h"

namespace qtest {
namespace {

class Reconnect : public BridgeTest {};

TEST_F(Reconnect, HundredsOfHangupsAndReplugsAreEachGreetedAndLeakNothing) {
    // glibc gives a thread that meets contention an arena of its own, 64 MiB of address
    // space each, up to eight a core: on a loaded machine the count would grow with no leak
    // at all. One arena keeps the address space a measure of the bridge's own memory.
    mallopt(M_ARENA_MAX, 1);
    std::string link = LinkTo(*device_);
    UsePort(link);
    StartWatchdog(5);
    ASSERT_EQ(device_->Receive(9), kGreeting);

    // One unplug: the device end hangs up; the same name then leads to a new device, which
    // the watchdog opens, greets and types from.
    auto replug = [&](int cycle) {
        device_->Hangup();
        auto next = std::make_unique<PtyPair>();
        next->HoldSlave();
        LinkTo(*next);
        ASSERT_EQ(next->Receive(9), kGreeting) << "cycle " << cycle << "\n" << debug_->Text();
        keys_.sink().Clear();
        next->Send("7\n");
        ASSERT_TRUE(WaitTyped("7\n")) << "cycle " << cycle << ": " << keys_.sink().Trace();
        device_ = std::move(next);
    };
    // Warm up, so that what is made once (the allocator's arenas, the key sink) exists
    // before the counts are taken.
    for (int i = 0; i < 10; ++i) {
        replug(i);
        if (HasFatalFailure()) return;
    }
    int threads = ThreadCount();
    int descriptors = OpenDescriptorCount();
    long addressSpace = AddressSpaceKb();
    const int kCycles = 500;
    for (int i = 0; i < kCycles; ++i) {
        replug(i);
        if (HasFatalFailure()) return;
    }
    // A replaced reader that has not been joined yet may still be counted.
    EXPECT_LE(ThreadCount(), threads + 1);
    EXPECT_LE(OpenDescriptorCount(), descriptors + 1);
    // One thread stack is 8 MiB; a leak of one a cycle would be 4 GiB by now.
    EXPECT_LE(AddressSpaceKb(), addressSpace + 24 * 1024);
    EXPECT_EQ(Count(debug_->Text(), "Creating Thread."), 0u);
}

}  // namespace
}  // namespace qtest
