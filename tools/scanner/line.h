// quillon-scanner: a pty pair standing in for a serial device, reachable through a link.
#pragma once

#include <string>

// The device end is the pty master; the program opens the slave through the link. The tool
// keeps a descriptor on the slave itself, so the line survives the program closing and
// reopening its port, and so it can tell how much of what it sent is still unread.
class VirtualLine {
public:
    VirtualLine() = default;
    ~VirtualLine() { Unplug(); }
    VirtualLine(const VirtualLine&) = delete;
    VirtualLine& operator=(const VirtualLine&) = delete;

    // Makes a new pty pair and points the link at its slave, replacing any earlier link
    // in one step. False with a message on failure.
    bool Plug(const std::string& link, std::string* error);
    // Removes the link and closes both ends: the program's descriptor on the slave hangs
    // up, as when a device is unplugged. Until the next Plug, opening the link finds no
    // device (rather than some later pty that got the same number).
    void Unplug();

    bool Plugged() const { return master_ >= 0; }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    // Bytes sent that the program has not read yet, or -1 when that cannot be told.
    int Unread() const;

private:
    void RemoveLink();  // only while it still points at this tool's line
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string link_;
};
