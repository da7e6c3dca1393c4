// quillon-scanner: the pty pair and its link.
#include "tools/scanner/line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// Makes a raw pty pair, publishes its slave under a link and takes both away again. Plug drops the
// former line first and fills the members only once the link stands, so after a failure the object
// is simply unplugged.
bool VirtualLine::Plug(const std::string& link, std::string* error) {
    Unplug();
    struct termios raw;
    std::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    char name[PATH_MAX];
    int master = -1, slave = -1;
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        *error = std::string("cannot create a pty pair: ") + std::strerror(errno);
        return false;
    }
    // A full line then gives EAGAIN instead of blocking, and the sender can wait for room and for
    // signals together.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // A link made beside the final name and renamed over it: whoever opens the link sees
    // the old line or the new one, never no link.
    std::string temp = link + ".tmp" + std::to_string(getpid());
    // A leftover from an earlier process with the same id would make symlink fail.
    unlink(temp.c_str());
    if (symlink(name, temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        *error = "cannot link " + link + " to " + name + ": " + std::strerror(errno);
        unlink(temp.c_str());
        close(master);
        close(slave);
        return false;
    }
    master_ = master;
    slave_ = slave;
    slavePath_ = name;
    link_ = link;
    return true;
}

void VirtualLine::Unplug() {
    // The link goes while the pty still exists, before its number can be given to another.
    RemoveLink();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    master_ = slave_ = -1;
}

void VirtualLine::RemoveLink() {
    if (link_.empty()) return;
    char target[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for it.
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n >= 0) {
        target[n] = '\0';
        if (slavePath_ == target) unlink(link_.c_str());
    }
    link_.clear();
}

int VirtualLine::Unread() const {
    int n = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &n) != 0) return -1;
    return n;
}
