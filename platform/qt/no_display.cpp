// Quillon Qt backend: a start with no display to show on runs offscreen instead of ending.
#include "platform/qt/no_display.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/wince/kernel.h"

namespace qp {
namespace {

// A server that accepts the connection but is stopped never sends its set-up; a busy
// desktop answers well within this.
constexpr auto kAnswerLimit = std::chrono::seconds(5);

bool IsSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// Where -platform is on the command line (Qt takes its value over QT_QPA_PLATFORM), or -1.
int PlatformArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return i;
    return -1;
}

// The connect runs on a thread of its own, so a display that never answers costs the
// limit and no more; that thread is then left to finish or not on its own. A process that
// cannot have a thread connects on this one: it ends at its first thread of its own
// anyway, and only a stopped server would keep it waiting.
bool XDisplayAnswers(const std::string& name) {
    auto connect = [name] {
        xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
        bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return ok;
    };
    auto answered = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answered->get_future();
    try {
        std::thread([connect, answered] { answered->set_value(connect()); }).detach();
    } catch (const std::system_error&) {
        return connect();
    }
    return result.wait_for(kAnswerLimit) == std::future_status::ready && result.get();
}

// The local socket of a display named ":N" (or "unix:N", a screen after it allowed), where
// the server listens (its abstract name first, as libxcb tries); "" for a display of another
// host, or one named otherwise.
std::string LocalDisplayNumber(const std::string& name) {
    std::string rest = name.rfind("unix:", 0) == 0 ? name.substr(5) : name[0] == ':' ? name.substr(1) : "";
    std::string number = rest.substr(0, rest.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
    return number;
}

// Whether a server takes connections on the display's local socket. A connect does not
// wait for the server: the kernel takes it into the listening socket's queue.
bool LocalDisplayListens(const std::string& number) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;  // an abstract name starts with a 0 byte
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return true;  // no socket to look with: the full connect will tell
        bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EAGAIN;
        close(fd);
        if (taken) return true;
    }
    return false;
}

std::atomic<bool> g_platformStarted{false};

// The line a start without a display says, once.
void SayNoDisplay(const std::string& shown) {
    std::fprintf(stderr, "quillon: no display (%s): running without window and tray icon\n", shown.c_str());
}

// A local server that takes the connection is asked for its set-up on a thread of its own
// while Qt starts, rather than before: Qt's own connection is the one that counts, and its
// answer comes as soon. Only a server that does not answer within the limit (one that is
// stopped) matters: Qt would wait for it for ever, so the program starts again offscreen, as
// it was started, saying so as a start without a display does. False when no thread could
// be had for the watch; the caller then asks the server itself.
bool WatchDisplayAnswerDuringStart(const std::string& display, int argc, char** argv) {
    auto arguments = std::make_shared<std::vector<std::string>>(argv, argv + argc);
    try {
        std::thread([display, arguments] {
            if (XDisplayAnswers(display) || g_platformStarted.load()) return;
            SayNoDisplay("DISPLAY=" + display);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            unsetenv("DISPLAY");  // the key output must not choose XTest on it
            std::vector<char*> args;
            for (std::string& a : *arguments) args.push_back(a.data());
            args.push_back(nullptr);
            execv("/proc/self/exe", args.data());
            std::fprintf(stderr, "quillon: cannot start again offscreen (%s)\n", std::strerror(errno));
            _exit(1);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Why the X display cannot be used, "" when it answers.
std::string XDisplayProblem() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "no X display (DISPLAY unset)";
    if (XDisplayAnswers(display)) return "";
    return std::string("the X display ") + display + " does not answer";
}

// The socket libwayland-client connects to: WAYLAND_DISPLAY, wayland-0 when unset, in
// XDG_RUNTIME_DIR unless it is a path. "" when it names none (no XDG_RUNTIME_DIR).
std::string WaylandSocketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string display = name != nullptr && *name != '\0' ? name : "wayland-0";
    if (display[0] == '/') return display;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return "";
    return std::string(runtime) + "/" + display;
}

// A compositor answers when it replies to wl_display.sync: the request that a client's
// first round trip sends. On the wire: object 1 (the display), opcode 0 and the message's
// size (12 bytes), then the new callback's id; the reply is an event of that callback.
std::string WaylandAnswers(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return "its socket's path is too long: " + path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no socket: ") + std::strerror(errno);
    std::string problem;
    const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    uint32_t reply[4] = {};
    pollfd p = {fd, POLLIN, 0};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        problem = "no compositor at " + path + " (" + std::strerror(errno) + ")";
    } else if (send(fd, sync, sizeof sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof sync)) {
        problem = "the compositor at " + path + " takes no request (" + std::strerror(errno) + ")";
    } else if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kAnswerLimit).count())) <= 0 ||
               recv(fd, reply, sizeof reply, 0) < 8) {
        problem = "the compositor at " + path + " does not answer";
    }
    close(fd);
    return problem;
}

// Why no Wayland compositor can be used, "" when one answers. A socket handed over in
// WAYLAND_SOCKET is the compositor's own: it is not spent on a look.
std::string WaylandProblem() {
    if (IsSet("WAYLAND_SOCKET")) return "";
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string shown = name != nullptr && *name != '\0' ? std::string("WAYLAND_DISPLAY=") + name
                                                         : std::string("WAYLAND_DISPLAY unset");
    std::string path = WaylandSocketPath();
    if (path.empty()) return shown + " and XDG_RUNTIME_DIR unset: no Wayland compositor to connect to";
    std::string problem = WaylandAnswers(path);
    return problem.empty() ? "" : shown + ": " + problem;
}

// The names Qt's platform plugins answer to, read from the plugins' metadata (nothing is
// loaded), from where Qt looks for them: QT_QPA_PLATFORM_PLUGIN_PATH, QT_PLUGIN_PATH and
// its own plugin folder.
QStringList InstalledPlatforms() {
    QStringList folders = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QStringList pluginPaths = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& f : pluginPaths) folders << f + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    QStringList names;
    auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names << name;
    };
    // A plugin that cannot be read (short of memory) would be said here, then again by Qt.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (const QString& folder : folders) {
        QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            QJsonArray keys = QPluginLoader(dir.filePath(file))
                                  .metaData()
                                  .value(QStringLiteral("MetaData"))
                                  .toObject()
                                  .value(QStringLiteral("Keys"))
                                  .toArray();
            for (const QJsonValue key : keys) add(key.toString());
            // Unread, it goes by its file's name: libqxcb.so is xcb.
            if (keys.isEmpty() && file.startsWith(QLatin1String("libq")) && file.endsWith(QLatin1String(".so")))
                add(file.mid(4, file.size() - 7));
        }
    }
    qInstallMessageHandler(previous);
    names.sort();
    return names;
}

// Why Qt cannot start the platform of this name (the part of a QT_QPA_PLATFORM entry
// before its options), "" when nothing speaks against it.
std::string PlatformProblem(const std::string& name, const QStringList& installed) {
    QString q = QString::fromStdString(name);
    if (!installed.contains(q, Qt::CaseInsensitive))
        return "there is no Qt platform plugin " + name + " (there are " +
               installed.join(QStringLiteral(", ")).toStdString() + ")";
    if (q.compare(QLatin1String("xcb"), Qt::CaseInsensitive) == 0) return XDisplayProblem();
    if (q.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive)) {
        std::string problem = WaylandProblem();
        if (!problem.empty()) return problem;
    }
    return "";
}

void RunOffscreen() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The key output must not choose XTest on a display that is not there.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0' && !XDisplayAnswers(display)) unsetenv("DISPLAY");
}

// A platform asked for, by -platform or QT_QPA_PLATFORM, that none of its entries (a
// list separated by ';', as Qt takes it) can start: says why in one line and runs offscreen.
void RunOffscreenUnlessAskedPlatformStarts(char** argv, int platformArg) {
    std::string asked = platformArg >= 0 ? argv[platformArg + 1] : std::getenv("QT_QPA_PLATFORM");
    std::string shown = platformArg >= 0 ? std::string(argv[platformArg]) + " " + asked : "QT_QPA_PLATFORM=" + asked;
    QStringList installed = InstalledPlatforms();
    std::string problems;
    for (const QString& entry : QString::fromStdString(asked).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        std::string name = entry.section(QLatin1Char(':'), 0, 0).trimmed().toStdString();
        std::string problem = PlatformProblem(name, installed);
        if (problem.empty()) return;
        problems += (problems.empty() ? "" : "; ") + problem;
    }
    if (problems.empty()) problems = "it names no platform";
    std::fprintf(stderr, "quillon: the Qt platform asked for (%s) cannot start: %s: running offscreen, without "
                 "window and tray icon\n", shown.c_str(), problems.c_str());
    static char offscreen[] = "offscreen";
    if (platformArg >= 0) argv[platformArg + 1] = offscreen;
    RunOffscreen();
}

}  // namespace

void RunOffscreenWithoutDisplay(int argc, char** argv) {
    int platformArg = PlatformArgument(argc, argv);
    if (platformArg >= 0 || IsSet("QT_QPA_PLATFORM")) return RunOffscreenUnlessAskedPlatformStarts(argv, platformArg);
    // Left to itself Qt tries Wayland first where a session says it has it, then X.
    const char* session = std::getenv("XDG_SESSION_TYPE");
    bool wayland = IsSet("WAYLAND_DISPLAY") || IsSet("WAYLAND_SOCKET") || (session && std::strcmp(session, "wayland") == 0);
    const char* display = std::getenv("DISPLAY");
    bool hasDisplay = display != nullptr && *display != '\0';
    std::string local = hasDisplay ? LocalDisplayNumber(display) : "";
    if (!wayland && !local.empty()) {
        // Nothing listening there: no display, said below. Else Qt starts while the server
        // is asked.
        if (LocalDisplayListens(local) && WatchDisplayAnswerDuringStart(display, argc, argv)) return;
    }
    bool xAnswers = hasDisplay && XDisplayAnswers(display);
    if (xAnswers && !wayland) return;
    std::string waylandProblem;
    if (wayland) {
        waylandProblem = WaylandProblem();
        if (waylandProblem.empty() && !InstalledPlatforms().contains(QStringLiteral("wayland"), Qt::CaseInsensitive))
            waylandProblem = "a Wayland compositor answers, but Qt's Wayland platform plugin (qt6-wayland) is not installed";
        if (waylandProblem.empty()) {
            if (!xAnswers) {
                setenv("QT_QPA_PLATFORM", "wayland", 1);
                unsetenv("DISPLAY");
            }
            return;
        }
    }
    if (xAnswers) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);  // not the Wayland that would fail first
        return;
    }
    std::string shown = display ? std::string("DISPLAY=") + display : "DISPLAY unset";
    if (!waylandProblem.empty() && IsSet("WAYLAND_DISPLAY")) shown += "; " + waylandProblem;
    SayNoDisplay(shown);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
}

namespace {

// What Qt says while it starts, held back until it has started or failed.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<HeldMessage>* g_held = nullptr;
std::vector<std::string> g_startArguments;

std::string FirstLine(const QString& text) { return text.trimmed().section(QLatin1Char('\n'), 0, 0).toStdString(); }

// Qt ends the process when the platform it chose cannot start: instead this says so in one
// line and starts the program again offscreen, as it was started but for the platform.
[[noreturn]] void RestartOffscreen(const QString& fatal) {
    std::string why = FirstLine(fatal);
    if (fatal.startsWith(QLatin1String("This application failed to start")) && !g_held->empty())
        why = FirstLine(g_held->back().text);  // the plugin's own word says more
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::vector<char*> args;
    std::string asked = platform != nullptr && *platform != '\0' ? platform : "Qt's default";
    for (size_t i = 0; i < g_startArguments.size(); ++i) {
        const std::string& a = g_startArguments[i];
        if ((a == "-platform" || a == "--platform") && i + 1 < g_startArguments.size()) {
            asked = g_startArguments[++i];
            continue;
        }
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    if (platform != nullptr && std::strcmp(platform, "offscreen") == 0 && asked == platform) {
        std::fprintf(stderr, "quillon: no Qt platform can start (%s), not even offscreen\n", why.c_str());
        _exit(1);
    }
    std::fprintf(stderr, "quillon: the Qt platform %s cannot start (%s): running offscreen, without window and "
                 "tray icon\n", asked.c_str(), why.c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execv("/proc/self/exe", args.data());
    std::fprintf(stderr, "quillon: cannot start again offscreen (%s)\n", std::strerror(errno));
    _exit(1);
}

void HoldOrRestart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) RestartOffscreen(text);
    g_held->push_back({type, QByteArray(context.file), QByteArray(context.function), QByteArray(context.category),
                       context.line, text});
}

const char* OrNull(const QByteArray& b) { return b.isNull() ? nullptr : b.constData(); }

}  // namespace

void GuardQtPlatformStart(int argc, char** argv) {
    g_startArguments.assign(argv, argv + argc);
    g_held = new std::vector<HeldMessage>;
    qInstallMessageHandler(HoldOrRestart);
}

void EndQtPlatformStartGuard() {
    g_platformStarted = true;
    qInstallMessageHandler(nullptr);
    std::vector<HeldMessage>* held = g_held;
    g_held = nullptr;
    for (const HeldMessage& m : *held) {
        QMessageLogContext context(OrNull(m.file), m.line, OrNull(m.function), OrNull(m.category));
        qt_message_output(m.type, context, m.text);
    }
    delete held;
}

void TraceQtPlatform() {
    const char* trace = std::getenv("QUILLON_TRACE");
    if (trace == nullptr || std::strcmp(trace, "1") != 0) return;
    NKDbgPrintfW(TEXT("Qt platform: %hs\r\n"), QGuiApplication::platformName().toUtf8().constData());
}

}  // namespace qp
