// Quillon Linux backend: watching for a port's device to come, through inotify.
//
// A port name leads to a path (/dev/ttyUSB0, a /dev/serial/by-id link, a link of the
// user's). The watch follows that path: the folder it lies in, or while that folder is
// missing (/dev/serial before the first USB serial device) the nearest folder on the way
// that exists; and where the path is a link, the folder of what it points at, link after
// link. A name on that chain being created, moved in, or having its mode changed (udev
// setting the group and mode just after it made the node) is a sign that the device may
// be there; a missing folder on the way coming moves the watch on, and is a sign only when
// the path is there by then; anything else in those folders is read and passed over. Nothing is polled: the
// waiting thread sleeps in poll() until the kernel has something or the time is up.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/handles.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/serial/serial.h"
#include "platform/wince/backends.h"

namespace qp {
namespace {

// Links followed from the named path before the chain is taken as a loop.
constexpr int kLinksFollowed = 8;

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Closing an inotify descriptor waits for the kernel to let go of its watches, a sleep of
// some milliseconds; the watchdog makes a watch at every attempt, so the descriptor of the
// last watch closed is kept for the next one instead, emptied of its watches and of what it
// still held. At most one is kept.
std::mutex g_spareLock;
int g_spareFd = -1;

int TakeInotifyDescriptor() {
    int fd = -1;
    {
        std::lock_guard<std::mutex> g(g_spareLock);
        std::swap(fd, g_spareFd);
    }
    if (fd < 0) return inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    alignas(struct inotify_event) char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    return fd;
}

void GiveBackInotifyDescriptor(int fd) {
    {
        std::lock_guard<std::mutex> g(g_spareLock);
        if (g_spareFd < 0) {
            g_spareFd = fd;
            return;
        }
    }
    close(fd);
}

class ArrivalWatch : public KernelObject {
public:
    ArrivalWatch(int fd, std::string path) : fd_(fd), path_(std::move(path)) { Rewatch(); }
    ~ArrivalWatch() override {
        // The notices of the watches taken off are read away when the descriptor is used again.
        for (const auto& w : folders_) inotify_rm_watch(fd_, w.first);
        GiveBackInotifyDescriptor(fd_);
    }

    int Fd() const { return fd_; }

    // Reads what the kernel has; true when any of it is a sign. The watches are then set
    // afresh, as a link or folder on the chain may have come or gone.
    bool TakeSigns() {
        alignas(struct inotify_event) char buffer[4096];
        bool rewatch = false;
        for (;;) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;  // EAGAIN: all read
            for (ssize_t at = 0; at < n;) {
                auto* e = reinterpret_cast<struct inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof *e + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    rewatch = true;  // events were lost: one of them may have been ours
                    continue;
                }
                auto folder = folders_.find(e->wd);
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    // A folder of the chain went away; a watch taken off here says so too,
                    // but is no longer in the map by then.
                    if (folder == folders_.end()) continue;
                    if (e->mask & IN_IGNORED) folders_.erase(folder);
                    rewatch = true;
                    continue;
                }
                if (folder == folders_.end() || e->len == 0) continue;
                std::string name = Join(folder->second, e->name);
                if (chain_.count(name) != 0 || steps_.count(name) != 0) rewatch = true;
            }
        }
        if (!rewatch) return false;
        Rewatch();
        // A sign counts while the path is there: a node that goes away (its removal brings an
        // IN_ATTRIB for the link count) is no device coming. What came into a folder before it
        // was watched is seen in the path being there now.
        struct stat st;
        return stat(path_.c_str(), &st) == 0;
    }

private:
    // Adding a folder watched already gives back its watch.
    void Watch(const std::string& folder, std::map<int, std::string>* folders) {
        int wd = inotify_add_watch(fd_, folder.c_str(),
                                   IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (wd >= 0) (*folders)[wd] = folder;
    }

    // The chain: each path on the way from the named one to the device, with the folder
    // each lies in watched; a missing folder is stood for by its nearest existing parent,
    // watched for the step towards it.
    void WatchChain() {
        std::map<int, std::string> folders;
        chain_.clear();
        steps_.clear();
        std::string path = path_;
        for (int link = 0; link <= kLinksFollowed; ++link) {
            chain_.insert(path);
            std::string folder = FolderOf(path);
            std::string step = path;
            while (!IsFolder(folder) && folder != "/" && folder != ".") {
                step = folder;
                steps_.insert(step);
                folder = FolderOf(folder);
            }
            Watch(folder, &folders);
            if (step != path) break;  // nothing beyond a missing folder yet
            char target[4096];
            ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
            if (n <= 0) break;  // not a link (or not there): the chain ends here
            target[n] = 0;
            path = target[0] == '/' ? std::string(target) : Join(FolderOf(path), target);
        }
        for (const auto& w : folders_)
            if (folders.count(w.first) == 0) inotify_rm_watch(fd_, w.first);
        folders_.swap(folders);
    }

    // A folder on the way may have come after it was looked at and before its parent was
    // watched, its coming then unseen: the chain is made again until no step is there.
    void Rewatch() {
        for (int round = 0; round < kLinksFollowed; ++round) {
            WatchChain();
            bool stepCame = false;
            for (const std::string& step : steps_) stepCame = stepCame || IsFolder(step);
            if (!stepCame) return;
        }
    }

    const int fd_;
    const std::string path_;
    std::map<int, std::string> folders_;
    std::set<std::string> chain_;  // a name here coming or changing mode is a sign
    std::set<std::string> steps_;  // missing folders on the way: their coming is watched past
};

}  // namespace
}  // namespace qp

HANDLE CreateCommArrivalWatch(LPCWSTR portName) {
    if (portName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path;
    DWORD resolved = qp::ResolveSerialDeviceName(portName, &path);
    if (resolved != ERROR_SUCCESS) {
        SetLastError(resolved);
        return nullptr;
    }
    int fd = qp::TakeInotifyDescriptor();
    if (fd < 0) {
        SetLastError(qp::Win32ErrorFromErrno(errno));
        return nullptr;
    }
    return qp::InsertHandle(std::make_shared<qp::ArrivalWatch>(fd, path));
}

DWORD WaitCommArrival(HANDLE hWatch, DWORD dwMilliseconds) {
    std::shared_ptr<qp::ArrivalWatch> watch = qp::LookupHandle<qp::ArrivalWatch>(hWatch);
    if (!watch) {
        Sleep(dwMilliseconds);
        return WAIT_TIMEOUT;
    }
    DWORD ms = qp::TestSleepMilliseconds(dwMilliseconds);
    const bool limited = ms != INFINITE;
    // Longer than poll() can be told at once: waited for in parts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? ms : 0);
    bool broken = false;  // a watch that cannot be read any more: the rest is a plain sleep
    for (;;) {
        int wait = -1;
        if (limited) {
            // Rounded up: a wait cut down to the millisecond below would wake short of the
            // deadline and spin on empty polls until it passes.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) left = std::chrono::milliseconds(0);
            wait = left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
        }
        struct pollfd p = {watch->Fd(), POLLIN, 0};
        switch (qp::PollOrSuspend(&p, broken ? 0 : 1, wait)) {
            case qp::PollResult::Suspend:
                // Parked time counts against the wait, as in Sleep.
                qp::SafePoint();
                continue;
            case qp::PollResult::Ready:
                if (watch->TakeSigns()) return WAIT_OBJECT_0;
                continue;
            case qp::PollResult::Timeout:
                if (!limited || std::chrono::steady_clock::now() < deadline) continue;
                return WAIT_TIMEOUT;
            case qp::PollResult::Error:
                if (broken) return WAIT_TIMEOUT;
                broken = true;
                continue;
        }
    }
}
