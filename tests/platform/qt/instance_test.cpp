// One running instance per user, whatever the display, across processes: a second start
// finds the running one's window and brings it forward (a hidden one is shown, but for
// want of a screen), one that does not answer still keeps the second start from running, a
// crashed instance never blocks the next start, and the lock lives in the user's runtime
// folder, or without one in a private folder, whatever $XDG_RUNTIME_DIR says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "tests/platform/qt/child_process.h"
#include "tests/support/capture.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace {

using qtest::ChildProcess;

const std::string kChild = QUILLON_TEST_INSTANCE;

// Runs a second start and returns what it printed, checking it ended with exit code 0.
std::string Probe(const std::vector<std::string>& unset = {}) {
    ChildProcess probe(kChild, {"probe"}, unset);
    std::string line = probe.ReadLine();
    int status = probe.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return line;
}

std::string Report(ChildProcess& serve) {
    serve.WriteLine("report");
    return serve.ReadLine();
}

TEST(SingleInstanceTest, ASecondStartBringsTheShownWindowForward) {
    ChildProcess serve(kChild, {"serve", "shown"});
    ASSERT_EQ(serve.ReadLine(), "ready");
    EXPECT_EQ(Report(serve), "visible=1 active=0") << "another window has the focus";
    EXPECT_EQ(Probe(), "found 1");
    EXPECT_TRUE(qtest::WaitUntil([&] { return Report(serve) == "visible=1 active=1"; }));
}

TEST(SingleInstanceTest, WithoutAScreenASecondStartLeavesAHiddenWindowHidden) {
    ChildProcess serve(kChild, {"serve", "hidden"});
    ASSERT_EQ(serve.ReadLine(), "ready");
    EXPECT_EQ(Probe(), "found 1");
    EXPECT_EQ(Report(serve), "visible=0 active=0");
}

// Where a start shows: its Qt platform, on the private X display or with no DISPLAY.
struct Place {
    const char* platform;
    bool onDisplay;
};

std::unique_ptr<ChildProcess> StartAt(const Place& place, const std::vector<std::string>& args,
                                      const std::string& display) {
    setenv("QT_QPA_PLATFORM", place.platform, 1);
    std::vector<std::string> unset;
    if (place.onDisplay) setenv("DISPLAY", display.c_str(), 1);
    else unset.push_back("DISPLAY");
    return std::make_unique<ChildProcess>(kChild, args, unset);
}

TEST(SingleInstanceTest, OneInstancePerUserWhateverTheDisplayOrPlatform) {
    const std::string display = qtest::StartPrivateXvfb();
    ASSERT_FALSE(display.empty());
    const struct {
        Place first, second;
    } cases[] = {
        {{"offscreen", false}, {"xcb", true}},  // a service, then a start on the desktop
        {{"xcb", true}, {"offscreen", false}},  // and the other way round
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first.platform) + " then " + c.second.platform);
        auto serve = StartAt(c.first, {"serve", "shown"}, display);
        ASSERT_EQ(serve->ReadLine(), "ready");
        auto probe = StartAt(c.second, {"probe"}, display);
        EXPECT_EQ(probe->ReadLine(), "found 1");
        int status = probe->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(qtest::WaitUntil([&] { return Report(*serve) == "visible=1 active=1"; }))
            << "the first instance brought its window forward";
        serve->CloseInput();
        EXPECT_EQ(serve->Wait(), 0);
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A second start says in one line on stderr that an instance runs, which process it is,
// and what bringing its window forward did there: a hidden window is shown and comes
// forward, and with no screen there is nothing to show.
TEST(SingleInstanceTest, ASecondStartSaysWhichInstanceRunsAndWhatItDid) {
    const std::string display = qtest::StartPrivateXvfb();
    ASSERT_FALSE(display.empty());
    const struct {
        Place place;
        const char* window;
        const char* what;
        const char* after;  // the running one's report once the second start ended
    } cases[] = {
        {{"xcb", true}, "shown", "; its window was brought forward", "visible=1 active=1"},
        {{"xcb", true}, "hidden", "; its hidden window was shown", "visible=1 active=1"},
        {{"offscreen", false}, "shown", "; its window was brought forward", "visible=1 active=1"},
        {{"offscreen", false}, "hidden", "; it runs without a window (offscreen), so there is nothing to show",
         "visible=0 active=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.place.platform) + ", " + c.window);
        auto serve = StartAt(c.place, {"serve", c.window}, display);
        ASSERT_EQ(serve->ReadLine(), "ready");
        {
            qtest::DebugOutputCapture debug;  // the second start's stderr
            auto probe = StartAt(c.place, {"probe"}, display);
            EXPECT_EQ(probe->ReadLine(), "found 1");
            int status = probe->Wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(debug.Text(),
                      "Quillon is already running (process " + std::to_string(serve->Pid()) + ")" + c.what + "\r\n");
        }
        EXPECT_TRUE(qtest::WaitUntil([&] { return Report(*serve) == c.after; })) << Report(*serve);
        serve->CloseInput();
        EXPECT_EQ(serve->Wait(), 0);
    }
}

// A stopped instance cannot answer, but it holds the lock: starts meanwhile hand over and
// end, more of them at once than its queue of connections takes, within the answer's
// time-out. Continued, it is still the running instance.
TEST(SingleInstanceTest, AnInstanceThatDoesNotAnswerStillKeepsOtherStartsFromRunning) {
    ChildProcess serve(kChild, {"serve", "hidden"});
    ASSERT_EQ(serve.ReadLine(), "ready");
    serve.Signal(SIGSTOP);
    auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<ChildProcess>> probes;
    auto debug = std::make_unique<qtest::DebugOutputCapture>();  // the probes' stderr
    for (int i = 0; i < 12; ++i) probes.push_back(std::make_unique<ChildProcess>(kChild, std::vector<std::string>{"probe"}));
    for (auto& probe : probes) {
        EXPECT_EQ(probe->ReadLine(), "found 0") << "a window is found; bringing it forward cannot work";
        int status = probe->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(Count(debug->Text(), "Quillon is already running (process " + std::to_string(serve.Pid()) +
                                       ") but does not answer; nothing was shown\r\n"),
              12u)
        << "each start says so, naming the process the lock file names: " << debug->Text();
    debug.reset();
    serve.Signal(SIGCONT);
    EXPECT_EQ(Report(serve), "visible=0 active=0");
    EXPECT_EQ(Probe(), "found 1") << "no start took the lock while it was stopped";
}

TEST(SingleInstanceTest, ACrashedInstanceNeverBlocksTheNextStart) {
    {
        ChildProcess serve(kChild, {"serve", "shown"});
        ASSERT_EQ(serve.ReadLine(), "ready");
        serve.Signal(SIGKILL);
        int status = serve.Wait();
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(Probe(), "none") << "the lock went with the process";
    ChildProcess next(kChild, {"serve", "hidden"});
    EXPECT_EQ(next.ReadLine(), "ready") << "and the next start becomes the running instance";
    EXPECT_EQ(Probe(), "found 1");
}

// Every start of the user finds the one lock, whether $XDG_RUNTIME_DIR is the user's
// runtime folder, another folder or unset: in that runtime folder (the scratch folder's
// "run/<uid>" here, QUILLON_USER_RUNTIME_ROOT standing for /run/user) when it is the user's
// own and private, else in a private folder under /tmp.
TEST(SingleInstanceTest, OneInstancePerUserWhateverXdgRuntimeDirSays) {
    const std::string uid = std::to_string(getuid());
    const std::string elsewhere = qtest::ScratchPath("elsewhere");
    mkdir(elsewhere.c_str(), 0700);
    const std::string noUserFolder = qtest::ScratchPath("no-user-folder");
    mkdir(noUserFolder.c_str(), 0755);
    const std::string sharedUsers = qtest::ScratchPath("shared-users");  // the user's folder there is 0755
    mkdir(sharedUsers.c_str(), 0755);
    mkdir((sharedUsers + "/" + uid).c_str(), 0755);
    chmod((sharedUsers + "/" + uid).c_str(), 0755);
    const std::string tmpFolder = "/tmp/quillon_test_instance-" + uid;
    const struct {
        std::string root;  // QUILLON_USER_RUNTIME_ROOT
        std::string folder;  // where the lock must be
    } places[] = {
        {qtest::ScratchPath("run"), qtest::ScratchPath("run/" + uid)},
        {noUserFolder, tmpFolder},
        {sharedUsers, tmpFolder},
    };
    // How a start's environment may differ: the runtime folder set, set elsewhere, unset.
    const std::string runtime = qtest::ScratchPath("run/" + uid);
    const struct {
        const char* name;
        const char* xdg;  // null: unset
    } starts[] = {{"XDG_RUNTIME_DIR set", runtime.c_str()},
                  {"XDG_RUNTIME_DIR elsewhere", elsewhere.c_str()},
                  {"XDG_RUNTIME_DIR unset", nullptr}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.root);
        qtest::ScopedEnv root("QUILLON_USER_RUNTIME_ROOT", place.root.c_str());
        for (const auto& s : starts) {
            SCOPED_TRACE(s.name);
            qtest::ScopedEnv xdg("XDG_RUNTIME_DIR", s.xdg);
            ChildProcess where(kChild, {"lockpath"});
            std::string path = where.ReadLine();
            EXPECT_EQ(path.rfind(place.folder + "/", 0), 0u) << path;
        }
        // The running one has the runtime folder set; each other start finds it.
        std::unique_ptr<ChildProcess> serve;
        {
            qtest::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
            serve = std::make_unique<ChildProcess>(kChild, std::vector<std::string>{"serve", "hidden"});
        }
        ASSERT_EQ(serve->ReadLine(), "ready");
        for (const auto& s : starts) {
            SCOPED_TRACE(s.name);
            qtest::ScopedEnv xdg("XDG_RUNTIME_DIR", s.xdg);
            EXPECT_EQ(Probe(), "found 1");
        }
        serve->CloseInput();
        EXPECT_EQ(serve->Wait(), 0);
    }
    struct stat st;
    ASSERT_EQ(lstat(tmpFolder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    // A folder of that name that others may write to is never used.
    ASSERT_EQ(chmod(tmpFolder.c_str(), 0777), 0);
    {
        qtest::ScopedEnv root("QUILLON_USER_RUNTIME_ROOT", noUserFolder.c_str());
        ChildProcess where(kChild, {"lockpath"});
        EXPECT_EQ(where.ReadLine(), "");
    }
    chmod(tmpFolder.c_str(), 0700);
}

// A stand-in for an instance of another user whose runtime folder this user's starts share by
// mistake: it holds the lock and answers on the socket as a running instance would, with the
// lock file and the listening end each belonging to the given user. It is a child process
// (the test runs as root, which may become any user).
class ForeignInstance {
public:
    ForeignInstance(const std::string& folder, uid_t lockOwner, uid_t listener) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const std::string lock = folder + "/quillon_test_instance.lock";
        const std::string sock = folder + "/quillon_test_instance.sock";
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || fchown(fd, lockOwner, lockOwner) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(2);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
            unlink(sock.c_str());
            int server = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
            // The peer's user is the one in force when the end listens.
            if (setresgid(listener, listener, listener) != 0 || setresuid(listener, listener, listener) != 0) _exit(4);
            if (listen(server, 8) != 0) _exit(5);
            if (write(ready[1], "r", 1) != 1) _exit(6);
            for (;;) {
                int c = accept(server, nullptr, nullptr);
                if (c < 0) continue;
                char buf[512];
                ssize_t n = read(c, buf, sizeof buf);
                const char* reply = n >= 4 && std::memcmp(buf, "FIND", 4) == 0 ? "4660\n" : "1 shown\n";
                if (n > 0 && write(c, reply, std::strlen(reply)) < 0) _exit(7);
                close(c);
            }
        }
        close(ready[1]);
        char byte = 0;
        ready_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~ForeignInstance() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Only the user's own instance is believed: a lock file or an answer of another user makes a
// start say so in one line and run, instead of handing over to it and ending.
TEST(SingleInstanceTest, AnInstanceOfAnotherUserIsNotBelieved) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to run the stand-in as another user";
    const uid_t me = getuid(), other = 65534;
    const std::string root = qtest::ScratchPath("shared-by-mistake");
    const std::string folder = root + "/" + std::to_string(me);
    mkdir(root.c_str(), 0755);
    mkdir(folder.c_str(), 0700);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);  // the user's own private folder, as a start wants it
    qtest::ScopedEnv runtime("QUILLON_USER_RUNTIME_ROOT", root.c_str());
    const struct {
        const char* name;
        uid_t lockOwner, listener;
        const char* probe;
    } cases[] = {
        {"the user's own (the stand-in is believed)", me, me, "found 1"},
        {"lock file and socket of another user", other, other, "none"},
        {"socket of another user", me, other, "none"},
        {"lock file of another user", other, me, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForeignInstance foreign(folder, c.lockOwner, c.listener);
        ASSERT_TRUE(foreign.Ready());
        auto debug = std::make_unique<qtest::DebugOutputCapture>();
        EXPECT_EQ(Probe(), c.probe);
        std::string said = debug->Text();
        debug.reset();
        const std::string line = "Quillon: the single-instance lock or socket in " + folder + " belongs to user " +
                                 std::to_string(other) + ", not to this one (user " + std::to_string(me) +
                                 "); this start runs on its own\r\n";
        if (c.lockOwner == me && c.listener == me)
            EXPECT_EQ(said.find("belongs to"), std::string::npos) << said;
        else
            EXPECT_EQ(Count(said, line), 1u) << said;
    }
}

}  // namespace
