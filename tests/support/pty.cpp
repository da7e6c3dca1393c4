// Test support: pty pairs.
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_env.h"

namespace qtest {

PtyPair::PtyPair() {
    int slave = -1;
    char name[256];
    struct termios raw {};
    cfmakeraw(&raw);
    // As a serial driver brings a port up: 9600 baud, 8 bits, the standard XON/XOFF characters.
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VSTART] = 0x11;
    raw.c_cc[VSTOP] = 0x13;
    cfsetspeed(&raw, B9600);
    if (openpty(&master_, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    slavePath_ = name;
    // The slave is closed here: the program opens it by path, as it would a real device.
    close(slave);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (master_ >= 0) close(master_);
    if (heldSlave_ >= 0) close(heldSlave_);
}

void PtyPair::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd p = {master_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            throw std::runtime_error("pty write failed");
        }
    }
}

std::string PtyPair::Receive(size_t count, std::chrono::milliseconds limit) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) break;
        else if (n < 0 && errno == EIO) {
            // No slave open yet (or any more): wait for the program to open it.
            struct timespec ts = {0, 1000000};
            nanosleep(&ts, nullptr);
        }
    }
    return got;
}

std::string PtyPair::Drain() {
    std::string got;
    char buf[256];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

void PtyPair::Hangup() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

void PtyPair::HoldSlave() {
    if (heldSlave_ < 0) heldSlave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

}  // namespace qtest

namespace qtest {

size_t PtyPair::Unread() const {
    int n = 0;
    if (heldSlave_ < 0) return 0;
    // Bytes written to the master reach the slave's input through a kernel work item; a
    // poll of the slave runs that work now, so FIONREAD then counts them.
    struct pollfd p = {heldSlave_, POLLIN, 0};
    poll(&p, 1, 0);
    if (ioctl(heldSlave_, FIONREAD, &n) != 0) return 0;
    return static_cast<size_t>(n);
}

bool PtyPair::WaitAllRead(std::chrono::milliseconds limit) const {
    return WaitUntil([this] { return Unread() == 0; }, limit);
}

}  // namespace qtest
