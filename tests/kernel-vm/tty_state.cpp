// quillon_test_tty_state [--queue | --watch] PATH: what a serial line's driver holds, read
// beside the program that has the line open (the open takes no lock and changes nothing).
//   PATH          its line settings in one line, in stty's words:
//                 "speed 31250 cs5 -parenb -parodd -cmspar cstopb -crtscts -ixon -ixoff"
//                 (the speed is the kernel's number, for any rate; "ispeed N" follows when
//                 the input rate differs)
//   --queue PATH  "rx N queued M": the bytes the driver has received since the device
//                 appeared, and those waiting in the line to be read
//   --watch PATH  until ended by a signal, one line on stdout for each time PATH's node is
//                 made, first opened after that and first written to after that (the
//                 program's greeting), with the milliseconds of the system's monotonic
//                 clock: "made 1234.567", "opened 1240.112", "written 1240.530"
// Exit status 1, with the reason on stderr, when the line cannot be read.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <time.h>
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

void Say(const char* what) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%s %.3f\n", what, now.tv_sec * 1000.0 + now.tv_nsec / 1e6);
    std::fflush(stdout);
}

// The folder is watched for the node's making and opens (a watch of the node itself, added
// once it is made, could miss an open the program makes at once); the node itself for its
// writes, which the folder's watch is not told of for a terminal. Only the first open and
// write after each making count, so nothing of an earlier node is counted for a later one.
int Watch(const char* path) {
    std::string folder(path), name(path);
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
        errno = EINVAL;
        return Fail("no folder in", path);
    }
    folder.resize(slash == 0 ? 1 : slash);
    name.erase(0, slash + 1);
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) return Fail("no inotify for", path);
    int folderWatch = inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_OPEN);
    if (folderWatch < 0) return Fail("cannot watch", folder.c_str());
    int node = -1;
    bool made = false, opened = false, written = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return Fail("cannot read the watch of", path);
        for (char* p = buffer; p < buffer + got;) {
            auto* e = reinterpret_cast<struct inotify_event*>(p);
            p += sizeof *e + e->len;
            if (e->wd == node && node >= 0) {
                if ((e->mask & IN_MODIFY) != 0 && made && !written) {
                    written = true;
                    Say("written");
                }
                continue;
            }
            if (e->wd != folderWatch || e->len == 0 || name != e->name) continue;
            if ((e->mask & IN_CREATE) != 0) {
                Say("made");
                made = true;
                opened = written = false;
                if (node >= 0) inotify_rm_watch(fd, node);
                node = inotify_add_watch(fd, path, IN_MODIFY);
            }
            if ((e->mask & IN_OPEN) != 0 && made && !opened) {
                opened = true;
                Say("opened");
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool queue = argc == 3 && std::strcmp(argv[1], "--queue") == 0;
    bool watch = argc == 3 && std::strcmp(argv[1], "--watch") == 0;
    if (argc != 2 && !queue && !watch) {
        std::fprintf(stderr, "usage: quillon_test_tty_state [--queue | --watch] PATH\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    if (watch) return Watch(path);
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
