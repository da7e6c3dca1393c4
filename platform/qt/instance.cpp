// Quillon Qt backend: one running instance of the program per user, whatever the display.
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/tray/tray.h"
#include "platform/qt/instance.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_sync.h"
#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/kernel.h"
#include "platform/wince/user.h"

namespace qp {
namespace {

const auto kAnswerLimit = std::chrono::seconds(5);

struct Instance {
    bool located = false;
    std::string lockPath;  // empty: no safe place for the lock
    std::string socketPath;
    int lockFd = -1;
    int serverFd = -1;
    bool warned = false;
};

Instance& I() {
    static Instance* i = new Instance;  // lives as long as the process, as the lock does
    return *i;
}

std::string Sanitised(const std::string& s) {
    std::string out;
    for (char c : s)
        out.push_back((isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_');
    return out;
}

// A plain folder of ours with no access for others; any other is not used: someone else
// could otherwise hold the lock or answer for us.
bool PrivateFolder(const std::string& dir) {
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The same folder for every start of the user, whatever its environment says: the user's
// runtime folder /run/user/<uid> when the system made one, else a 0700 folder of the
// user's own under /tmp. $XDG_RUNTIME_DIR is not asked: a start from cron, su or a service
// may lack it or have another, and would then run a second bridge beside the first.
// QUILLON_USER_RUNTIME_ROOT stands for /run/user (the tests keep their instances apart so).
std::string RuntimeFolder(const std::string& program) {
    const char* root = getenv("QUILLON_USER_RUNTIME_ROOT");
    std::string users = root != nullptr && root[0] == '/' ? root : "/run/user";
    std::string own = users + "/" + std::to_string(getuid());
    if (PrivateFolder(own)) return own;
    std::string dir = "/tmp/" + program + "-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return PrivateFolder(dir) ? dir : "";
}

void Locate(Instance& in) {
    if (in.located) return;
    in.located = true;
    std::string program = Sanitised(QCoreApplication::applicationName().toStdString());
    if (program.empty()) program = "quillon";
    std::string dir = RuntimeFolder(program);
    if (dir.empty()) return;
    // No display in the name: an instance offscreen (a service) and one on the desktop
    // would otherwise both open the port.
    std::string base = dir + "/" + program;
    if (base.size() + 5 >= sizeof(sockaddr_un::sun_path)) return;
    in.lockPath = base + ".lock";
    in.socketPath = base + ".sock";
}

void Warn(Instance& in, const char16_t* text) {
    if (in.warned) return;
    in.warned = true;
    OutputDebugStringW(text);
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size());
    return true;
}

bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

std::string Encode(const std::u16string& s) {
    QString q = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
    return q.toUtf8().toPercentEncoding().toStdString();
}

std::u16string Decode(const std::string& s) {
    QString q = QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(s)));
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
}

// Brings the window forward, showing it first if it is hidden: on a desktop without a tray
// another start is the way back to it. Gives the second word of the answer: "shown" (it
// was shown and came forward), "fromtray" (it was hidden, with an icon in the notification
// area, and is shown now), "unhidden" (hidden, no icon, shown now) or "offscreen" (hidden,
// and there is no screen to show it on, so it stays hidden). Running instances of earlier
// versions answered "tray" or "hidden" for a window they left hidden.
const char* ShowAndBringForward(HWND hwnd) {
    std::shared_ptr<Window> top = GetLocalWindow(hwnd);
    while (top && top->IsChild()) top = GetLocalWindow(top->parent);
    if (!top) return "shown";
    if (top->Visible()) {
        BringForward(top->hwnd);
        return "shown";
    }
    QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return "offscreen";
    bool inTray = false;
    for (const TrayIconState& icon : TrayIcons()) inTray |= icon.present && icon.hWnd == top->hwnd;
    ShowWindow(top->hwnd, SW_SHOWNORMAL);
    return inTray ? "fromtray" : "unhidden";
}

// "FIND <class> [<title>]" gives the window's handle here (0 for none); "FOREGROUND
// <handle>" brings it forward and gives "1 <outcome>", or 0 when there is no such window.
// Starts of earlier versions read only the first word.
std::string Answer(const std::string& request) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos <= request.size()) {
        size_t sp = request.find(' ', pos);
        if (sp == std::string::npos) sp = request.size();
        words.push_back(request.substr(pos, sp - pos));
        pos = sp + 1;
    }
    if (words.size() >= 2 && words[0] == "FIND") {
        std::u16string cls = Decode(words[1]);
        bool hasTitle = words.size() >= 3;
        std::u16string title = hasTitle ? Decode(words[2]) : std::u16string();
        for (const auto& w : LocalWindows()) {
            if (w->IsChild() || w->destroying || !w->widget || !w->cls || w->cls->BuiltIn()) continue;
            if (!SameClassName(w->cls->name, cls)) continue;
            if (hasTitle && !SameClassName(w->title, title)) continue;
            return std::to_string(reinterpret_cast<uintptr_t>(w->hwnd));
        }
        return "0";
    }
    if (words.size() == 2 && words[0] == "FOREGROUND") {
        HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(words[1].c_str(), nullptr, 10)));
        if (!LocalWindowExists(h)) return "0";
        return std::string("1 ") + ShowAndBringForward(h);
    }
    return "0";
}

// One connection of another start: a request line, an answer line, done. One that says
// nothing for a while is dropped.
class Connection : public QObject {
public:
    explicit Connection(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read, this) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this]() { Readable(); });
        QTimer::singleShot(std::chrono::milliseconds(kAnswerLimit), this, [this]() { Finish(); });
    }
    ~Connection() override { close(fd_); }

private:
    void Readable() {
        char buf[512];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return Finish();
        request_.append(buf, static_cast<size_t>(n));
        size_t nl = request_.find('\n');
        if (nl == std::string::npos) {
            if (request_.size() > 4096) Finish();
            return;
        }
        std::string reply = Answer(request_.substr(0, nl)) + "\n";
        ssize_t written = send(fd_, reply.data(), reply.size(), MSG_NOSIGNAL);
        (void)written;  // a start that gave up waiting is not our concern
        Finish();
    }
    void Finish() {
        if (done_) return;
        done_ = true;
        notifier_.setEnabled(false);
        deleteLater();
    }

    int fd_;
    QSocketNotifier notifier_;
    std::string request_;
    bool done_ = false;
};

void Serve(int fd) {
    if (!SameUser(fd)) {
        close(fd);
        return;
    }
    new Connection(fd);
}

bool Listen(Instance& in) {
    unlink(in.socketPath.c_str());  // a socket left by an instance that ended; we hold the lock
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    if (fd < 0 || !FillAddress(in.socketPath, &addr) ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    in.serverFd = fd;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd]() {
        for (;;) {
            int c = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) return;
            Serve(c);
        }
    });
    return true;
}

// Writes everything and reads one answer line, within the limit; "" when none came.
std::string Exchange(int fd, const std::string& request, std::chrono::steady_clock::time_point deadline) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return "";
    std::string reply;
    for (;;) {
        size_t nl = reply.find('\n');
        if (nl != std::string::npos) return reply.substr(0, nl);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return "";
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return "";
        reply.append(buf, static_cast<size_t>(n));
    }
}

enum class Heard { kNobody, kSilent, kAnswer, kOtherUser };
struct Reply {
    Heard heard;
    std::string text;
    pid_t pid = 0;  // the process that answered, when one did
};

// The process at the other end of a connected local socket; 0 when the kernel does not say.
pid_t PeerProcess(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

// The process the lock file names (its holder writes its number there); 0 for none.
pid_t LockHolder(const Instance& in) {
    if (in.lockPath.empty()) return 0;
    int fd = open(in.lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char buf[32] = {};
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    long pid = std::strtol(buf, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// The user that owns the lock file, or that is at the other end of a connected local socket
// (as it was when that end listened); -1 when it cannot be told.
long LockFileOwner(const Instance& in) {
    struct stat st;
    return lstat(in.lockPath.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1;
}

long PeerUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? static_cast<long>(cred.uid) : -1;
}

// Only an instance of this user is believed: a lock file or an answer of another user (a
// runtime folder shared by mistake, or opened to others) must not keep this start from running.
std::atomic<long> g_otherUser{-1};

Reply OtherUser(long uid) {
    g_otherUser = uid;
    return {Heard::kOtherUser, ""};
}

// Nothing came back: the lock, not the answer, says whether another instance runs. If
// the lock came free meanwhile, this process takes it and there is nobody to ask. Only the
// UI thread may take it over: it is the one that then answers.
Reply NoAnswer() {
    if (OnUiThread() && HoldInstanceLock()) return {Heard::kNobody, ""};
    return {Heard::kSilent, ""};
}

// Asks the running instance. It may be starting (holding the lock before it listens), so
// a refused connection is tried again while another process still holds the lock. The
// connect does not block: a stopped instance whose queue of connections is full must not
// hold this start up beyond the limit.
Reply Ask(const std::string& request) {
    Instance& in = I();
    Locate(in);
    if (in.socketPath.empty()) return {Heard::kNobody, ""};
    auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    for (;;) {
        long owner = LockFileOwner(in);
        if (owner >= 0 && owner != static_cast<long>(getuid())) return OtherUser(owner);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un addr;
        if (fd >= 0 && FillAddress(in.socketPath, &addr) &&
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            long peerUser = PeerUser(fd);
            if (peerUser != static_cast<long>(getuid())) {
                close(fd);
                return OtherUser(peerUser);
            }
            std::string reply = Exchange(fd, request + "\n", deadline);
            pid_t peer = PeerProcess(fd);
            close(fd);
            return reply.empty() ? NoAnswer() : Reply{Heard::kAnswer, reply, peer};
        }
        if (fd >= 0) close(fd);
        if (OnUiThread() && HoldInstanceLock()) return {Heard::kNobody, ""};
        if (std::chrono::steady_clock::now() >= deadline) return NoAnswer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool HoldInstanceLock() {
    Instance& in = I();
    if (in.lockFd >= 0) return true;
    Locate(in);
    if (in.lockPath.empty()) {
        Warn(in, u"Quillon: no private folder for the single-instance lock; starts are not told apart.\r\n");
        return true;
    }
    int fd = open(in.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Warn(in, u"Quillon: the single-instance lock file cannot be opened; starts are not told apart.\r\n");
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool busy = errno == EWOULDBLOCK;
        close(fd);
        if (busy) return false;
        Warn(in, u"Quillon: the single-instance lock cannot be taken; starts are not told apart.\r\n");
        return true;
    }
    in.lockFd = fd;
    std::string pid = std::to_string(getpid()) + "\n";  // for people, and for a start it cannot answer
    if (ftruncate(fd, 0) == 0) {
        ssize_t n = write(fd, pid.data(), pid.size());
        (void)n;
    }
    if (!Listen(in)) Warn(in, u"Quillon: the single-instance socket cannot be opened; other starts cannot reach this one.\r\n");
    return true;
}

namespace {

// The one line of a start that finds the lock or the socket another user's.
void SayOtherUser(const Instance& in) {
    std::string folder = in.lockPath.substr(0, in.lockPath.find_last_of('/'));
    std::string who = g_otherUser >= 0 ? "user " + std::to_string(g_otherUser) : "a user it cannot name";
    NKDbgPrintfW(u"Quillon: the single-instance lock or socket in %hs belongs to %hs, not to this one (user %u); "
                 u"this start runs on its own\r\n",
                 folder.c_str(), who.c_str(), static_cast<unsigned>(getuid()));
}

}  // namespace

RemoteFind FindRemoteWindow(const std::u16string& className, const std::u16string* title, uint64_t* handle) {
    *handle = 0;
    std::string request = "FIND " + Encode(className);
    if (title != nullptr) request += " " + Encode(*title);
    Reply reply = Ask(request);
    switch (reply.heard) {
        case Heard::kNobody: return RemoteFind::kNobody;
        case Heard::kSilent: return RemoteFind::kSilent;
        case Heard::kOtherUser: SayOtherUser(I()); return RemoteFind::kNobody;
        case Heard::kAnswer: break;
    }
    *handle = std::strtoull(reply.text.c_str(), nullptr, 10);
    return *handle != 0 ? RemoteFind::kFound : RemoteFind::kNoSuchWindow;
}

namespace {

// The one line a second start writes: that an instance runs, which, and what it did.
void SayAlreadyRunning(pid_t pid, const char* what) {
    std::string who = pid > 0 ? " (process " + std::to_string(pid) + ")" : "";
    NKDbgPrintfW(u"Quillon is already running%hs%hs\r\n", who.c_str(), what);
}

}  // namespace

bool ForegroundRemoteWindow(uint64_t handle) {
    if (handle == 0) {  // an instance that did not answer: no window to name
        SayAlreadyRunning(LockHolder(I()), " but does not answer; nothing was shown");
        return false;
    }
    Reply reply = Ask("FOREGROUND " + std::to_string(handle));
    if (reply.heard == Heard::kNobody) {
        NKDbgPrintfW(u"Quillon was running but ended before it answered; nothing was shown\r\n");
        return false;
    }
    if (reply.heard == Heard::kOtherUser) {
        SayOtherUser(I());
        return false;
    }
    if (reply.heard == Heard::kSilent) {
        SayAlreadyRunning(LockHolder(I()), " but does not answer; nothing was shown");
        return false;
    }
    std::string first = reply.text.substr(0, reply.text.find(' '));
    std::string outcome = first.size() < reply.text.size() ? reply.text.substr(first.size() + 1) : "";
    const char* what = first != "1"               ? "; it no longer has that window, so nothing was shown"
                       : outcome == "shown"     ? "; its window was brought forward"
                       : outcome == "fromtray"  ? "; its window, hidden in the tray, was shown"
                       : outcome == "unhidden"  ? "; its hidden window was shown"
                       : outcome == "tray"      ? "; it runs in the tray with its window hidden, which stays hidden"
                       : outcome == "hidden"    ? "; its window is hidden, and stays hidden"
                       : outcome == "offscreen" ? "; it runs without a window (offscreen), so there is nothing to show"
                                                : "; it was asked to bring its window forward";
    SayAlreadyRunning(reply.pid, what);
    return first == "1";
}

std::string InstanceLockPath() {
    Instance& in = I();
    Locate(in);
    return in.lockPath;
}

}  // namespace qp
