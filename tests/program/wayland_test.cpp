// The real program on a Wayland desktop with no X server (a headless sway without
// Xwayland), and started where the Qt platform asked for cannot start or no thread can be
// had: it never aborts, says what happened in one line, and the bridge still types.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/platform/qt/tray_watcher.h"
#include "tests/program/stored_settings.h"
#include "tests/program/typed_line.h"
#include "tests/support/capture.h"
#include "tests/support/dbus_session.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"

namespace {


bool OnPath(const std::string& tool) {
    std::string out;
    return qtest::RunShell("command -v " + tool, &out) == 0;
}

// A uid from `from` on that no process runs as, so that its process count is ours alone.
uid_t UnusedUid(uid_t from) {
    std::vector<uid_t> used;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            std::ifstream status(std::string("/proc/") + e->d_name + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("Uid:", 0) == 0) used.push_back(static_cast<uid_t>(std::stoul(line.substr(4))));
        }
        closedir(proc);
    }
    uid_t uid = from;
    while (std::find(used.begin(), used.end(), uid) != used.end()) ++uid;
    return uid;
}

// A folder that user owns, 0700, as XDG_RUNTIME_DIR must be; `parent` is open to all.
std::string OwnedFolder(const std::string& parent, const std::string& name, uid_t uid) {
    std::string path = parent + "/" + name;
    mkdir(path.c_str(), 0700);
    if (qtest::IsRoot() && chown(path.c_str(), uid, uid) != 0) return "";
    return path;
}

// The command's words, run as that user when this is root (else as this user).
std::vector<std::string> AsUser(uid_t uid, std::vector<std::string> command) {
    if (!qtest::IsRoot()) return command;
    std::vector<std::string> words = {"--reuid", std::to_string(uid), "--regid", std::to_string(uid),
                                      "--clear-groups"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}
const char* Runner() { return qtest::IsRoot() ? "/usr/bin/setpriv" : "/usr/bin/env"; }

// A folder under /tmp that others may enter, removed at the end.
class SharedFolder {
public:
    SharedFolder() {
        char name[] = "/tmp/quillon-wl-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
        if (!path_.empty()) chmod(path_.c_str(), 0755);
    }
    ~SharedFolder() {
        std::string out;
        if (!path_.empty()) qtest::RunShell("rm -rf '" + path_ + "'", &out);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// sway on its headless backend, with no input devices, software rendering and no
// Xwayland, run by an ordinary user with a runtime folder of its own.
class HeadlessSway {
public:
    explicit HeadlessSway(const std::string& folder) {
        uid_t uid = UnusedUid(52000);
        runtime_ = OwnedFolder(folder, "runtime", uid);
        std::string home = OwnedFolder(folder, "home", uid);
        std::string config = folder + "/sway.config";
        std::ofstream(config) << "xwayland disable\noutput HEADLESS-1 resolution 800x600\n";
        std::string log = home + "/sway.log";  // where that user may write
        log_ = log;
        sway_ = std::make_unique<qtest::ChildProcess>(
            Runner(), AsUser(uid, {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime_,
                                   "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                   "/bin/sh", "-c", "exec sway -c '" + config + "' >'" + log + "' 2>&1"}));
        // The IPC socket comes once the compositor has set up its display.
        qtest::WaitUntil([&] { return !Socket("wayland-").empty() && !Socket("sway-ipc.").empty(); },
                         std::chrono::seconds(30));
    }
    ~HeadlessSway() {
        sway_->Signal(SIGTERM);
        sway_->Wait(std::chrono::seconds(10));
    }
    // The compositor's socket, as a path: what WAYLAND_DISPLAY may name.
    std::string Display() const {
        std::string name = Socket("wayland-");
        return name.empty() ? "" : runtime_ + "/" + name;
    }
    std::string Log() const { return qtest::ReadWholeFile(log_); }

private:
    std::string Socket(const std::string& prefix) const {
        std::string found;
        if (DIR* d = opendir(runtime_.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n.rfind(prefix, 0) == 0 && n.find(".lock") == std::string::npos) found = n;
            }
            closedir(d);
        }
        return found;
    }
    std::string runtime_, log_;
    std::unique_ptr<qtest::ChildProcess> sway_;
};

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

size_t LineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(Wayland, StartsOnACompositorWithoutXTypesAndItsIconReachesTheStatusNotifierWatcher) {
    if (!OnPath("sway")) GTEST_SKIP() << "sway is not installed (scripts/install-deps test installs it)";
    SharedFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    HeadlessSway sway(folder.Path());
    ASSERT_FALSE(sway.Display().empty()) << sway.Log();

    ASSERT_FALSE(qtest::StartPrivateDBusSession().empty());
    qtest::EnsureQtApplication();  // for the watcher's D-Bus side
    qtest::TrayWatcher watcher;    // the panel's tray, there before the program

    qtest::PtyPair device;
    qtest::StoreSettings({device.SlavePath(), std::nullopt, 0});
    setenv("WAYLAND_DISPLAY", sway.Display().c_str(), 1);
    setenv("QUILLON_KEYS", "log", 1);
    setenv("QUILLON_TRACE", "1", 1);
    qtest::DebugOutputCapture debug;
    qtest::ChildProcess program(QUILLON_PROGRAM, {}, {"DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"});

    qtest::ExpectXAndReturnTyped(device, program, debug);
    EXPECT_TRUE(qtest::PumpUntil([&] { return !watcher.Items().empty(); }, std::chrono::seconds(30)))
        << "the icon reaches the watcher\n" << debug.Text();
    program.Signal(SIGTERM);
    EXPECT_EQ(ExitCode(program.Wait()), 0) << debug.Text();
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QUILLON_TRACE");

    std::string text = debug.Text();
    EXPECT_NE(text.find("Qt platform: wayland\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("quillon: "), std::string::npos) << "no fallback line\n" << text;
}

struct BadPlatformCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;  // a null value: unset
    std::vector<std::string> args;
    const char* line;  // the start of the line that says what was asked, if anything, and why
};

void PrintTo(const BadPlatformCase& c, std::ostream* os) { *os << c.name; }

class BadPlatform : public testing::TestWithParam<BadPlatformCase> {};

TEST_P(BadPlatform, SaysInOneLineWhyItRunsOffscreenAndTheBridgeTypes) {
    const BadPlatformCase& c = GetParam();
    std::string kms = qtest::ScratchPath("kms.json");
    std::ofstream(kms) << "{\"device\": \"/nonexistent/dri/card0\"}\n";
    std::vector<std::unique_ptr<qtest::ScopedEnv>> env;
    env.push_back(std::make_unique<qtest::ScopedEnv>("WAYLAND_DISPLAY", nullptr));
    env.push_back(std::make_unique<qtest::ScopedEnv>("QUILLON_KEYS", "log"));
    env.push_back(std::make_unique<qtest::ScopedEnv>("QT_QPA_EGLFS_KMS_CONFIG", kms.c_str()));
    for (const auto& e : c.env) env.push_back(std::make_unique<qtest::ScopedEnv>(e.first, e.second));
    qtest::PtyPair device;
    qtest::StoreSettings({device.SlavePath(), std::nullopt, 0});
    qtest::DebugOutputCapture debug;
    qtest::ChildProcess program(QUILLON_PROGRAM, c.args, {"DISPLAY", "XDG_SESSION_TYPE"});

    qtest::ExpectXAndReturnTyped(device, program, debug);
    program.Signal(SIGTERM);
    int status = program.Wait();
    EXPECT_EQ(ExitCode(status), 0) << "status " << status;
    std::string text = debug.Text();
    size_t at = text.find(c.line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("without window and tray icon\n", at), std::string::npos) << text;
    EXPECT_EQ(text.find("quillon: ", at + 1), std::string::npos) << "one line\n" << text;
    EXPECT_EQ(text.find("Qt platform plugin could be initialized"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Program, BadPlatform,
    testing::Values(
        BadPlatformCase{"MisspeltName", {{"QT_QPA_PLATFORM", "xbc"}}, {},
                        "quillon: the Qt platform asked for (QT_QPA_PLATFORM=xbc) cannot start: there is no Qt "
                        "platform plugin xbc (there are "},
        BadPlatformCase{"XcbWithoutXServer", {{"QT_QPA_PLATFORM", "xcb"}}, {},
                        "quillon: the Qt platform asked for (QT_QPA_PLATFORM=xcb) cannot start: no X display "
                        "(DISPLAY unset)"},
        BadPlatformCase{"XcbOnTheCommandLineWithoutXServer", {{"QT_QPA_PLATFORM", nullptr}}, {"-platform", "xcb"},
                        "quillon: the Qt platform asked for (-platform xcb) cannot start: no X display (DISPLAY unset)"},
        BadPlatformCase{"WaylandWithoutCompositor",
                        {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-nobody-here"}}, {},
                        "quillon: the Qt platform asked for (QT_QPA_PLATFORM=wayland) cannot start: "
                        "WAYLAND_DISPLAY=wayland-nobody-here: no compositor at "},
        BadPlatformCase{"EveryEntryOfAListFails",
                        {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"WAYLAND_DISPLAY", "wayland-nobody-here"}}, {},
                        "quillon: the Qt platform asked for (QT_QPA_PLATFORM=wayland;xcb) cannot start: "
                        "WAYLAND_DISPLAY=wayland-nobody-here: no compositor at "},
        BadPlatformCase{"WaylandDisplayWithoutCompositorNothingAsked",
                        {{"QT_QPA_PLATFORM", nullptr}, {"WAYLAND_DISPLAY", "wayland-nobody-here"}}, {},
                        "quillon: no display (DISPLAY unset; WAYLAND_DISPLAY=wayland-nobody-here: no compositor at "},
        // Fails inside Qt's own set-up, which would end the process.
        BadPlatformCase{"EglfsWithoutItsDrmDevice",
                        {{"QT_QPA_PLATFORM", "eglfs"}, {"QT_QPA_EGLFS_INTEGRATION", "eglfs_kms"}}, {},
                        "quillon: the Qt platform eglfs cannot start (Could not open DRM device)"}),
    [](const testing::TestParamInfo<BadPlatformCase>& info) { return std::string(info.param.name); });

// No thread can be made (an ordinary user's process limit of 1): the start ends with
// exit 1 and its one line, not with an exception out of the key output's set-up.
TEST(Program, StartWithoutThreadsEndsWithExitOneAndOneLine) {
    if (!OnPath("prlimit")) GTEST_SKIP() << "prlimit is not installed (util-linux)";
    SharedFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    uid_t uid = UnusedUid(53000);
    std::string own = OwnedFolder(folder.Path(), "user", uid);
    ASSERT_FALSE(own.empty());
    qtest::DebugOutputCapture debug;
    qtest::ChildProcess program(
        // LeakSanitizer's look at exit needs a thread of its own, which the limit refuses.
        Runner(), AsUser(uid, {"env", "ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=offscreen", "QUILLON_KEYS=log",
                               "XDG_RUNTIME_DIR=" + own,
                               "QUILLON_REGISTRY=" + own + "/registry.db", "HOME=" + own, "XDG_CONFIG_HOME=" + own,
                               "prlimit", "--nproc=1", QUILLON_PROGRAM}),
        {"DISPLAY", "WAYLAND_DISPLAY", "QUILLON_TRACE"});
    int status = program.Wait(std::chrono::seconds(60));
    std::string text = debug.Text();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n" << text;
    EXPECT_EQ(text.rfind("Quillon cannot start: ", 0), 0u) << text;
    EXPECT_EQ(LineCount(text), 1u) << text;
}

}  // namespace
