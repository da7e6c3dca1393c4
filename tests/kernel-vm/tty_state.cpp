// quillon_test_tty_state [--queue] PATH: what a serial line's driver holds, read beside the
// program that has the line open (the open takes no lock and changes nothing).
//   PATH          its line settings in one line, in stty's words:
//                 "speed 31250 cs5 -parenb -parodd -cmspar cstopb -crtscts -ixon -ixoff"
//                 (the speed is the kernel's number, for any rate; "ispeed N" follows when
//                 the input rate differs)
//   --queue PATH  "rx N queued M": the bytes the driver has received since the device
//                 appeared, and those waiting in the line to be read
// Exit status 1, with the reason on stderr, when the line cannot be read.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Word(bool on, const char* name) { return std::string(on ? " " : " -") + name; }

int Fail(const char* what, const char* path) {
    std::fprintf(stderr, "quillon_test_tty_state: %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool queue = argc == 3 && std::strcmp(argv[1], "--queue") == 0;
    if (argc != 2 && !queue) {
        std::fprintf(stderr, "usage: quillon_test_tty_state [--queue] PATH\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open", path);
    if (queue) {
        struct serial_icounter_struct counts;
        int waiting = 0;
        if (ioctl(fd, TIOCGICOUNT, &counts) != 0) return Fail("no TIOCGICOUNT on", path);
        if (ioctl(fd, TIOCINQ, &waiting) != 0) return Fail("no TIOCINQ on", path);
        std::printf("rx %d queued %d\n", counts.rx, waiting);
        return 0;
    }
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return Fail("no TCGETS2 on", path);
    static const char* const kSizes[] = {"cs5", "cs6", "cs7", "cs8"};
    std::string line = "speed " + std::to_string(t.c_ospeed) + " " + kSizes[(t.c_cflag & CSIZE) >> 4];
    line += Word(t.c_cflag & PARENB, "parenb") + Word(t.c_cflag & PARODD, "parodd") +
            Word(t.c_cflag & CMSPAR, "cmspar") + Word(t.c_cflag & CSTOPB, "cstopb") +
            Word(t.c_cflag & CRTSCTS, "crtscts") + Word(t.c_iflag & IXON, "ixon") +
            Word(t.c_iflag & IXOFF, "ixoff");
    if (t.c_ispeed != t.c_ospeed) line += " ispeed " + std::to_string(t.c_ispeed);
    std::printf("%s\n", line.c_str());
    close(fd);
    return 0;
}
