// Test support: a pty pair standing in for a serial device.
#pragma once

#include <chrono>
#include <string>

namespace qtest {

// The master end plays the device; the slave path is what the program opens.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // What the program's settings name: the slave's path.
    const std::string& PortName() const { return slavePath_; }
    int MasterFd() const { return master_; }
    // Writes all bytes to the device end.
    void Send(const std::string& bytes);
    // Reads from the device end until `count` bytes came or the limit passed.
    std::string Receive(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Everything that is waiting now, without blocking.
    std::string Drain();
    // Closes the device end, as an unplugged device does (reads on the slave then hang up).
    void Hangup();
    // Keeps a descriptor on the slave open, so the pair survives the program's close. Call
    // it before the program opens the device (which then locks it).
    void HoldSlave();
    // Bytes sent to the device's other end that nobody has read yet (needs HoldSlave).
    size_t Unread() const;
    // Waits until the program has read everything sent.
    bool WaitAllRead(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    int master_ = -1;
    int heldSlave_ = -1;
    std::string slavePath_;
};

}  // namespace qtest
