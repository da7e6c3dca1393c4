// The program on a USB serial adapter that comes and goes (the test machine's ftdi_sio on
// xHCI, unplugged and plugged with qemu's monitor), recorded by usb-serial-host and
// serial-guest in the fixture test that runs first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kernel-vm/serial_recording.h"

namespace {

using namespace vmtest;

const std::string kResults = QUILLON_VM_RESULTS;

class UsbSerialOnAKernel : public ::testing::Test {
protected:
    void SetUp() override {
        const char* skip = std::getenv("QUILLON_SKIP_VM");
        if (skip != nullptr && std::string(skip) == "1") GTEST_SKIP() << "QUILLON_SKIP_VM=1: no test machine";
        events_ = ReadEvents(kResults + "/events");
        ASSERT_FALSE(events_.empty()) << "the host side recorded nothing (" << kResults << "/events)";
    }
    std::string Event(const std::string& what) {
        auto it = events_.find(what);
        return it == events_.end() ? "(not recorded)" : it->second;
    }
    std::string Typed() { return TypedText(ReadRecorded(kResults + "/usb/keys")); }
    std::string Said() {
        return "\nthe program said:\n" + ReadRecorded(kResults + "/usb/quillon.log") + "\nthe host side:\n" +
               ReadRecorded(kResults + "/events");
    }
    // An unplug and replug the host side did, and what came of it.
    void ExpectReplugged(const std::string& what) {
        EXPECT_EQ(Event(what + "-unplugged"), "yes") << what << ": qemu still lists the adapter";
        EXPECT_EQ(Event(what + "-node"), "gone") << what << ": the guest kept its node";
        EXPECT_EQ(Event(what + "-greeted"), "yes") << what << ": no greeting after the replug" << Said();
    }
    std::map<std::string, std::string> events_;
};

TEST_F(UsbSerialOnAKernel, GreetsTheAdapterAtItsFirstOpenAndTypesAScan) {
    EXPECT_EQ(Event("node"), "ttyUSB0");
    EXPECT_EQ(Event("first-greeted"), "yes") << Said();
    EXPECT_EQ(Event("first-scan"), "typed") << Said();
    EXPECT_EQ(Typed().substr(0, 9), "Scan0001\n") << Said();
}

// "Lost" had been read by the program (the driver had its bytes, the line had none left)
// when the adapter went: it must not be typed, alone or in front of the next scan.
TEST_F(UsbSerialOnAKernel, DropsALineCutByAnUnplugAndTypesTheNextScanWhole) {
    EXPECT_EQ(Event("partial-read"), "yes") << "the cut line never reached the program, so this shows nothing";
    ExpectReplugged("cut");
    EXPECT_EQ(Event("after-cut-scan"), "typed") << Said();
    EXPECT_EQ(ReadRecorded(kResults + "/sent").substr(0, 22), "Scan0001\nLostScan0002\n");
    EXPECT_EQ(Typed().substr(0, 18), "Scan0001\nScan0002\n") << Said();
}

// What a list of "FD TARGET" lines leads to, sorted: a descriptor closed and opened again
// may come back under another number (the port's and an event's swap places), which is no
// leak.
std::vector<std::string> OpenFiles(const std::string& list) {
    std::vector<std::string> targets;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) targets.push_back(line.substr(line.find(' ') + 1));
    std::sort(targets.begin(), targets.end());
    return targets;
}

// Every replug greeted; as many descriptors after twenty as before, leading to the same
// files, and as many threads.
TEST_F(UsbSerialOnAKernel, TwentyReplugsAreEachGreetedAndLeaveNoDescriptorOrThreadBehind) {
    for (int i = 1; i <= 20; ++i) ExpectReplugged("cycle-" + std::to_string(i));
    std::vector<std::string> fdsBefore = OpenFiles(ReadRecorded(kResults + "/counts/before.fd"));
    ASSERT_FALSE(fdsBefore.empty()) << "no count before the replugs";
    EXPECT_EQ(OpenFiles(ReadRecorded(kResults + "/counts/after.fd")), fdsBefore);
    EXPECT_EQ(Event("count-after"), Event("count-before"));
    EXPECT_EQ(Event("after-cycles-scan"), "typed") << Said();
    EXPECT_EQ(Typed().substr(0, 27), "Scan0001\nScan0002\nScan0003\n") << Said();
}

// Plugged in and scanned at once: the scan, sent a tenth of a second after the greeting
// came, is typed whole, each of three times.
TEST_F(UsbSerialOnAKernel, AScanSentATenthOfASecondAfterTheGreetingIsTypedWhole) {
    for (int i = 1; i <= 3; ++i) {
        std::string what = "quick-" + std::to_string(i);
        ExpectReplugged(what);
        EXPECT_EQ(Event(what + "-scan"), "typed") << what << Said();
    }
    EXPECT_EQ(Typed().substr(0, 54), "Scan0001\nScan0002\nScan0003\nScan0004\nScan0005\nScan0006\n") << Said();
}

// The adapter comes back as ttyUSB1 while another process still holds the old ttyUSB0: the
// program opens what its registry names, /dev/ttyUSB0, so it does not find the device (the
// guest runs no udev, so there is no /dev/serial link that would follow it either). Once
// the old node is let go, the next replug brings the adapter back as ttyUSB0, and the
// program greets it and types again.
TEST_F(UsbSerialOnAKernel, AnAdapterBackUnderAnotherNameIsNotOpenedUntilItIsBackUnderItsOwn) {
    EXPECT_EQ(Event("hold"), "holding");
    EXPECT_EQ(Event("renamed-unplugged"), "yes");
    // "ttyUSB1 serial: ls: cannot access '/dev/serial': No such file or directory", spaces as "-".
    std::string nodes = Event("renamed-nodes");
    EXPECT_EQ(nodes.substr(0, 8), "ttyUSB1-") << nodes;
    EXPECT_NE(nodes.find("No-such-file"), std::string::npos) << "the guest has /dev/serial: " << nodes;
    EXPECT_EQ(Event("renamed-greeted"), "no") << "the program found the adapter under ttyUSB1" << Said();
    EXPECT_EQ(Event("release"), "released");
    ExpectReplugged("back");
    EXPECT_EQ(Event("back-nodes").substr(0, 8), "ttyUSB0-");
    EXPECT_EQ(Event("back-scan"), "typed") << Said();
    EXPECT_EQ(Typed(), "Scan0001\nScan0002\nScan0003\nScan0004\nScan0005\nScan0006\nScan0007\n") << Said();
    EXPECT_EQ(Event("stop"), "quillon-0");
}

}  // namespace
