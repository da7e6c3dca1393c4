// quillon_test_evdev_keys NAME READY_FILE TIMEOUT_S
//
// Records what an input device sends: waits for the /dev/input/event* node whose device is
// called NAME, opens it, creates READY_FILE (holding the node's path) and prints each event
// on a line of its own, as it comes:
//   key CODE VALUE    a key (Linux KEY_* code; VALUE 1 down, 0 up, 2 repeat)
//   syn               the end of a report (SYN_REPORT)
// It ends with status 0 at the report after a release of KEY_ENTER that came after some
// other key: the end of a typed line (an Enter on its own, such as a line typed before
// the device was opened, does not end it). Status 1 when TIMEOUT_S seconds pass first, or
// on an error; status 2 on bad usage. A device that goes away is waited for anew.
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string DeviceName(int fd) {
    char name[256] = {};
    if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) return "";
    return name;
}

// The open node of the device called `name`, or -1 when there is none now.
int OpenNamed(const std::string& name, std::string* path) {
    DIR* dir = opendir("/dev/input");
    if (dir == nullptr) return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, "event", 5) != 0) continue;
        std::string p = std::string("/dev/input/") + e->d_name;
        int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (DeviceName(fd) == name) {
            found = fd;
            *path = p;
            break;
        }
        close(fd);
    }
    closedir(dir);
    return found;
}

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quillon_test_evdev_keys NAME READY_FILE TIMEOUT_S\n");
        return 2;
    }
    const std::string name = argv[1];
    const std::string ready = argv[2];
    const auto deadline = Clock::now() + std::chrono::seconds(std::atoi(argv[3]));

    // Nodes appear in /dev/input as devices come: watch it rather than look again and again.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, "/dev/input", IN_CREATE | IN_ATTRIB) < 0) {
        std::fprintf(stderr, "quillon_test_evdev_keys: cannot watch /dev/input: %s\n", std::strerror(errno));
        return 1;
    }

    bool sawOtherKey = false;
    bool lineEnded = false;
    bool announced = false;
    while (MillisecondsLeft(deadline) > 0) {
        std::string path;
        int fd = OpenNamed(name, &path);
        if (fd < 0) {
            struct pollfd p = {watch, POLLIN, 0};
            if (poll(&p, 1, MillisecondsLeft(deadline)) > 0) {
                char buffer[4096];
                while (read(watch, buffer, sizeof buffer) > 0) {
                }
            }
            continue;
        }
        std::fprintf(stderr, "quillon_test_evdev_keys: reading %s (%s)\n", path.c_str(), name.c_str());
        if (!announced) {
            FILE* f = std::fopen(ready.c_str(), "w");
            if (f == nullptr || std::fprintf(f, "%s\n", path.c_str()) < 0 || std::fclose(f) != 0) {
                std::fprintf(stderr, "quillon_test_evdev_keys: cannot write %s\n", ready.c_str());
                return 1;
            }
            announced = true;
        }
        for (;;) {
            struct pollfd p = {fd, POLLIN, 0};
            int n = poll(&p, 1, MillisecondsLeft(deadline));
            if (n <= 0) break;  // the time is up
            struct input_event ev[64];
            ssize_t got = read(fd, ev, sizeof ev);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                std::fprintf(stderr, "quillon_test_evdev_keys: %s went away\n", path.c_str());
                break;
            }
            for (size_t i = 0; i < static_cast<size_t>(got) / sizeof ev[0]; ++i) {
                if (ev[i].type == EV_KEY) {
                    std::printf("key %u %d\n", ev[i].code, ev[i].value);
                    if (ev[i].code != KEY_ENTER) sawOtherKey = true;
                    else if (ev[i].value == 0 && sawOtherKey) lineEnded = true;
                } else if (ev[i].type == EV_SYN && ev[i].code == SYN_REPORT) {
                    std::printf("syn\n");
                    if (lineEnded) {
                        std::fflush(stdout);
                        return 0;
                    }
                }
            }
            std::fflush(stdout);
        }
        close(fd);
    }
    std::fprintf(stderr, "quillon_test_evdev_keys: no end of line from \"%s\" in %s s\n", name.c_str(), argv[3]);
    return 1;
}
