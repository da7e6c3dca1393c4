// Test support on Windows: the device end of the null-modem cable the test runner lays
// between two COM ports (tests/platform/win32/run-under-wine --ports N M): the program opens
// COMN, the test plays the device on COMM.
#pragma once

#include <chrono>
#include <string>

namespace qtest {

class CableEnd {
public:
    // Opens the device end and empties both ends of what an earlier test left on the line.
    // Without the runner's ports there is no cable: Ready() is false.
    CableEnd();
    ~CableEnd();
    CableEnd(const CableEnd&) = delete;
    CableEnd& operator=(const CableEnd&) = delete;

    bool Ready() const { return device_ != nullptr; }
    // The program's end, as the settings name it ("COM21:").
    const std::string& PortName() const { return portName_; }
    // Writes all bytes to the device end.
    void Send(const std::string& bytes);
    // Reads from the device end until `count` bytes came or the limit passed.
    std::string Receive(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Everything that is waiting now, without blocking.
    std::string Drain();
    // The runner's ptys stay open all along: nothing to hold.
    void HoldSlave() {}
    // Bytes sent that the program's reads have not delivered yet.
    size_t Unread() const;
    // Waits until the program has read everything sent.
    bool WaitAllRead(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    void* device_ = nullptr;  // the system's handle of the device end
    std::string portName_;
    unsigned long long sent_ = 0, readBefore_ = 0;
};

}  // namespace qtest
