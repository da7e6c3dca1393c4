// The XTest sink end to end: keybd_event calls typed into a real X client window under a
// private Xvfb, and what a stalled or vanished X server does to them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "keys/typist.h"
#include "platform/linux/keys/keyout.h"
#include "tests/support/capture.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace {

int Occurrences(const qtest::DebugOutputCapture& debug, const std::string& needle) {
    std::string text = debug.Text();
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The connections the X server holds: its sockets other than those it listens on, which
// stay the same while a test runs.
int ServerSockets() {
    std::string fds = "/proc/" + std::to_string(qtest::PrivateXvfbPid()) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return -1;
    int sockets = 0;
    while (dirent* e = readdir(dir)) {
        char target[64] = {};
        if (readlinkat(dirfd(dir), e->d_name, target, sizeof target - 1) > 0 &&
            std::string(target).rfind("socket:", 0) == 0)
            ++sockets;
    }
    closedir(dir);
    return sockets;
}

struct Press {
    unsigned long keysym;
    unsigned state;
    std::string text;
};

class XClient {
public:
    // With an option for the client (--compose), or none.
    bool Start(const char* option = nullptr) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            execl(QUILLON_TEST_XCLIENT, QUILLON_TEST_XCLIENT, option, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        return qtest::WaitUntil([&] {
            Drain();
            return ready_;
        });
    }
    ~XClient() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    const std::vector<Press>& Presses() {
        Drain();
        return presses_;
    }
    std::string Text() {
        std::string all;
        for (const Press& p : Presses()) all += p.text;
        return all;
    }

private:
    void Drain() {
        char buf[4096];
        ssize_t n;
        while ((n = read(out_, buf, sizeof buf)) > 0) pending_.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (line == "ready") {
                ready_ = true;
                continue;
            }
            std::istringstream in(line);
            std::string word, hex;
            Press p{};
            in >> word >> std::hex >> p.keysym >> p.state >> hex;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                p.text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            presses_.push_back(p);
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool ready_ = false;
    std::string pending_;
    std::vector<Press> presses_;
};

class XTestTyping : public testing::Test {
protected:
    void SetUp() override {
        display_ = qtest::StartPrivateXvfb();
        ASSERT_FALSE(display_.empty()) << "no private Xvfb";
        XInitThreads();
        probe_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(probe_, nullptr);
        ASSERT_TRUE(client_.Start()) << "the X client did not come up";
        previous_ = qp::InstallKeySink(qp::MakeXTestKeySink(display_));
    }
    void TearDown() override {
        qp::InstallKeySink(previous_);
        if (probe_) XCloseDisplay(probe_);
    }

    // No key at all is down on the server, and no modifier is in effect.
    bool NothingHeld() {
        char keys[32];
        XQueryKeymap(probe_, keys);
        for (char k : keys)
            if (k != 0) return false;
        XkbStateRec state;
        XkbGetState(probe_, XkbUseCoreKbd, &state);
        return state.mods == 0;
    }

    void Tap(BYTE vk) {
        keybd_event(vk, 0, KEYEVENTF_SILENT, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    }

    std::string display_;
    Display* probe_ = nullptr;
    XClient client_;
    std::shared_ptr<qp::KeySink> previous_;
};

TEST_F(XTestTyping, TypedTextArrivesInTheClientWindowWithNoKeyLeftDown) {
    const std::string text = "Hello, World 42!\rzy@#_~[]{}|\\:\"<>?`'\t$%^&*()-=+;/.";
    TypeString(text.c_str());
    EXPECT_TRUE(qtest::WaitUntil([&] { return client_.Text().size() >= text.size(); }));
    EXPECT_EQ(client_.Text(), text);
    // The layout decides which other characters need Shift; for letters it is their case.
    for (const Press& p : client_.Presses()) {
        if (p.text.size() != 1 || !std::isalpha(static_cast<unsigned char>(p.text[0]))) continue;
        bool capital = std::isupper(static_cast<unsigned char>(p.text[0])) != 0;
        EXPECT_EQ((p.state & ShiftMask) != 0, capital) << "letter '" << p.text << "'";
    }
    EXPECT_TRUE(NothingHeld());
}

// Shift comes from the VK_SHIFT events, but X gets the real Shift only where the US
// character needs it; a key that is no character keeps it (Shift+Return).
TEST_F(XTestTyping, ShiftIsPressedOnlyWhereTheCharacterNeedsIt) {
    keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
    Tap(VK_SPACE);    // Shift+space is a plain space
    Tap(VK_OEM_102);  // a bar, like Shift+backslash
    Tap(0x32);        // @
    Tap(VK_RETURN);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    Tap(VK_OEM_102);  // a backslash
    ASSERT_TRUE(qtest::WaitUntil([&] { return client_.Presses().size() >= 5; }));
    const std::vector<Press>& p = client_.Presses();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].text, " ");
    EXPECT_EQ(p[0].state & ShiftMask, 0u);
    EXPECT_EQ(p[1].text, "|");
    EXPECT_EQ(p[2].text, "@");
    EXPECT_NE(p[2].state & ShiftMask, 0u);
    EXPECT_EQ(p[3].keysym, static_cast<unsigned long>(XK_Return));
    EXPECT_NE(p[3].state & ShiftMask, 0u);
    EXPECT_EQ(p[4].text, "\\");
    EXPECT_EQ(p[4].state & ShiftMask, 0u);
    EXPECT_TRUE(NothingHeld());
}

// The sink finds its keys once per keymap and lock state and learns of changes from the
// server's notices: a new layout (setxkbmap), Caps Lock and the group locked by someone
// else. Each case types the same text, which must arrive unchanged.
TEST_F(XTestTyping, LayoutCapsLockAndGroupChangesOfTheServerAreFollowed) {
    const struct {
        const char* layouts;  // for setxkbmap
        int group;            // the group locked on the server
        bool capsLock;
    } cases[] = {
        {"us", 0, false}, {"us", 0, true}, {"us", 0, false}, {"de", 0, false}, {"de", 0, true},
        {"us,de", 1, false}, {"us,de", 1, true}, {"us,de", 0, true}, {"us,de", 1, false},
    };
    const std::string text = "zyZY@a1";
    size_t seen = 0;
    std::string layouts = "us";  // Xvfb's own
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layouts) + " group " + std::to_string(c.group) + (c.capsLock ? " caps" : ""));
        // The keymap is changed only where the layouts change: a change of the locks alone
        // must be seen too.
        if (layouts != c.layouts) {
            layouts = c.layouts;
            std::string command = std::string("setxkbmap -display ") + display_ + " -layout " + c.layouts;
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        XkbLockGroup(probe_, XkbUseCoreKbd, static_cast<unsigned>(c.group));
        XkbLockModifiers(probe_, XkbUseCoreKbd, LockMask, c.capsLock ? LockMask : 0);
        XSync(probe_, False);
        // A key the same in every case: its round trip lets the notices of the changes
        // reach the sink before the text.
        Tap(VK_RETURN);
        TypeString(text.c_str());
        seen += 1 + text.size();
        ASSERT_TRUE(qtest::WaitUntil([&] { return client_.Presses().size() >= seen; }));
        EXPECT_EQ(client_.Text().substr(client_.Text().size() - text.size()), text);
    }
    XkbLockModifiers(probe_, XkbUseCoreKbd, LockMask, 0);
    XkbLockGroup(probe_, XkbUseCoreKbd, 0);
    XSync(probe_, False);
    EXPECT_TRUE(NothingHeld());
}

// The keysyms the server's keymap has on some key now, asked afresh.
std::vector<KeySym> ServerKeysyms(Display* display) {
    int min = 0, max = 0, perKey = 0;
    XDisplayKeycodes(display, &min, &max);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &perKey);
    std::vector<KeySym> all(syms, syms + (max - min + 1) * perKey);
    XFree(syms);
    return all;
}

// German has ^ and ` only as dead keys: they go as the dead key and Space, which a client
// reading its keys through an input method composes into the character, and the server's
// keymap is left as it was (no spare keycode bound to them).
TEST_F(XTestTyping, ACharacterTheLayoutHasOnlyAsADeadKeyIsTheDeadKeyThenSpace) {
    ASSERT_EQ(std::system(("setxkbmap -display " + display_ + " -layout de").c_str()), 0);
    XClient composing;
    ASSERT_TRUE(composing.Start("--compose")) << "the composing X client did not come up";
    Tap(VK_RETURN);  // its round trip brings the new keymap's notice to the sink first
    const std::string text = "a^b`c~^";
    TypeString(text.c_str());
    EXPECT_TRUE(qtest::WaitUntil([&] { return composing.Text().size() >= 1 + text.size(); })) << composing.Text();
    EXPECT_EQ(composing.Text(), "\r" + text);
    std::vector<KeySym> syms = ServerKeysyms(probe_);
    EXPECT_EQ(std::count(syms.begin(), syms.end(), static_cast<KeySym>(XK_asciicircum)), 0);
    EXPECT_EQ(std::count(syms.begin(), syms.end(), static_cast<KeySym>(XK_grave)), 0);
    EXPECT_TRUE(NothingHeld());
}

TEST_F(XTestTyping, KeysThatActOnTheSystemNeverReachX) {
    for (BYTE vk : {BYTE{VK_VOLUME_UP}, BYTE{VK_VOLUME_MUTE}, BYTE{VK_LAUNCH_APP2}, BYTE{VK_BROWSER_HOME},
                    BYTE{VK_MEDIA_PLAY_PAUSE}, BYTE{VK_SLEEP}, BYTE{VK_LWIN}, BYTE{0x00}, BYTE{0xE9}})
        Tap(vk);
    Tap(0x51);  // q, to know the ones before have been handled
    ASSERT_TRUE(qtest::WaitUntil([&] { return !client_.Presses().empty(); }));
    ASSERT_EQ(client_.Presses().size(), 1u);
    EXPECT_EQ(client_.Presses()[0].text, "q");
}

// A key of the server's keymap that gives F17, and XF86Launch8 with Shift: F17 goes out on
// it, Shift+F17 as nothing (with a line, once), rather than as the launcher key.
TEST_F(XTestTyping, AKeyTheServerMakesOneThatActsOnTheSystemGoesOutAsNothing) {
    int min = 0, max = 0, perKey = 0;
    XDisplayKeycodes(probe_, &min, &max);
    KeySym* syms = XGetKeyboardMapping(probe_, static_cast<KeyCode>(min), max - min + 1, &perKey);
    int spare = 0;
    for (int kc = max; kc >= min && spare == 0; --kc) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i) empty = empty && syms[(kc - min) * perKey + i] == NoSymbol;
        if (empty) spare = kc;
    }
    XFree(syms);
    ASSERT_NE(spare, 0) << "no keycode without keysyms";
    KeySym launch[2] = {XK_F17, XF86XK_Launch8};
    XChangeKeyboardMapping(probe_, spare, 2, launch, 1);
    XSync(probe_, False);
    qtest::DebugOutputCapture debug;
    Tap(VK_RETURN);  // its round trip brings the new keymap's notice to the sink first
    for (int twice = 0; twice < 2; ++twice) {
        keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
        Tap(0x80);
        keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    }
    Tap(0x80);
    Tap(0x51);
    bool arrived = qtest::WaitUntil([&] { return client_.Presses().size() >= 3; });
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(probe_, spare, 2, none, 1);
    XSync(probe_, False);
    ASSERT_TRUE(arrived);
    const std::vector<Press>& p = client_.Presses();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].keysym, static_cast<unsigned long>(XK_Return));
    EXPECT_EQ(p[1].keysym, static_cast<unsigned long>(XK_F17));
    EXPECT_EQ(p[2].text, "q");
    EXPECT_EQ(Occurrences(debug, "VK_F17 is XF86Launch8 on the X server's keyboard"), 1) << debug.Text();
    EXPECT_TRUE(NothingHeld());
}

// F20 has no key in the server's keymap: it is typed through a spare keycode.
TEST_F(XTestTyping, KeysymWithoutAKeyIsTypedThroughASpareKeycode) {
    Tap(0x83);  // VK_F20
    Tap(0x51);
    ASSERT_TRUE(qtest::WaitUntil([&] { return client_.Presses().size() >= 2; }));
    EXPECT_EQ(client_.Presses()[0].keysym, static_cast<unsigned long>(XK_F20));
    EXPECT_EQ(client_.Presses()[1].text, "q");
    EXPECT_TRUE(NothingHeld());
}

// The sink connects when it is made, not at its first key, so the first scan after start
// does not wait for the connection; and it lets the connection go when it ends.
TEST_F(XTestTyping, ASinkIsConnectedFromItsMakingOnAndDisconnectedAtItsEnd) {
    TypeString("a");  // the installed sink is connected, whenever it connects
    ASSERT_TRUE(qtest::WaitUntil([&] { return client_.Text() == "a"; }));
    const int before = ServerSockets();
    ASSERT_GT(before, 0);
    std::unique_ptr<qp::KeySink> sink = qp::MakeXTestKeySink(display_);
    EXPECT_TRUE(qtest::WaitUntil([&] { return ServerSockets() == before + 1; })) << ServerSockets();
    sink.reset();
    EXPECT_TRUE(qtest::WaitUntil([&] { return ServerSockets() == before; })) << ServerSockets();
}

// A stopped server is found while typing goes on, within a few seconds, without a call that
// waits for it longer than the answer limit: what was typed until then reaches the window
// once the server goes on, what comes after is dropped, and no key is left down. A key
// waits for no answer from the server: the first one after the stop takes no longer than
// its pause.
TEST_F(XTestTyping, StalledServerIsFoundWhileTypingDropsWhatFollowsAndLeavesNoKeyDown) {
    // The server's first XTest key switches its keyboard device, and the notice of that
    // makes the sink read the keymap again at the next key: both before the stop.
    TypeString("ab");
    ASSERT_TRUE(qtest::WaitUntil([&] { return client_.Text() == "ab"; }));
    qtest::DebugOutputCapture debug;
    pid_t server = qtest::PrivateXvfbPid();
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    const std::string letters = "cdefghijklmnopqrstuvwxyz";
    std::string typed;
    auto start = std::chrono::steady_clock::now();
    auto longest = std::chrono::steady_clock::duration::zero();
    auto first = std::chrono::steady_clock::duration::zero();
    while (Occurrences(debug, "does not answer") == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        char c = letters[typed.size() % letters.size()];
        auto before = std::chrono::steady_clock::now();
        TypeByte(static_cast<BYTE>(c));
        longest = std::max(longest, std::chrono::steady_clock::now() - before);
        if (typed.empty()) first = longest;
        typed += c;
    }
    auto found = std::chrono::steady_clock::now() - start;
    TypeString("EF");  // dropped at once
    ASSERT_EQ(kill(server, SIGCONT), 0);
    EXPECT_LT(found, std::chrono::seconds(5));
    EXPECT_LT(longest, std::chrono::milliseconds(1500));
    EXPECT_LT(first, std::chrono::milliseconds(500)) << "the key after the stop waited for the server";
    EXPECT_EQ(Occurrences(debug, "does not answer"), 1);
    EXPECT_TRUE(qtest::WaitUntil([&] { return Occurrences(debug, "answers again") == 1; })) << debug.Text();
    EXPECT_TRUE(qtest::WaitUntil([&] { return client_.Text() == "ab" + typed; })) << client_.Text() << " typed " << typed;
    EXPECT_TRUE(NothingHeld());
    TypeString("d");
    EXPECT_TRUE(qtest::WaitUntil([&] { return client_.Text() == "ab" + typed + "d"; })) << client_.Text();
}

TEST_F(XTestTyping, VanishedServerDropsEventsAndSaysSoOnce) {
    TypeString("a");
    ASSERT_TRUE(qtest::WaitUntil([&] { return client_.Text() == "a"; }));
    XCloseDisplay(probe_);  // Xlib would end the process when this connection breaks
    probe_ = nullptr;
    qtest::DebugOutputCapture debug;
    ASSERT_EQ(kill(qtest::PrivateXvfbPid(), SIGKILL), 0);
    auto start = std::chrono::steady_clock::now();
    TypeString("bcd");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Occurrences(debug, "X connection broke"), 1) << debug.Text();
    EXPECT_EQ(Occurrences(debug, "key events are dropped"), 1) << debug.Text();
}

}  // namespace
