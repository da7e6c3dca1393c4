// Key output: the log sink's lines, the choice of sink, the uinput events, and which
// virtual keys reach Linux at all.
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "keys/keytable.h"
#include "keys/typist.h"
#include "platform/linux/keys/keyout.h"
#include "platform/linux/keys/keyout_map.h"
#include "platform/linux/keys/keyout_uinput_layout.h"
#include "tests/support/capture.h"
#include "tests/support/test_env.h"

namespace {

// Checked against the independent table of what each key gives on a US keyboard: for every
// printable character, its key with its Shift gives the character back (Latin-1 keysyms
// equal the character codes).
TEST(KeyTable, EveryPrintableCharacterTypesItselfOnAUsKeyboard) {
    for (int n = 0x20; n <= 0x7E; ++n) {
        const KeyTableEntry& e = KeyTable[n];
        // The table is indexed by character code. For 'A' (0x41) the entry asks for Shift, so the
        // key's shifted keysym must be 0x41; for 'a' (0x61) the plain one must be 0x61.
        const qp::VirtualKeyInfo& key = qp::LookupVirtualKey(e.virtualKey);
        ASSERT_EQ(key.kind, qp::VirtualKeyKind::Character) << "byte " << n;
        EXPECT_EQ(e.shift ? key.shiftedKeysym : key.keysym, static_cast<uint32_t>(n))
            << "byte 0x" << std::hex << n << " '" << static_cast<char>(n) << "'";
    }
}

// Owns both ends and closes them at the end of the test. An end of -1 is not open, either because
// pipe2 failed or because a test closed it early.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
    std::string ReadAvailable() const {
        // The write end is usually still open here, so a blocking read would wait forever after
        // the last byte. Without blocking, the loop ends as soon as the pipe is empty, so call
        // this only when the writer has finished.
        fcntl(r, F_SETFL, fcntl(r, F_GETFL) | O_NONBLOCK);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(r, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        return text;
    }
};

int Occurrences(const qtest::DebugOutputCapture& debug, const std::string& needle) {
    std::string text = debug.Text();
    int n = 0;
    // The search goes on one character after each hit, so overlapping matches count too.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

qp::KeyEvent Down(BYTE vk) { return {vk, 0, KEYEVENTF_SILENT, 0}; }
qp::KeyEvent Up(BYTE vk) { return {vk, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0}; }

// ---- the log sink ----

struct LogCase {
    qp::KeyEvent event;
    // The expected output with its closing newline, which the printer below cuts off to keep test
    // messages on one line.
    const char* line;
};

std::ostream& operator<<(std::ostream& os, const LogCase& c) {
    std::string line = c.line;
    return os << line.substr(0, line.size() - 1);
}

class LogSinkLine : public testing::TestWithParam<LogCase> {};

TEST_P(LogSinkLine, IsExactlyTheEventInOneLine) {
    Pipe p;
    auto sink = qp::MakeLogKeySink(p.w);
    sink->Send(GetParam().event);
    EXPECT_EQ(p.ReadAvailable(), GetParam().line);
}

// A line is the direction, the code as two hex digits and the key's name. A code without a name
// ends right after the digits, with no trailing space.
INSTANTIATE_TEST_SUITE_P(
    Events, LogSinkLine,
    testing::Values(LogCase{Down(0x41), "down 0x41 A\n"}, LogCase{Up(VK_SHIFT), "up 0x10 VK_SHIFT\n"},
                    LogCase{Down(0x00), "down 0x00\n"},  // virtual key 0 is logged too
                    LogCase{Up(0xE9), "up 0xE9\n"}, LogCase{Down(VK_OEM_1), "down 0xBA VK_OEM_1\n"},
                    // logged, though uinput and XTest never send it
                    LogCase{Down(VK_VOLUME_UP), "down 0xAF VK_VOLUME_UP\n"},
                    // flags other than KEYEVENTF_KEYUP change nothing
                    LogCase{{0x30, 0x55, KEYEVENTF_EXTENDEDKEY, 7}, "down 0x30 0\n"}));

// The whole way: QUILLON_KEYS=log, keybd_event from TypeString, lines on stdout.
TEST(LogSink, ChosenByQuillonKeysCarriesTypeStringToStdout) {
    Pipe p;
    // The redirected stdout and the changed environment stay in the child, so the test runner
    // keeps its own.
    int status = qtest::RunInChild([&] {
        dup2(p.w, STDOUT_FILENO);
        setenv("QUILLON_KEYS", "log", 1);
        TypeString("aB\x07");
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The small a needs no Shift, the capital B is wrapped in Shift down and up, and byte 0x07
    // goes out as virtual key 0.
    EXPECT_EQ(p.ReadAvailable(),
              "down 0x41 A\nup 0x41 A\n"
              "down 0x10 VK_SHIFT\ndown 0x42 B\nup 0x42 B\nup 0x10 VK_SHIFT\n"
              "down 0x00\nup 0x00\n");
}

// What mends a /dev/uinput that cannot be opened, for the reason it cannot: the module for a
// missing device, the udev rule and a trigger for a missing permission.
std::string UinputFix(int err) {
    if (err == ENOENT || err == ENODEV || err == ENXIO)
        return "load the uinput module: sudo modprobe uinput && sudo udevadm trigger /dev/uinput (with the udev "
               "rule 60-quillon-uinput.rules installed the user at the seat then has it; without a seat session "
               "/dev/uinput needs a group of its own, see the README's kiosk recipe)";
    if (err == EACCES || err == EPERM)
        return "give this user /dev/uinput: with the udev rule 60-quillon-uinput.rules installed, sudo modprobe "
               "uinput && sudo udevadm trigger /dev/uinput gives it to the user at the seat at once; without a seat "
               "session (a kiosk, a user unit with linger) /dev/uinput needs a group of its own, see the README's "
               "kiosk recipe";
    return "see the README's Key output section";
}

// The log chosen by itself (no usable /dev/uinput, no display) types into nothing: stderr
// says so once and names the fix; the log asked for by name says only where the keys go.
TEST(LogSink, ChosenForWantOfAnyOtherSaysSoOnceAndNamesTheFix) {
    int uinput = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (uinput >= 0) {
        close(uinput);
        GTEST_SKIP() << "/dev/uinput opens here, so the log is never chosen by itself";
    }
    const int uinputError = errno;
    const std::string note =
        "Key output: no display and /dev/uinput cannot be used (" + std::string(std::strerror(uinputError)) +
        "), so keys are written to stdout as text lines. To type into applications, " + UinputFix(uinputError) +
        ", or run on a desktop; QUILLON_KEYS=log chooses the text lines without this note\r\n";
    const std::string named = "Key output: text lines on stdout (QUILLON_KEYS=log)\r\n";
    const struct {
        const char* keys;  // null: unset
        const std::string& line;
    } cases[] = {{nullptr, note}, {"", note}, {"speakers", note}, {"log", named}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys ? c.keys : "(unset)");
        Pipe out, err;
        int status = qtest::RunInChild([&] {
            dup2(out.w, STDOUT_FILENO);
            dup2(err.w, STDERR_FILENO);
            unsetenv("DISPLAY");
            if (c.keys) setenv("QUILLON_KEYS", c.keys, 1);
            else unsetenv("QUILLON_KEYS");
            TypeString("ab");
            return 0;
        });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(out.ReadAvailable(), "down 0x41 A\nup 0x41 A\ndown 0x42 B\nup 0x42 B\n");
        std::string text = err.ReadAvailable();
        int n = 0;
        for (size_t at = text.find(c.line); at != std::string::npos; at = text.find(c.line, at + 1)) ++n;
        EXPECT_EQ(n, 1) << text;
        EXPECT_EQ(text.find("Key output:"), text.rfind("Key output:")) << "one line: " << text;
    }
}

// Whichever sink is chosen, the set-up says in one line, before any key, where keys go and
// why there: XTest with its display, and for a chosen uinput that cannot work the fix for
// the reason it fails. A sink that then fails on its own may add a note of its own after.
TEST(KeyOutput, TheSetUpSaysWhereKeysGoInOneLine) {
    int uinput = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (uinput >= 0) {
        close(uinput);
        GTEST_SKIP() << "/dev/uinput opens here: the automatic choice is uinput";
    }
    const int uinputError = errno;
    const std::string why = std::strerror(uinputError);
    const std::string display = ":" + std::to_string(900 + getpid() % 90);  // no server there
    const struct {
        const char* keys;     // null: unset
        const char* display;  // null: unset
        std::string line;
    } cases[] = {
        {"xtest", display.c_str(), "Key output: XTest on the X display " + display + " (QUILLON_KEYS=xtest)\r\n"},
        {nullptr, display.c_str(),
         "Key output: XTest on the X display " + display + " (/dev/uinput cannot be used: " + why + ")\r\n"},
        {"xtest", nullptr, "Key output: XTest, with DISPLAY unset (QUILLON_KEYS=xtest)\r\n"},
        {"uinput", display.c_str(),
         "Key output: cannot create the uinput keyboard (/dev/uinput: " + why + "); key events are dropped; to type, " +
             UinputFix(uinputError) + "\r\n"},
        {"log", display.c_str(), "Key output: text lines on stdout (QUILLON_KEYS=log)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys ? c.keys : "(unset)") + " on " + (c.display ? c.display : "(unset)"));
        Pipe err;
        int status = qtest::RunInChild([&] {
            dup2(err.w, STDERR_FILENO);
            if (c.keys) setenv("QUILLON_KEYS", c.keys, 1);
            else unsetenv("QUILLON_KEYS");
            if (c.display) setenv("DISPLAY", c.display, 1);
            else unsetenv("DISPLAY");
            qp::PrepareKeyOutput();  // the exit waits for the set-up
            return 0;
        });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string text = err.ReadAvailable();
        EXPECT_EQ(text.substr(0, c.line.size()), c.line) << text;
        EXPECT_EQ(text.find(c.line, 1), std::string::npos) << "said once: " << text;
    }
}

// A reader that does not keep up costs a bounded wait, then lines are dropped; the debug
// output says so once.
TEST(LogSink, FullOutputDropsLinesWithoutBlockingAndSaysSoOnce) {
    Pipe p;
    // Lets the filling loop below end: once the pipe is full, write returns -1 instead of waiting
    // for a reader.
    fcntl(p.w, F_SETFL, O_NONBLOCK);
    std::string fill(4096, 'x');
    while (write(p.w, fill.data(), fill.size()) > 0) {
    }
    fcntl(p.w, F_SETFL, 0);  // blocking again, as a shared stdout would be
    auto sink = qp::MakeLogKeySink(p.w);
    qtest::DebugOutputCapture debug;
    auto start = std::chrono::steady_clock::now();
    // Five events meet the full pipe, yet the message must come once, and the time limit covers
    // all five together.
    for (int i = 0; i < 5; ++i) sink->Send(Down(0x41));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Occurrences(debug, "events are dropped"), 1);

    // Also takes out the filler, so the next read must hold the new line alone. A dropped press
    // that turned up late would fail it.
    p.ReadAvailable();  // the reader catches up: lines flow again
    sink->Send(Up(0x41));
    EXPECT_EQ(p.ReadAvailable(), "up 0x41 A\n");
}

TEST(LogSink, ReaderGoneNeitherEndsTheProcessNorBlocks) {
    Pipe p;
    // With no reader left, a write fails with EPIPE and raises SIGPIPE, which ends a process by
    // default.
    close(p.r);
    // Keeps the destructor from closing this number again, when it might already belong to another
    // descriptor.
    p.r = -1;
    auto sink = qp::MakeLogKeySink(p.w);
    qtest::DebugOutputCapture debug;
    sink->Send(Down(0x41));  // SIGPIPE would end the test here
    sink->Send(Up(0x41));
    EXPECT_EQ(Occurrences(debug, "events are dropped"), 1);
}

// ---- the choice of sink ----

struct ChoiceCase {
    // Null stands for an unset variable, here and in display.
    const char* keys;
    const char* display;
    // What the probe answers if it is asked; probesUinput says whether it should be asked at all.
    bool uinput;
    qp::KeySinkKind expected;
    bool probesUinput;
};

std::ostream& operator<<(std::ostream& os, const ChoiceCase& c) {
    return os << "keys=" << (c.keys ? c.keys : "(unset)") << " display=" << (c.display ? c.display : "(unset)")
              << (c.uinput ? " with uinput" : " without uinput");
}

class SinkChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SinkChoice, FollowsQuillonKeysThenUinputThenDisplayThenLog) {
    const ChoiceCase& c = GetParam();
    int probes = 0;
    qtest::DebugOutputCapture debug;
    // The settings come in as arguments and the probe as a function, so the test touches neither
    // the environment nor a device.
    qp::KeySinkKind kind = qp::ChooseKeySinkKind(c.keys, c.display, [&] {
        ++probes;
        return c.uinput;
    });
    EXPECT_EQ(kind, c.expected);
    // Probing creates a device: an explicit choice must not.
    EXPECT_EQ(probes, c.probesUinput ? 1 : 0);
    // A non-empty name that still leads to a probe was not recognised: true for "speakers", false
    // for "log", "XTest" and "". Only such a name is reported.
    bool unknown = c.keys && *c.keys && c.probesUinput;
    EXPECT_EQ(Occurrences(debug, "QUILLON_KEYS="), unknown ? 1 : 0);
}

using Kind = qp::KeySinkKind;
// A known name wins in upper or lower case, even where the probe would say no: "uinput" without
// uinput stays Uinput. An empty display counts as none, so that case ends at the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, SinkChoice,
    testing::Values(ChoiceCase{"uinput", nullptr, false, Kind::Uinput, false},
                    ChoiceCase{"xtest", nullptr, true, Kind::XTest, false},
                    ChoiceCase{"log", ":5", true, Kind::Log, false},
                    ChoiceCase{"XTest", nullptr, true, Kind::XTest, false},
                    ChoiceCase{nullptr, ":5", true, Kind::Uinput, true},
                    ChoiceCase{nullptr, ":5", false, Kind::XTest, true},
                    ChoiceCase{"", ":5", false, Kind::XTest, true},
                    ChoiceCase{nullptr, nullptr, false, Kind::Log, true},
                    ChoiceCase{nullptr, "", false, Kind::Log, true},
                    ChoiceCase{"speakers", ":5", false, Kind::XTest, true}));

// ---- uinput ----

qp::KeyboardLayoutNames UsLayout() {
    // Fixed names keep the expected key codes independent of the keyboard set up on the machine.
    qp::KeyboardLayoutNames names;
    names.layout = "us";
    names.model = "pc105";
    return names;
}

std::vector<input_event> ReadEvents(const Pipe& p) {
    std::string bytes = p.ReadAvailable();
    // The division drops an incomplete event at the end, and the size check below reports it.
    std::vector<input_event> events(bytes.size() / sizeof(input_event));
    if (!events.empty()) std::memcpy(events.data(), bytes.data(), events.size() * sizeof(input_event));
    EXPECT_EQ(bytes.size() % sizeof(input_event), 0u);
    return events;
}

TEST(UinputSink, WritesEachKeyFollowedByASynReport) {
    Pipe p;
    fcntl(p.w, F_SETFL, O_NONBLOCK);
    // The sink closes the descriptor it is given, so it gets a duplicate and Pipe keeps its own.
    int fd = dup(p.w);
    auto sink = qp::MakeUinputKeySink(fd, qp::LoadUinputLayout(UsLayout()));
    sink->Send(Down(VK_SHIFT));
    sink->Send(Down(0x41));
    sink->Send(Up(0x41));
    sink->Send(Up(VK_SHIFT));
    sink->Send(Down(VK_RETURN));
    sink->Send(Up(VK_RETURN));
    std::vector<input_event> events = ReadEvents(p);
    // Each pair is a kernel key code and its value, 1 for pressed and 0 for let go.
    const int expected[][2] = {{KEY_LEFTSHIFT, 1}, {KEY_A, 1}, {KEY_A, 0}, {KEY_LEFTSHIFT, 0},
                               {KEY_ENTER, 1},     {KEY_ENTER, 0}};
    // Six keys with a report after each make 12 events. The check must stop the test on a
    // mismatch, as the loop indexes by this count.
    ASSERT_EQ(events.size(), 2 * std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const input_event& key = events[2 * i];
        const input_event& syn = events[2 * i + 1];
        EXPECT_EQ(key.type, EV_KEY) << i;
        EXPECT_EQ(key.code, expected[i][0]) << i;
        EXPECT_EQ(key.value, expected[i][1]) << i;
        EXPECT_EQ(syn.type, EV_SYN) << i;
        EXPECT_EQ(syn.code, SYN_REPORT) << i;
        EXPECT_EQ(syn.value, 0) << i;
    }
}

TEST(UinputSink, SendsNothingForSystemKeysAndCodesWithoutAKey) {
    Pipe p;
    fcntl(p.w, F_SETFL, O_NONBLOCK);
    auto sink = qp::MakeUinputKeySink(dup(p.w), qp::LoadUinputLayout(UsLayout()));
    for (BYTE vk : {BYTE{0x00}, BYTE{0x07}, BYTE{0xE9}, BYTE{VK_VOLUME_UP}, BYTE{VK_LAUNCH_MAIL},
                    BYTE{VK_BROWSER_HOME}, BYTE{VK_MEDIA_PLAY_PAUSE}, BYTE{VK_SLEEP}, BYTE{VK_PLAY},
                    BYTE{VK_ZOOM}, BYTE{VK_LWIN},
                    // lone modifiers and lock keys: the focus and the keyboard's state stay
                    BYTE{VK_CONTROL}, BYTE{VK_MENU}, BYTE{VK_LSHIFT}, BYTE{VK_RSHIFT}, BYTE{VK_LCONTROL},
                    BYTE{VK_RCONTROL}, BYTE{VK_LMENU}, BYTE{VK_RMENU}, BYTE{VK_CAPITAL}, BYTE{VK_NUMLOCK},
                    BYTE{VK_SCROLL}}) {
        sink->Send(Down(vk));
        sink->Send(Up(vk));
    }
    EXPECT_EQ(ReadEvents(p).size(), 0u);
}

TEST(UinputSink, DeviceIsNamedAndAdvertisesEveryKeyItMaySendAndNoneItNeverSends) {
    std::set<unsigned long> evBits, keyBits;
    std::string name;
    std::vector<unsigned long> order;
    bool ok = qp::SetUpUinputKeyboard(7, [&](int fd, unsigned long request, unsigned long arg) {
        EXPECT_EQ(fd, 7);
        order.push_back(request);
        if (request == UI_SET_EVBIT) evBits.insert(arg);
        if (request == UI_SET_KEYBIT) keyBits.insert(arg);
        if (request == UI_DEV_SETUP) name = reinterpret_cast<const uinput_setup*>(arg)->name;
        return 0;
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(name, "Quillon virtual keyboard");
    EXPECT_EQ(evBits, (std::set<unsigned long>{EV_KEY, EV_SYN}));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), static_cast<unsigned long>(UI_DEV_CREATE));
    for (int n = 0; n < 256; ++n) {
        const qp::VirtualKeyInfo& info = qp::LookupVirtualKey(static_cast<BYTE>(n));
        if (qp::IsSendableKey(static_cast<BYTE>(n)) && (info.linuxKey < KEY_F13 || info.linuxKey > KEY_F24)) {
            EXPECT_EQ(keyBits.count(info.linuxKey), 1u) << "vk " << n;
        }
    }
    // A keyboard with these keys is a launcher, media or power keyboard to the desktop.
    for (unsigned long key : {KEY_F13, KEY_F17, KEY_F20, KEY_F24, KEY_POWER, KEY_SLEEP, KEY_MUTE, KEY_LEFTMETA,
                              KEY_SYSRQ, KEY_CAPSLOCK, KEY_NUMLOCK, KEY_WWW, KEY_MAIL, KEY_CALC})
        EXPECT_EQ(keyBits.count(key), 0u) << "key " << key;
}

TEST(UinputSink, SetUpFailsWhenTheDeviceCannotBeCreated) {
    bool ok = qp::SetUpUinputKeyboard(7, [](int, unsigned long request, unsigned long) {
        // Every earlier request succeeds, so the false result can come only from the failed
        // creation.
        return request == static_cast<unsigned long>(UI_DEV_CREATE) ? -1 : 0;
    });
    EXPECT_FALSE(ok);
}

// ---- the virtual-key map ----

TEST(VirtualKeyMap, KeysThatActOnTheSystemAreNeverSent) {
    std::vector<int> system = {VK_SLEEP, VK_PLAY, VK_ZOOM, VK_LWIN, VK_RWIN, VK_SNAPSHOT};
    for (int vk = 0xA6; vk <= 0xB7; ++vk) system.push_back(vk);  // browser, volume, media, launch
    for (int vk : system) {
        const qp::VirtualKeyInfo& info = qp::LookupVirtualKey(static_cast<BYTE>(vk));
        EXPECT_EQ(info.kind, qp::VirtualKeyKind::System) << "vk 0x" << std::hex << vk;
        EXPECT_FALSE(qp::IsSendableKey(static_cast<BYTE>(vk)));
    }
}

TEST(VirtualKeyMap, EveryKeyThatTypesIntoAnApplicationHasALinuxKeyAndAKeysym) {
    std::vector<int> typing = {VK_BACK, VK_TAB, VK_RETURN, VK_ESCAPE, VK_SPACE, VK_DELETE, VK_SHIFT, VK_OEM_102};
    for (int vk = VK_PRIOR; vk <= VK_DOWN; ++vk) typing.push_back(vk);   // navigation
    for (int vk = 0x30; vk <= 0x39; ++vk) typing.push_back(vk);          // digits
    for (int vk = 0x41; vk <= 0x5A; ++vk) typing.push_back(vk);          // letters
    for (int vk = 0x60; vk <= 0x6F; ++vk) typing.push_back(vk);          // numeric pad
    for (int vk = VK_F1; vk <= VK_F24; ++vk) typing.push_back(vk);       // F-keys
    for (int vk = VK_OEM_1; vk <= VK_OEM_3; ++vk) typing.push_back(vk);  // punctuation
    for (int vk = VK_OEM_4; vk <= VK_OEM_7; ++vk) typing.push_back(vk);
    for (int vk : typing) {
        const qp::VirtualKeyInfo& info = qp::LookupVirtualKey(static_cast<BYTE>(vk));
        EXPECT_TRUE(qp::IsSendableKey(static_cast<BYTE>(vk))) << "vk 0x" << std::hex << vk;
        EXPECT_NE(info.linuxKey, 0) << "vk 0x" << std::hex << vk;
        EXPECT_NE(info.keysym, 0u) << "vk 0x" << std::hex << vk;
        EXPECT_NE(info.name, nullptr) << "vk 0x" << std::hex << vk;
    }
}

// Sendability comes from the list both backends share; the table must have a key for all
// the list lets through, and keeps the keys of the modifiers and lock keys it holds back.
TEST(VirtualKeyMap, EveryCodeTheSharedListLetsThroughHasALinuxKey) {
    for (int vk = 0; vk < 256; ++vk) {
        const qp::VirtualKeyInfo& info = qp::LookupVirtualKey(static_cast<BYTE>(vk));
        if (!qp::IsSendableKey(static_cast<BYTE>(vk))) continue;
        EXPECT_NE(info.kind, qp::VirtualKeyKind::NoKey) << "vk 0x" << std::hex << vk;
        EXPECT_NE(info.kind, qp::VirtualKeyKind::System) << "vk 0x" << std::hex << vk;
        EXPECT_NE(info.linuxKey, 0) << "vk 0x" << std::hex << vk;
        EXPECT_NE(info.keysym, 0u) << "vk 0x" << std::hex << vk;
    }
    for (int vk : {VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL,
                   VK_RCONTROL, VK_LMENU, VK_RMENU}) {
        const qp::VirtualKeyInfo& info = qp::LookupVirtualKey(static_cast<BYTE>(vk));
        EXPECT_FALSE(qp::IsSendableKey(static_cast<BYTE>(vk))) << "vk 0x" << std::hex << vk;
        EXPECT_EQ(info.kind, qp::VirtualKeyKind::Modifier) << "vk 0x" << std::hex << vk;
        EXPECT_NE(info.linuxKey, 0) << "vk 0x" << std::hex << vk;
    }
}

}  // namespace
