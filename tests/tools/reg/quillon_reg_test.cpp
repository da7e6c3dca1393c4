// quillon-reg, run as a program: output, round trips, questions, .reg export and import.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"

namespace {

using regtest::Bytes;
using regtest::KeyDump;
using regtest::TextBytes;

// One finished run. The code is the program's own exit status, 128 when a signal ended it, and -1
// when the time ran out. Tests that ask for exactly 1 thereby tell a reported error from a crash
// or a hang.
struct Result {
    int code = -1;
    std::string out, err;
};

// Limits of a quillon-reg run, in bytes; by default none.
struct Limits {
    rlim_t addressSpace = RLIM_INFINITY;
    // The largest file it may write: a write beyond fails with EFBIG, as on a full disk.
    rlim_t fileSize = RLIM_INFINITY;
};

// In a child process: becomes quillon-reg with the arguments.
[[noreturn]] void ExecReg(const std::vector<std::string>& args) {
    // execv wants an array of pointers that ends with a null pointer, and takes them as non-const
    // although it leaves the strings alone. The pointers borrow from args, so args has to live
    // until the exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(QUILLON_REG_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLON_REG_PATH, argv.data());
    // Reached only when execv failed. _exit skips the atexit routines and stream buffers this
    // forked copy of the test program inherited; 127 is the shell's customary code for a command
    // that could not be run.
    _exit(127);
}

// Runs quillon-reg with the arguments, standard input from the given file, under the limits.
// A run that has not ended after 20 seconds is killed and gets the code -1.
Result RunReg(const std::vector<std::string>& args, const std::string& input = "/dev/null",
              const Limits& limits = {}) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    // The fork copies the stdio buffers along with everything else. Emptied beforehand, they leave
    // the child no pending text of the test.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input.c_str(), O_RDWR);
        // Whatever the path names becomes descriptor 0. With the slave side of a pty the program
        // finds a terminal to ask on, with /dev/null it finds none.
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // Set between fork and exec, the limits bind the child and not the test, and execv carries
        // them over into quillon-reg. The soft and the hard limit get the same value.
        struct rlimit addressSpace = {limits.addressSpace, limits.addressSpace};
        if (limits.addressSpace != RLIM_INFINITY) setrlimit(RLIMIT_AS, &addressSpace);
        struct rlimit fileSize = {limits.fileSize, limits.fileSize};
        if (limits.fileSize != RLIM_INFINITY) {
            // An ignored signal stays ignored across execv, while a handler set here would be lost
            // with the old program image.
            signal(SIGXFSZ, SIG_IGN);  // the failed write is to be seen, not to end the process
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        ExecReg(args);
    }
    // A pipe reports its end only when its last writer has closed it. If the parent kept these
    // copies of the write ends, the loop below would wait out the whole deadline even after the
    // program had ended.
    close(out[1]);
    close(err[1]);
    Result r;
    // Both pipes are served in one loop. Reading stdout to its end first could hang: the program
    // would block on a full stderr pipe while the test waited for more of its stdout.
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // Counts the pipes that have not reached their end. From here on the name hides the system's
    // open().
    int open = 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool late = false;
    while (open > 0) {
        // The remaining time is worked out afresh in each round, so a program that keeps writing a
        // little at a time cannot stretch the 20 seconds.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without limit, so a deadline that has already
        // passed is caught before the call. A result of 0 from poll means that the time ran out
        // during the wait.
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) == 0) {
            late = true;
            kill(pid, SIGKILL);
            for (struct pollfd& f : fds)
                if (f.fd >= 0) close(f.fd);
            break;
        }
        for (struct pollfd& f : fds) {
            // POLLHUP counts too, because a pipe whose writer has gone and which holds no more
            // data can report it without POLLIN. The read that follows then returns 0 and closes
            // the entry.
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(f.fd, buf, sizeof buf);
            if (n > 0) {
                (f.fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(f.fd);
                // poll passes over negative descriptors, and both the loop above and the timeout
                // branch test for them, so a closed pipe is neither read nor closed a second time.
                f.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // Also needed after the kill: without it the child would stay behind as a zombie. It cannot
    // block for long, since the program has closed both its output pipes or been sent SIGKILL.
    waitpid(pid, &status, 0);
    // The timeout is looked at first, as a run killed for it would otherwise be reported as 128,
    // like one that a signal of its own ended.
    r.code = late ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return r;
}

// What add, delete, import and export print on success. The tests compare all of stdout with it,
// so a further line would fail them as well.
const char kDone[] = "The operation completed successfully.\n";

// Makes the key with any missing parents and stores the data byte for byte, without fitting it to
// the type. That lets a test store two bytes as a REG_DWORD. A failed ASSERT leaves this function
// only; the calling test goes on.
void Set(HKEY root, const std::u16string& key, const std::u16string& name, DWORD type, const std::string& data) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, Bytes(data), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(k);
}

// The four bytes in the machine's own order, as REG_DWORD data is held in memory. 57600 is 0xE100,
// so on a little-endian machine the bytes are 00 E1 00 00.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Errors are one line on stderr and nothing on stdout.
void ExpectFailure(const Result& r, const std::string& mentions = "") {
    // Exactly 1, so that a crash (128), a timeout (-1) or a program that could not be started
    // (127) does not pass for a refusal.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // With the start position 0, rfind can match only at the very beginning, so this asks whether
    // the text starts with the prefix. Together with the single line feed above it pins the shape
    // of the message.
    EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
    if (!mentions.empty()) {
        EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    }
}

// gtest makes a new fixture object for each test, so store_ is built before the test's body and
// destroyed after it. The tests therefore do not depend on the order in which they run.
class QuillonReg : public ::testing::Test {
protected:
    regtest::FreshStore store_{"tool"};
};

// The expected text also fixes the order. Values come in the order in which they were set here,
// with the unnamed one in fourth place, while sub-keys come sorted by name: Sub is made before
// Another but listed after it.
TEST_F(QuillonReg, QueryPrintsKeysAndValuesTheWayRegDoes) {
    Set(HKEY_CURRENT_USER, u"App", u"baudrate", REG_DWORD, Dword(57600));
    Set(HKEY_CURRENT_USER, u"App", u"keytab", REG_BINARY, std::string("\x01\xab\x00", 3));
    // The length 12 has to be given because the text holds null characters: two names of five
    // characters, each with its null. Without it the string would end after COM1:.
    Set(HKEY_CURRENT_USER, u"App", u"ports", REG_MULTI_SZ, TextBytes(std::u16string(u"COM1:\0COM2:\0", 12)));
    Set(HKEY_CURRENT_USER, u"App", u"", REG_SZ, TextBytes(u"unnamed"));
    Set(HKEY_CURRENT_USER, u"App", u"empty", REG_SZ, "");
    Set(HKEY_CURRENT_USER, u"App", u"odd", 0x1234, "\x7f");
    Set(HKEY_CURRENT_USER, u"App\\Sub", u"\u00e9t\u00e9", REG_EXPAND_SZ, TextBytes(u"%HOME%"));
    // The lowest and the highest bit are set, giving 0x8000000000000001, so output that was cut to
    // 32 bits or taken as signed would not match.
    Set(HKEY_CURRENT_USER, u"App\\Another", u"q", REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8));

    Result r = RunReg({"query", "HKCU\\App"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "HKEY_CURRENT_USER\\App\n"
              "    baudrate    REG_DWORD    0xe100\n"
              "    keytab    REG_BINARY    01AB00\n"
              "    ports    REG_MULTI_SZ    COM1:\\0COM2:\n"
              "    (Default)    REG_SZ    unnamed\n"
              "    empty    REG_SZ    \n"
              "    odd    0x1234    7F\n"
              "\n"
              "HKEY_CURRENT_USER\\App\\Another\n"
              "HKEY_CURRENT_USER\\App\\Sub\n");
    EXPECT_EQ(r.err, "");

    // Command, root, key and option are all written in another case here, and the path ends in a
    // backslash. The headings give the root its full upper-case name but keep "app" as it was
    // typed, not "App" as it was stored.
    r = RunReg({"QUERY", "hkey_current_user\\app\\", "/S"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n\nHKEY_CURRENT_USER\\app\\Another\n    q    REG_QWORD    0x8000000000000001\n\n"
                         "HKEY_CURRENT_USER\\app\\Sub\n    \xc3\xa9t\xc3\xa9    REG_EXPAND_SZ    %HOME%\n"),
              std::string::npos)
        << r.out;

    // Single values. BAUDRATE finds baudrate and is printed in the stored spelling. An unnamed
    // value that is not set is still a success. With /s only the keys that have the value appear,
    // so App itself is missing from the last output.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"query", "HKCU\\App", "/v", "BAUDRATE"}, "HKEY_CURRENT_USER\\App\n    baudrate    REG_DWORD    0xe100\n"},
        {{"query", "HKCU\\App", "/ve"}, "HKEY_CURRENT_USER\\App\n    (Default)    REG_SZ    unnamed\n"},
        {{"query", "HKCU\\App\\Sub", "/ve"}, "HKEY_CURRENT_USER\\App\\Sub\n    (Default)    REG_SZ    (value not set)\n"},
        {{"query", "HKCU\\App", "/v", "q", "/s"}, "HKEY_CURRENT_USER\\App\\Another\n    q    REG_QWORD    0x8000000000000001\n"},
    };
    for (const Case& c : cases) {
        r = RunReg(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // Each refusal has to name its own cause, the missing item or the word that was not
    // understood. HKCR is not taken as a root, and the message points to HKEY_LOCAL_MACHINE.
    ExpectFailure(RunReg({"query", "HKCU\\Missing"}), "unable to find");
    ExpectFailure(RunReg({"query", "HKCU\\App", "/v", "nope"}), "unable to find");
    ExpectFailure(RunReg({"query", "HKCR\\App"}), "HKEY_LOCAL_MACHINE");
    ExpectFailure(RunReg({"query", "HKCU\\App", "/x"}), "/x");
    ExpectFailure(RunReg({"query", "HKCU\\App", "/v"}), "needs a value");
    ExpectFailure(RunReg({"frobnicate"}), "frobnicate");
}

TEST_F(QuillonReg, AddStoresEachTypeAndRefusesDataItCannotHold) {
    // A command and the value it must leave behind, read back through the registry calls and not
    // through the tool's own query. So a mistake made alike in writing and printing would still
    // show.
    struct Case {
        std::vector<std::string> args;
        std::u16string name;
        DWORD type;
        std::string data;
    } cases[] = {
        {{"add", "HKLM\\Drivers\\Ports", "/v", "COM4:", "/t", "REG_SZ", "/d", "/dev/serial/by-id/usb-X-if00"},
         u"COM4:", REG_SZ, TextBytes(u"/dev/serial/by-id/usb-X-if00")},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "plain", "/d", "caf\xc3\xa9"}, u"plain", REG_SZ, TextBytes(u"caf\u00e9")},
        {{"add", "HKLM\\Drivers\\Ports", "/ve", "/d", "x"}, u"", REG_SZ, TextBytes(u"x")},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "n", "/t", "reg_dword", "/d", "0x4B00"}, u"n", REG_DWORD, Dword(19200)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "d", "/t", "REG_DWORD", "/d", "4294967295"}, u"d", REG_DWORD, Dword(0xFFFFFFFF)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "z", "/t", "REG_DWORD"}, u"z", REG_DWORD, Dword(0)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "be", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "1"}, u"be", REG_DWORD_BIG_ENDIAN,
         std::string("\0\0\0\1", 4)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "q", "/t", "REG_QWORD", "/d", "0x100000000"}, u"q", REG_QWORD,
         std::string("\0\0\0\0\1\0\0\0", 8)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "b", "/t", "REG_BINARY", "/d", "00ff7F"}, u"b", REG_BINARY,
         std::string("\0\xff\x7f", 3)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "none", "/t", "REG_NONE"}, u"none", REG_NONE, ""},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, u"m", REG_MULTI_SZ,
         TextBytes(std::u16string(u"a\0b\0", 4))},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "m2", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#b#"}, u"m2", REG_MULTI_SZ,
         TextBytes(std::u16string(u"a\0b\0\0", 5))},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%HOME%"}, u"e", REG_EXPAND_SZ,
         TextBytes(u"%HOME%")},
    };
    // All cases write to the same key under different names, and none of the names exists
    // beforehand, so no add here needs /f.
    for (const Case& c : cases) {
        Result r = RunReg(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, kDone);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Ports", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        // Room enough for the longest data of the table: the device path has 28 characters, 56
        // bytes in UTF-16, and a closing null takes two more. A longer case needs a larger buffer,
        // or the query fails with ERROR_MORE_DATA.
        std::string data(64, '\0');
        DWORD type = 0, size = 64;
        EXPECT_EQ(RegQueryValueExW(k, c.name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_EQ(type, c.type) << regtest::Utf8(c.name);
        // The query has replaced the 64 in size by the real length. Cutting the buffer there
        // compares the length as well as the content, which matters for REG_NONE with no data at
        // all.
        EXPECT_EQ(data.substr(0, size), c.data) << regtest::Utf8(c.name);
    }

    // One dump serves all the refused commands. Each must leave the tree alone, so a single
    // comparison after the loop is enough to show that one of them wrote something.
    std::vector<KeyDump> before = regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers");
    // Near misses among them: 4294967296 is one more than 32 bits hold, "abc" has an odd number of
    // hex digits, /s goes with a type that is not a list, and /v stands beside /ve or a second /v.
    // The byte FF never occurs in UTF-8.
    std::vector<std::vector<std::string>> refused = {
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_DWORD", "/d", "12abc"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_BINARY", "/d", "abc"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_BINARY", "/d", "zz"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_FANCY", "/d", "1"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/s", "#", "/d", "a"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/ve"},
        {"add", "HKLM\\Drivers\\Ports", "/t", "REG_SZ"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/d", "bad \xff utf-8"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/v", "y"},
        // A name too long, with a path whose keys do not exist yet: none of them is made.
        {"add", "HKLM\\Drivers\\New\\Key", "/v", std::string(16384, 'v'), "/d", "x"},
    };
    for (const std::vector<std::string>& args : refused) {
        SCOPED_TRACE(args[args.size() - 1].substr(0, 40));
        ExpectFailure(RunReg(args));
    }
    EXPECT_EQ(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers"), before);

    // A key alone; then an existing value is only overwritten with /f.
    EXPECT_EQ(RunReg({"add", "HKCU\\Made\\Here"}).code, 0);
    // Opening the key proves that it exists, as the exit code of the add alone would not.
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Made\\Here", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    // The value n already holds 19200 from the table above. The refusal must name /f, and the dump
    // after it shows that the old number is still there.
    ExpectFailure(RunReg({"add", "HKLM\\Drivers\\Ports", "/v", "n", "/t", "REG_DWORD", "/d", "1"}), "/f");
    EXPECT_EQ(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers"), before);
    // The same value in another case, now with /f. The dump differs from the earlier one, which
    // also shows that the comparisons above would have noticed a change.
    EXPECT_EQ(RunReg({"add", "HKLM\\Drivers\\Ports", "/v", "N", "/t", "REG_DWORD", "/d", "1", "/f"}).code, 0);
    EXPECT_NE(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers"), before);
}

TEST_F(QuillonReg, DeleteTakesAValueAllValuesOrTheTree) {
    // Three values in the key and one in its sub-key, so that each form of delete can be told from
    // the others by what it leaves.
    Set(HKEY_CURRENT_USER, u"D", u"a", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"D", u"b", REG_DWORD, Dword(2));
    Set(HKEY_CURRENT_USER, u"D", u"", REG_SZ, TextBytes(u"d"));
    Set(HKEY_CURRENT_USER, u"D\\Sub", u"c", REG_DWORD, Dword(3));

    // Without /f nothing happens when there is no terminal to ask on.
    std::vector<KeyDump> before = regtest::DumpTree(HKEY_CURRENT_USER, u"D");
    ExpectFailure(RunReg({"delete", "HKCU\\D"}), "/f");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/v", "a"}), "/f");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/va"}), "/f");
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u"D"), before);

    // The upper-case A takes the value a, and /ve takes the unnamed one, so of the three values
    // only b is left. Both commands must print the success line.
    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/v", "A", "/f"}).out, kDone);
    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/ve", "/f"}).out, kDone);
    std::vector<KeyDump> dump = regtest::DumpTree(HKEY_CURRENT_USER, u"D");
    // The dump lists the key itself first and its sub-key after it: dump[0] is D and dump[1] is
    // D\Sub. The size is asserted because the lines below index into it.
    ASSERT_EQ(dump.size(), 2u);
    ASSERT_EQ(dump[0].values.size(), 1u);
    EXPECT_EQ(dump[0].values[0].name, u"b");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/v", "a", "/f"}), "unable to find");

    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/va", "/f"}).code, 0);
    dump = regtest::DumpTree(HKEY_CURRENT_USER, u"D");
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_TRUE(dump[0].values.empty());
    EXPECT_EQ(dump[1].values.size(), 1u) << "/va leaves the sub-keys";

    // Without /v, /ve or /va the command takes the key with everything below it. The same command
    // once more then finds nothing, and that is an error rather than a silent success.
    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/f"}).code, 0);
    EXPECT_TRUE(regtest::DumpTree(HKEY_CURRENT_USER, u"D").empty());
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/f"}), "unable to find");
    // A root itself is never deleted, even with /f, and options that contradict each other are
    // refused.
    ExpectFailure(RunReg({"delete", "HKCU", "/f"}), "root");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/v", "a", "/va"}), "exclude");
}

TEST_F(QuillonReg, OnATerminalItAsksAndFollowsTheAnswer) {
    Set(HKEY_CURRENT_USER, u"Ask", u"v", REG_DWORD, Dword(1));
    // "maybe" is no answer, so the program reads on until the NO, which counts in any case.
    // Declining gives exit code 1. The yes must come last, because it removes the value and
    // nothing sets it again.
    struct Case {
        std::string answer;
        int code;
        bool deleted;
    } cases[] = {{"n\n", 1, false}, {"maybe\nNO\n", 1, false}, {"yes\n", 0, true}};
    for (const Case& c : cases) {
        qtest::PtyPair terminal;
        // The answer goes out before the program starts and waits in the terminal until it is
        // read. RunReg returns only when the program has ended, so there is no later moment to
        // send it.
        terminal.Send(c.answer);
        Result r = RunReg({"delete", "HKCU\\Ask", "/v", "v"}, terminal.SlavePath());
        EXPECT_EQ(r.code, c.code) << c.answer;
        // The question is looked for on stderr, which leaves stdout to the result of the command.
        EXPECT_NE(r.err.find("Delete the registry value v (Yes/No)? "), std::string::npos) << r.err;
        DWORD type = 0, size = 0;
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Ask", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        // With a null data pointer the query only asks for type and size, so no buffer is needed.
        // Anything other than ERROR_FILE_NOT_FOUND counts as not deleted.
        EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, &type, nullptr, &size) == ERROR_FILE_NOT_FOUND, c.deleted);
        RegCloseKey(k);
    }
}

// Values that test every corner of the format: the types, text that the quoted form cannot
// give back, long data that wraps, names that need escapes.
void FillTrickyStore() {
    // The cast wraps at 256, so the pattern 0 to 255 runs through twice and then on to 187. Every
    // byte value occurs, and the hex form is far longer than one line.
    std::string large(700, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i);
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"keytab", REG_BINARY, large);
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"comport", REG_SZ, TextBytes(u"COM4:"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"baudrate", REG_DWORD, Dword(57600));
    // The default value holds both characters that the quoted form must escape, and the last one
    // is a backslash, directly before the closing quote. The next value has the same in its name.
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"", REG_SZ, TextBytes(u"with \"quotes\" and \\"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"na\"me\\", REG_SZ, TextBytes(u""));
    // Three bytes are one and a half UTF-16 units, so this REG_SZ is not whole text, and a quoted
    // form would lose the odd byte.
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"unterminated", REG_SZ, std::string("a\0b", 3));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"two lines", REG_SZ, TextBytes(u"a\r\nb"));
    // The length 3 keeps the null and the b behind it. The value is text, yet a reader that stops
    // at the first null would return only the a.
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"inner null", REG_SZ, TextBytes(std::u16string(u"a\0b", 3)));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"short dword", REG_DWORD, "\x01\x02");
    // An empty string in the middle of the list: two nulls in a row, which a reader could take for
    // the end of the list, with b still to come.
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"multi", REG_MULTI_SZ, TextBytes(std::u16string(u"a\0\0b\0", 5)));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"expand", REG_EXPAND_SZ, TextBytes(u"%HOME%"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"qword", REG_QWORD, std::string(8, '\x11'));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"none", REG_NONE, "");
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"odd type", 0xABCDEF01, "xyz");
    // U+1F600 lies beyond 16 bits and takes two UTF-16 units but four bytes in UTF-8, so both the
    // name and the data test the conversion of surrogate pairs.
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"\u00fcml\u00e4ut \U0001F600", REG_SZ,
        TextBytes(u"\u20ac \U0001F600"));
    // U+FEFF is also the byte order mark. Inside a name or a value it is ordinary text and must
    // survive, though the same character at the start of the file is dropped.
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"\ufeffbom", REG_SZ, TextBytes(u"\ufeff"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor\\Sub [1]", u"x", REG_DWORD, Dword(0));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor\\Sub [1]\\Deeper", u"y", REG_BINARY, "");
    // Set always writes a value, so a key without any has to be made directly. It shows that the
    // export writes keys that have nothing in them.
    HKEY empty = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor\\Empty", 0, nullptr, 0, KEY_READ, nullptr, &empty,
                    nullptr);
    RegCloseKey(empty);
}

TEST_F(QuillonReg, ExportThenImportIntoAnEmptyStoreGivesTheSameBytes) {
    FillTrickyStore();
    // Taken through the registry calls before the export, this is the yardstick for both imports
    // further down.
    std::vector<KeyDump> original = regtest::DumpTree(HKEY_LOCAL_MACHINE, u"SOFTWARE");
    std::string file = store_.Folder() + "/settings.reg";
    Result r = RunReg({"export", "HKLM\\SOFTWARE", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kDone);

    std::string bytes = regtest::ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16. The text after it is read in units of
    // two bytes, hence the offset of 2 and the halved length below.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    // The expected start includes the heading of SOFTWARE, a key without values of its own: it is
    // exported all the same.
    EXPECT_EQ(text.rfind(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n", 0), 0u);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n') {
            ASSERT_EQ(text[i - 1], u'\r') << "a bare line feed at " << i;
        }
    EXPECT_NE(text.find(u"\"baudrate\"=dword:0000e100\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"@=\"with \\\"quotes\\\" and \\\\\"\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\"keytab\"=hex:00,01,02,"), std::u16string::npos);
    EXPECT_NE(text.find(u",\\\r\n  "), std::u16string::npos) << "long hex data is continued on the next line";
    EXPECT_NE(text.find(u"\"odd type\"=hex(abcdef01):78,79,7a\r\n"), std::u16string::npos);
    // Goes through the file line by line; end + 2 steps over the carriage return and the line
    // feed. A line may have at most 80 characters, so the 700 bytes of keytab must be spread over
    // many.
    for (size_t start = 0, end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        EXPECT_LE(end - start, 80u) << regtest::Utf8(text.substr(start, end - start));

    // Into an empty store, once as the exported UTF-16 and once converted to UTF-8.
    std::string utf8File = store_.Folder() + "/settings-utf8.reg";
    // The text was taken from behind the byte order mark, so this file has none, and the import
    // has to recognise UTF-8 without that help.
    regtest::WriteFileBytes(utf8File, regtest::Utf8(text));
    for (const std::string& f : {file, utf8File}) {
        // Lives for one round only, so the second file also meets a store without keys and cannot
        // pass on what the first import left.
        regtest::FreshStore empty("import");
        r = RunReg({"import", f});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, kDone);
        EXPECT_EQ(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"SOFTWARE"), original) << f;
    }

    // An existing file is only replaced with /y.
    ExpectFailure(RunReg({"export", "HKLM\\SOFTWARE\\Orvane\\Tamblor\\Empty", file}), "/y");
    EXPECT_EQ(regtest::ReadFileBytes(file), bytes);
    EXPECT_EQ(RunReg({"export", "HKLM\\SOFTWARE\\Orvane\\Tamblor\\Empty", file, "/y"}).code, 0);
    EXPECT_NE(regtest::ReadFileBytes(file), bytes);
    // The key does not exist, and the list of files below shows that the failed export left no
    // missing.reg behind, not even an empty one.
    ExpectFailure(RunReg({"export", "HKLM\\Missing", store_.Folder() + "/missing.reg"}), "unable to find");
    EXPECT_EQ(regtest::FolderEntries(store_.Folder()),
              (std::vector<std::string>{"registry.db", "settings-utf8.reg", "settings.reg"}));
}

// A private copy of a device node when the test may make one (as root): should export ever
// replace what it writes to again, it then replaces the copy, not the machine's own node.
std::string DeviceNode(const std::string& folder, const char* name, const char* system) {
    // The copy gets the device number of the original, so it behaves like the same device. Without
    // root, or when mknod fails, the system's own path is returned; callers tell the two apart by
    // whether the path lies in the folder.
    struct stat st;
    if (qtest::IsRoot() && stat(system, &st) == 0) {
        std::string path = folder + "/" + name;
        if (mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev) == 0) return path;
    }
    return system;
}

// lstat does not follow a link, so a symbolic link is reported as a link and not as the file it
// points to. A path that does not exist gives 0. StatOf, in contrast, follows links.
mode_t FileType(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

struct stat StatOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST_F(QuillonReg, ExportReplacesRegularFilesWholeAndWritesThroughWhatIsNotOne) {
    Set(HKEY_CURRENT_USER, u"Exported", u"v", REG_DWORD, Dword(7));
    // The complete file an export of this key must produce, used for every kind of target. The
    // test compares it byte for byte, from the byte order mark to the empty line at the end.
    const std::string exported = "\xFF\xFE" + TextBytes(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                                        u"[HKEY_CURRENT_USER\\Exported]\r\n\"v\"=dword:00000007\r\n\r\n",
                                                        false);
    // The umask belongs to the whole process and is inherited by the program, so it is fixed here:
    // a file made with 0666 comes out as 0644. The destructor puts the old one back, also when an
    // ASSERT leaves the test early.
    struct UmaskFor {
        mode_t old = umask(022);
        ~UmaskFor() { umask(old); }
    } mask;
    const std::string dir = store_.Folder();

    // An exported registry may be secret: its mode and owner stay.
    std::string secret = dir + "/secret.reg";
    regtest::WriteFileBytes(secret, "old");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    if (qtest::IsRoot()) {
        // Giving a file to another user takes root. Without it the owner is the user running the
        // test, and the check of the owner below shows less.
        ASSERT_EQ(chown(secret.c_str(), 65534, 65534), 0);
    }
    // Taken after the mode and the owner were set, so the check after the export compares with the
    // prepared state.
    struct stat secretBefore = StatOf(secret);
    std::string shared = dir + "/shared.reg", link = dir + "/link.reg";
    regtest::WriteFileBytes(shared, "old");
    ASSERT_EQ(chmod(shared.c_str(), 0640), 0);
    // The target is relative to the folder of the link. Its 10 characters are what readlink has to
    // return later, which shows that the link is still the same one.
    ASSERT_EQ(symlink("shared.reg", link.c_str()), 0);
    std::string full = DeviceNode(dir, "full", "/dev/full");
    std::string null = DeviceNode(dir, "null", "/dev/null");
    std::string lonely = dir + "/lonely.fifo", listened = dir + "/listened.fifo";
    ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(listened.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer that comes only later. From here on the
    // one FIFO has a reader and the other has none, and that is the only difference between the
    // two cases.
    int reader = open(listened.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string fresh = dir + "/new.reg";

    auto contentIsTheExport = [&](const std::string& path) { EXPECT_EQ(regtest::ReadFileBytes(path), exported); };
    // What a target is, how it is exported to, and what must be true afterwards. The error text is
    // compared whole, so a successful case also demands an empty stderr.
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> options;
        int code;
        std::string err;  // all of stderr
        std::function<void()> check;
    } cases[] = {
        {"a 0600 file", secret, {"/y"}, 0, "",
         [&] {
             struct stat st = StatOf(secret);
             EXPECT_EQ(FileType(secret), S_IFREG);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_uid, secretBefore.st_uid);
             EXPECT_EQ(st.st_gid, secretBefore.st_gid);
             contentIsTheExport(secret);
         }},
        {"a symbolic link to a file", link, {"/y"}, 0, "",
         [&] {
             // readlink does not end its result with a null. The buffer starts out as zeros and
             // the call gets one byte less than its size, so there is always one for the string
             // comparison.
             char target[PATH_MAX] = {};
             EXPECT_EQ(FileType(link), S_IFLNK);
             EXPECT_EQ(readlink(link.c_str(), target, sizeof target - 1), 10);
             EXPECT_STREQ(target, "shared.reg");
             EXPECT_EQ(StatOf(shared).st_mode & 07777, 0640u);
             contentIsTheExport(shared);
         }},
        {"a full device", full, {"/y"}, 1, "ERROR: Cannot write " + full + ": No space left on device\n",
         [&] { EXPECT_EQ(FileType(full), S_IFCHR); }},
        {"the null device, written through", null, {}, 0, "", [&] { EXPECT_EQ(FileType(null), S_IFCHR); }},
        {"a FIFO that nobody reads", lonely, {"/y"}, 1, "ERROR: Cannot write " + lonely + ": no process reads from the FIFO\n",
         [&] { EXPECT_EQ(FileType(lonely), S_IFIFO); }},
        {"a FIFO with a reader, written through", listened, {}, 0, "",
         [&] {
             EXPECT_EQ(FileType(listened), S_IFIFO);
             // One byte more than expected is asked for, so that surplus output would show in the
             // count. The export has ended by now, and its bytes wait in the FIFO because the
             // reader has stayed open.
             std::string got(exported.size() + 1, '\0');
             EXPECT_EQ(read(reader, &got[0], got.size()), static_cast<ssize_t>(exported.size()));
             EXPECT_EQ(got.substr(0, exported.size()), exported);
         }},
        {"a new file", fresh, {}, 0, "",
         [&] {
             EXPECT_EQ(FileType(fresh), S_IFREG);
             EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0644u);
             contentIsTheExport(fresh);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"export", "HKCU\\Exported", c.path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = RunReg(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.code == 0 ? kDone : "");
        EXPECT_EQ(r.err, c.err);
        c.check();
    }
    close(reader);
    // The files the cases made or replaced, and the store. A temporary file that an export forgot
    // to remove would appear as a further entry.
    std::vector<std::string> left = {"listened.fifo", "link.reg", "lonely.fifo", "new.reg",
                                     "registry.db",   "secret.reg", "shared.reg"};
    // The device nodes are in the folder only when DeviceNode could make copies; paths under /dev
    // do not begin with dir and are passed over. As these names are added at the end, the list is
    // sorted afterwards.
    for (const std::string& node : {full, null})
        if (node.rfind(dir, 0) == 0) left.push_back(node.substr(dir.size() + 1));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(regtest::FolderEntries(dir), left) << "nothing is left beside the files";
    // Even with /y a folder and the store's own file are no targets. The checks after it make sure
    // that the store is still a regular file from which the key can be read.
    ExpectFailure(RunReg({"export", "HKCU\\Exported", dir, "/y"}), "Cannot write " + dir + ": it is a folder");
    ExpectFailure(RunReg({"export", "HKCU\\Exported", store_.Path(), "/y"}), "it is the registry store itself");
    EXPECT_EQ(FileType(store_.Path()), S_IFREG);
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u"Exported").size(), 1u);
}

// "-" and /dev/stdout are standard output, written through whatever it is: a pipe gets the
// same bytes a file does, the word that it is done going to stderr; so does a FIFO, named
// or behind standard output; a file opened for appending is appended to. The export is
// larger than a pipe holds, so the writes wait for the reader.
TEST_F(QuillonReg, ExportToStandardOutputWritesThroughWhateverItIs) {
    for (int i = 0; i < 400; ++i) {
        std::string name = "value " + std::to_string(i);
        Set(HKEY_CURRENT_USER, u"Big", std::u16string(name.begin(), name.end()), REG_SZ,
            TextBytes(std::u16string(100, u'x')));
    }
    const std::string dir = store_.Folder();
    const std::string file = dir + "/big.reg";
    ASSERT_EQ(RunReg({"export", "HKCU\\Big", file}).code, 0);
    const std::string exported = regtest::ReadFileBytes(file);
    ASSERT_GT(exported.size(), 64u * 1024) << "more than a pipe holds";

    for (const char* target : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(target);
        Result r = RunReg({"export", "HKCU\\Big", target});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.out == exported) << r.out.size() << " bytes, not " << exported.size();
        EXPECT_EQ(r.err, kDone);
    }

    // A FIFO, named and behind standard output, with a reader that takes what comes. The
    // shell's commands are grouped, so that only their standard error joins what it gives back.
    const std::string fifo = dir + "/export.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string reg = std::string("'") + QUILLON_REG_PATH + "' export 'HKCU\\Big' ";
    const struct {
        const char* what;
        std::string command;
    } fifoCases[] = {
        {"named", reg + "'" + fifo + "'"},
        {"behind standard output", "{ " + reg + "/dev/stdout >'" + fifo + "'; }"},
    };
    for (const auto& c : fifoCases) {
        SCOPED_TRACE(c.what);
        // Open from before the export starts to after it ended, so that the export always
        // finds a reader, and every byte is read.
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string got;
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            char buf[65536];
            for (bool last = false; !last;) {
                last = ended.load();
                struct pollfd p = {fd, POLLIN, 0};
                poll(&p, 1, 100);
                for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
            }
        });
        std::string said;
        int code = qtest::RunShell(c.command, &said);
        ended = true;
        reader.join();
        close(fd);
        EXPECT_EQ(code, 0) << said;
        EXPECT_EQ(said, kDone) << "the export went to the FIFO alone";
        EXPECT_TRUE(got == exported) << got.size() << " bytes, not " << exported.size();
    }

    // A file opened for appending keeps what it held; the store itself is refused there too.
    regtest::WriteFileBytes(file, "old");
    std::string said;
    EXPECT_EQ(qtest::RunShell("{ " + reg + "- >>'" + file + "'; }", &said), 0) << said;
    EXPECT_EQ(said, kDone);
    EXPECT_TRUE(regtest::ReadFileBytes(file) == "old" + exported);
    const std::string store = regtest::ReadFileBytes(store_.Path());
    EXPECT_EQ(qtest::RunShell("{ " + reg + "/dev/stdout >>'" + store_.Path() + "'; }", &said), 1);
    EXPECT_EQ(said, "ERROR: Cannot write /dev/stdout: it is the registry store itself\n");
    EXPECT_TRUE(regtest::ReadFileBytes(store_.Path()) == store);
    EXPECT_EQ(qtest::RunShell("{ " + reg + "- >&-; }", &said), 1);
    EXPECT_EQ(said, "ERROR: Cannot write -: Bad file descriptor\n");
}

// A name the format cannot hold, met partway through the walk, after other keys were written:
// the export fails and the file it was to replace keeps its old content, with nothing left
// beside it.
TEST_F(QuillonReg, AnExportThatFailsPartwayLeavesTheOldFileAsItWas) {
    // A comes before B in the walk, so by the time the bad name is met, part of the export has
    // already been produced.
    Set(HKEY_CURRENT_USER, u"Tree\\A", u"v", REG_DWORD, Dword(1));
    const std::string file = store_.Folder() + "/old.reg";
    // The message shows the line break as <LF> or <CR><LF> instead of printing it. That keeps the
    // error on one line, which ExpectFailure insists on by counting line feeds.
    struct Case {
        std::u16string key, value;
        std::string mentions;
    } cases[] = {
        {u"Tree\\B\nC", u"v", "A key name with a line break cannot be exported: HKEY_CURRENT_USER\\Tree\\B<LF>C\n"},
        {u"Tree\\B", u"two\r\nlines",
         "A value name with a line break cannot be exported: \"two<CR><LF>lines\" in HKEY_CURRENT_USER\\Tree\\B\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions.substr(0, 40));
        Set(HKEY_CURRENT_USER, c.key, c.value, REG_DWORD, Dword(2));
        regtest::WriteFileBytes(file, "old");
        ExpectFailure(RunReg({"export", "HKCU\\Tree", file, "/y"}), c.mentions);
        EXPECT_EQ(regtest::ReadFileBytes(file), "old");
        EXPECT_EQ(regtest::FolderEntries(store_.Folder()), (std::vector<std::string>{"old.reg", "registry.db"}));
        // Each round must meet only its own bad name. Without this the key of the first case would
        // also stop the second export, and with the wrong message.
        ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, c.key.c_str()), ERROR_SUCCESS);
    }
}

// The index of the first byte where the two differ (the shorter's size when one begins the other).
size_t FirstDifference(const std::string& a, const std::string& b) {
    // The search is bounded by the shorter text, as mismatch would otherwise read past the end of
    // b. For "abc" and "abd" the result is 2, and for "ab" and "abc" it is 2 as well.
    return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
                               a.begin());
}

// A walk holds one open key per level and the current path, not the tree: a chain of 4000 keys,
// whose paths add up to 16 MB, lists and exports in full within 64 MiB of address space (a walk
// that kept every key's path needs hundreds of megabytes here). Sanitizers reserve far more
// address space than that, so under them only the output is checked.
TEST_F(QuillonReg, ADeepChainIsListedAndExportedInFullInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const Limits limit;
#else
    // The one initialiser goes to the first member, addressSpace, as 64 times 1048576 bytes.
    // fileSize keeps its default, so the export may write a file of any size.
    const Limits limit = {64 << 20};
#endif
    constexpr int kDepth = 4000;
    std::u16string sub;
    // 4000 names of one letter with 3999 backslashes between them make a path of 7999 characters.
    // A single call creates the whole chain, and only its last key gets a value.
    for (int i = 0; i < kDepth; ++i) sub += i ? u"\\k" : u"k";
    Set(HKEY_LOCAL_MACHINE, sub, u"v", REG_SZ, TextBytes(u"bottom"));

    std::string listing;
    std::u16string regText = u"Windows Registry Editor Version 5.00\r\n";
    std::u16string path = u"HKEY_LOCAL_MACHINE";
    // The root counts as depth 0, so there are 4001 headings. A path has 18 characters for the
    // root and two more per level, 8018 at the deepest, and each heading repeats it in full.
    for (int depth = 0; depth <= kDepth; ++depth) {
        if (depth) path += u"\\k";
        // An empty line goes before each heading but the first. As only the last key has a value,
        // its line is added once, after the loop.
        listing += (depth ? "\n" : "") + regtest::Utf8(path) + "\n";
        regText += u"\r\n[" + path + u"]\r\n";
    }
    listing += "    v    REG_SZ    bottom\n";
    regText += u"\"v\"=\"bottom\"\r\n\r\n";
    std::string regFile = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(regText.data()), regText.size() * 2);

    Result r = RunReg({"query", "HKLM", "/s"}, "/dev/null", limit);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Compared with == inside EXPECT_TRUE on purpose: EXPECT_EQ would print both texts on a
    // failure, many megabytes each. The sizes and the first difference say where to look.
    EXPECT_TRUE(r.out == listing) << "output of " << r.out.size() << " bytes, not " << listing.size()
                                  << ", first different at " << FirstDifference(r.out, listing);

    std::string file = store_.Folder() + "/deep.reg";
    r = RunReg({"export", "HKLM", file}, "/dev/null", limit);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    std::string bytes = regtest::ReadFileBytes(file);
    EXPECT_TRUE(bytes == regFile) << "file of " << bytes.size() << " bytes, not " << regFile.size()
                                  << ", first different at " << FirstDifference(bytes, regFile);
}

TEST_F(QuillonReg, ImportAppliesDeletionsAndCreatesKeys) {
    Set(HKEY_CURRENT_USER, u"Old\\Tree", u"v", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Keep", u"gone", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Keep", u"stays", REG_DWORD, Dword(2));
    std::string file = store_.Folder() + "/changes.reg";
    // A file as written by hand: UTF-8 with its mark, bare line feeds, a comment, short root
    // names, spaces around the equals sign and in the hex list, and a dword of two digits.
    // Deleting a key or a value that does not exist is no error.
    regtest::WriteFileBytes(file,
                            "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
                            "\n"
                            "; a comment\n"
                            "[-HKEY_CURRENT_USER\\Old]\n"
                            "[-HKCU\\Never\\There]\n"
                            "[HKEY_CURRENT_USER\\Keep]\n"
                            "\"gone\"=-\n"
                            "\"absent\"=-\n"
                            "\"stays\" = dword:2A\n"
                            "[HKCU\\New\\Deep]\n"
                            "@=\"\xe2\x82\xac\"\n"
                            "\"bin\"=hex:01, 02 ,\\\n"
                            "   03\n"
                            "\"empty\"=hex(0):\n");
    Result r = RunReg({"import", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(regtest::DumpTree(HKEY_CURRENT_USER, u"Old").empty());
    std::vector<KeyDump> keep = regtest::DumpTree(HKEY_CURRENT_USER, u"Keep");
    ASSERT_EQ(keep.size(), 1u);
    // Of the two values one is gone and the other is changed: 2A is hexadecimal, so 42. The
    // comparison of the whole list also shows that "absent" was not created.
    EXPECT_EQ(keep[0].values, (std::vector<regtest::Value>{{u"stays", REG_DWORD, Dword(42)}}));
    std::vector<KeyDump> made = regtest::DumpTree(HKEY_CURRENT_USER, u"New\\Deep");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].values, (std::vector<regtest::Value>{{u"", REG_SZ, TextBytes(u"\u20ac")},
                                                           {u"bin", REG_BINARY, "\x01\x02\x03"},
                                                           {u"empty", REG_NONE, ""}}));
}

TEST_F(QuillonReg, AMalformedFileChangesNothingAndNamesTheLine) {
    FillTrickyStore();
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    // Each file starts with changes that would apply, so that a partial import would show.
    const std::string good = "[HKEY_CURRENT_USER\\Imported]\r\n\"a\"=\"1\"\r\n[-HKLM\\SOFTWARE\\Orvane]\r\n";
    struct Case {
        std::string body;
        int line;
    } cases[] = {
        {"REGEDIT4\r\n" + good, 1},
        {header + "\"early\"=\"value\"\r\n", 3},
        {header + good + "[HKCU\\X]\r\n\"n\"=dword:12345678 9\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=dword:\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"unclosed=\"x\"\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=\"bad \\q escape\"\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex:01,02,\\\r\n  03,4g\r\n", 8},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex:01,\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex(7:00\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex:01,\\\r\n", 8},  // the empty line after it
        {header + good + "[HKCU\\X]\r\n\"n\"=text\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"\r\n", 7},
        {header + good + "[HKCR\\X]\r\n", 6},
        {header + good + "[HKCU\\X\r\n", 6},
        {header + good + "[-HKCU]\r\n", 6},
        {header + good + "junk\r\n", 6},
        {header + good + "[-HKCU\\X]\r\n\"v\"=\"after a deletion\"\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"v\"=\"bad \xff byte\"\r\n", 7},
    };
    // The raw bytes of the file are compared, which is stricter than comparing keys and values: a
    // change that was written and then taken back could still show.
    std::string storeBefore = regtest::ReadFileBytes(store_.Path());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string file = store_.Folder() + "/bad" + std::to_string(++n) + ".reg";
        regtest::WriteFileBytes(file, c.body);
        Result r = RunReg({"import", file});
        ExpectFailure(r, file + " line " + std::to_string(c.line) + ":");
        EXPECT_EQ(regtest::ReadFileBytes(store_.Path()), storeBefore);
    }
    // UTF-16 that breaks off in the middle of a character.
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\X]\r\n";
    std::string odd = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2) + "\x41";
    std::string file = store_.Folder() + "/odd.reg";
    regtest::WriteFileBytes(file, odd);
    ExpectFailure(RunReg({"import", file}), "line 4:");
    EXPECT_EQ(regtest::ReadFileBytes(store_.Path()), storeBefore);
    ExpectFailure(RunReg({"import", store_.Folder() + "/no-such.reg"}), "no-such.reg");
}

// Names the syntax allows but the store does not take: found before anything changes, so the
// store keeps even the ids and write times of its keys.
TEST_F(QuillonReg, AnImportWithANameTheStoreRefusesChangesNothing) {
    FillTrickyStore();
    Set(HKEY_CURRENT_USER, u"Keep", u"first", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Keep", u"second", REG_DWORD, Dword(2));
    // Covers what DumpTree does not, the ids and write times of the keys, so a key that was
    // deleted and made again would be noticed. The assertion after it guards against comparing two
    // empty results.
    const std::string before = regtest::StoreContent(store_.Path());
    ASSERT_NE(before, "");
    // Changes of every kind first, so that a partial import, or one taken back step by step,
    // would show.
    const std::string changes = "Windows Registry Editor Version 5.00\n\n"
                                "[HKCU\\New\\Key]\n\"a\"=\"1\"\n"
                                "[HKCU\\Keep]\n\"first\"=dword:00000009\n\"second\"=-\n\"third\"=\"3\"\n"
                                "[-HKLM\\SOFTWARE\\Orvane]\n";
    // One character more than the 255 a key name may have. The second case puts a name of exactly
    // 255 before it, so it is a single name that is measured and not the path.
    const std::string k256(256, 'k');
    struct Case {
        std::string tail;
        std::string mentions;
    } cases[] = {
        {"[HKCU\\" + k256 + "]\n", "line 10: The key name"},
        {"[HKCU\\Keep\\" + std::string(255, 'k') + "\\" + k256 + "\\x]\n", "line 10: The key name"},
        {"[-HKCU\\Keep\\" + k256 + "]\n", "line 10: The key name"},
        {"[HKCU\\New\\\\Key]\n", "line 10: Invalid key name"},
        {"[HKCU\\\\New]\n", "line 10: Invalid key name"},
        {"[HKCU\\Keep]\n\"" + std::string(16384, 'v') + "\"=dword:1\n", "line 11: The value name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.substr(0, 40));
        std::string file = store_.Folder() + "/refused" + std::to_string(++n) + ".reg";
        regtest::WriteFileBytes(file, changes + c.tail);
        Result r = RunReg({"import", file});
        ExpectFailure(r, file + " " + c.mentions);
        EXPECT_NE(r.err.find(" Nothing was imported.\n"), std::string::npos) << r.err;
        EXPECT_EQ(regtest::StoreContent(store_.Path()), before);
    }
    // The good part alone goes in.
    std::string file = store_.Folder() + "/good.reg";
    // The same changes without the bad end are accepted and alter the store. This shows that the
    // rounds above were stopped by the name alone and not by something in the common part.
    regtest::WriteFileBytes(file, changes);
    EXPECT_EQ(RunReg({"import", file}).code, 0);
    EXPECT_NE(regtest::StoreContent(store_.Path()), before);
}

// An import of a file that sets a value of the key.
std::vector<std::string> ImportOf(const std::string& key, const std::string& folder) {
    std::string file = folder + "/key.reg";
    regtest::WriteFileBytes(file, "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\"v\"=\"1\"\n");
    return {"import", file};
}

// Every command on the key path, the ones that delete last.
std::vector<std::vector<std::string>> EveryCommandOn(const std::string& key, const std::string& folder) {
    // /f and /y keep the commands from asking or refusing because something exists. The order lets
    // all of them succeed on a good key: the value v is set before it is deleted, and the key goes
    // only at the very end.
    return {{"query", key},
            {"query", key, "/s"},
            {"export", key, folder + "/out.reg", "/y"},
            ImportOf(key, folder),
            {"add", key, "/f"},
            {"add", key, "/v", "v", "/d", "1", "/f"},
            {"delete", key, "/v", "v", "/f"},
            {"delete", key, "/f"}};
}

std::string ImportError(const std::string& folder, int line, const std::string& message) {
    // Names the same file as ImportOf, so the two must change together.
    return "ERROR: " + folder + "/key.reg line " + std::to_string(line) + ": " + message;
}

TEST_F(QuillonReg, EveryCommandTakesAKeyPathTheSameWay) {
    Set(HKEY_CURRENT_USER, u"T", u"v", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"T\\x", u"v", REG_DWORD, Dword(1));
    // An empty path stands for the root itself, so the dump covers everything below HKCU and would
    // also show a key created in the wrong place.
    std::vector<KeyDump> before = regtest::DumpTree(HKEY_CURRENT_USER, u"");
    // An empty name anywhere, also at the end: HKCU\T\\ is not HKCU\T, whatever the command.
    for (const char* key : {"HKCU\\T\\\\", "HKCU\\T\\\\x", "HKCU\\\\T", "HKCU\\\\"}) {
        std::string refusal = "Invalid key name: " + std::string(key) + " (an empty key name between two backslashes)";
        for (const std::vector<std::string>& args : EveryCommandOn(key, store_.Folder())) {
            SCOPED_TRACE(args[0] + " " + key);
            Result r = RunReg(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");
            // The same refusal for every command; only the import puts the file and the line
            // before it and adds that nothing was imported. The text is compared whole, where
            // ExpectFailure would look only for a part.
            EXPECT_EQ(r.err, args[0] == "import" ? ImportError(store_.Folder(), 3, refusal + ". Nothing was imported.\n")
                                                 : "ERROR: " + refusal + "\n");
        }
    }
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u""), before);
    // One closing backslash is the key itself, in every command.
    for (const std::vector<std::string>& args : EveryCommandOn("HKCU\\T\\x\\", store_.Folder())) {
        SCOPED_TRACE(args[0]);
        // The commands build on one another here: all of them work on T\x, which exists from the
        // start and is removed by the last. The dump after the loop therefore finds nothing.
        Result r = RunReg(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(regtest::DumpTree(HKEY_CURRENT_USER, u"T\\x").empty()) << "the last command deleted it";
}

TEST_F(QuillonReg, ANameOverTheStoresLimitIsRefusedNamingTheLimit) {
    // Both names are well over their limits. The messages show only the first 16 characters and
    // then the length, so an error stays readable however long the name is.
    const std::string longValue(20000, 'v'), longKey(300, 'k');
    const std::string valueTooLong =
        "The value name \"vvvvvvvvvvvvvvvv...\" is 20000 characters long; a value name has at most 16383 characters.";
    const std::string keyTooLong =
        "The key name \"kkkkkkkkkkkkkkkk...\" is 300 characters long; a key name has at most 255 characters.";
    Set(HKEY_CURRENT_USER, u"T", u"v", REG_DWORD, Dword(1));
    std::vector<KeyDump> before = regtest::DumpTree(HKEY_CURRENT_USER, u"");
    std::string valueFile = store_.Folder() + "/value.reg";
    regtest::WriteFileBytes(valueFile, "Windows Registry Editor Version 5.00\n\n[HKCU\\T]\n\"" + longValue + "\"=\"1\"\n");
    // Commands that only look something up are here as well: they must name the limit and not
    // merely say that they found nothing. A key name is refused wherever it stands in the path,
    // also with another name behind it.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"add", "HKCU\\T", "/v", longValue, "/d", "1"}, "ERROR: " + valueTooLong + "\n"},
        {{"query", "HKCU\\T", "/v", longValue}, "ERROR: " + valueTooLong + "\n"},
        {{"delete", "HKCU\\T", "/v", longValue, "/f"}, "ERROR: " + valueTooLong + "\n"},
        {{"import", valueFile}, "ERROR: " + valueFile + " line 4: " + valueTooLong + " Nothing was imported.\n"},
        {{"add", "HKCU\\T\\" + longKey}, "ERROR: " + keyTooLong + "\n"},
        {{"query", "HKCU\\" + longKey + "\\T"}, "ERROR: " + keyTooLong + "\n"},
        {{"delete", "HKCU\\T\\" + longKey, "/f"}, "ERROR: " + keyTooLong + "\n"},
        {{"export", "HKCU\\" + longKey, store_.Folder() + "/out.reg"}, "ERROR: " + keyTooLong + "\n"},
        {ImportOf("HKCU\\T\\" + longKey, store_.Folder()),
         ImportError(store_.Folder(), 3, keyTooLong + " Nothing was imported.\n")},
    };
    for (const Case& c : cases) {
        // The second argument can hold a long key name, so the trace takes only its first 40
        // characters.
        SCOPED_TRACE(c.args[0] + " " + c.args[1].substr(0, 40));
        Result r = RunReg(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u""), before);
    // The limits themselves are names the store takes.
    EXPECT_EQ(RunReg({"add", "HKCU\\T", "/v", std::string(16383, 'v'), "/d", "1"}).code, 0);
    // At 255 characters the key is accepted, as is the value name of 16383 just before, so the
    // limits named in the messages are included in what is allowed.
    EXPECT_EQ(RunReg({"add", "HKCU\\T\\" + std::string(255, 'k')}).code, 0);
}

// Starts quillon-reg with the arguments and its output thrown away.
pid_t StartReg(const std::vector<std::string>& args) {
    // Unlike RunReg this returns while the program is still running, so that the caller can send
    // it a signal. The caller must also wait for the process; nothing here does.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        ExecReg(args);
    }
    return pid;
}

// What both roots hold, through the registry calls.
std::vector<KeyDump> Everything() {
    // Always the machine's keys first and then the user's, so two results can be compared
    // directly.
    std::vector<KeyDump> all = regtest::DumpTree(HKEY_LOCAL_MACHINE, u"");
    std::vector<KeyDump> user = regtest::DumpTree(HKEY_CURRENT_USER, u"");
    all.insert(all.end(), user.begin(), user.end());
    return all;
}

off_t FileSize(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_size;
}

// What the command leaves when it runs to the end, found on a copy of the store; with size,
// also how large the copy has grown.
std::vector<KeyDump> AfterARunOnACopy(const std::string& storePath, const std::vector<std::string>& args,
                                      off_t* size = nullptr) {
    std::string copy = storePath + ".copy";
    regtest::WriteFileBytes(copy, regtest::ReadFileBytes(storePath));
    // Both the program started below and the registry calls in Everything() have to find the copy,
    // so the variable stays set until the function returns. The real store is not changed by this
    // run.
    regtest::ScopedEnv env("QUILLON_REGISTRY", copy.c_str());
    Result r = RunReg(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<KeyDump> after = Everything();
    if (size) *size = FileSize(copy);
    unlink(copy.c_str());
    return after;
}

// Runs the command once for every signal and delay, sending the signal that long after the
// store's journal has appeared (the command has begun to write). Each time the store must be
// exactly as before, ids and write times included, or, when the signal came too late to stop
// the command, hold all of its changes; then it is put back. Returns how often the store was
// found untouched, per signal.
void SignalWhileWriting(const std::string& storePath, const std::vector<std::string>& args,
                        const std::vector<int>& signals, std::vector<int>* untouched) {
    // Learnt beforehand on a copy, as it is needed to judge a run that finished before its signal
    // came. The counts go back through a pointer because the ASSERT macros can only be used in a
    // function that returns nothing.
    const std::vector<KeyDump> completed = AfterARunOnACopy(storePath, args);
    const std::string before = regtest::StoreContent(storePath);
    // Two records of the same state: the content above is for comparing, and these raw bytes are
    // for putting the file back after a run that completed.
    const std::string saved = regtest::ReadFileBytes(storePath);
    const std::string journal = storePath + "-journal";
    untouched->clear();
    for (int sig : signals) {
        untouched->push_back(0);
        // Several delays, because the moment that matters is not known and depends on the machine:
        // 0 ms hits the beginning of the writing, and 40 ms may come when a short command is
        // already done.
        for (int delayMs : {0, 2, 5, 15, 40}) {
            SCOPED_TRACE("signal " + std::to_string(sig) + " " + std::to_string(delayMs) + " ms after writing began");
            // A writer killed before its journal had a header leaves an empty one, which is
            // no journal to SQLite but would pass for this run's.
            unlink(journal.c_str());
            pid_t pid = StartReg(args);
            int status = 0;
            bool exited = false;
            // Ends when the journal appears or the program does. A successful waitpid also uses up
            // the child, so the fact is kept in exited: a second wait for the same process would
            // fail, and a signal to its number could reach another.
            bool writing = qtest::WaitUntil([&] {
                exited = waitpid(pid, &status, WNOHANG) == pid;
                return exited || access(journal.c_str(), F_OK) == 0;
            });
            EXPECT_TRUE(writing) << "the command neither wrote nor ended";
            if (!exited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                kill(pid, sig);
                // Waits for the real end of the process. Only then is the store no longer in use
                // and the status final, so neither may be looked at earlier.
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
            }
            std::string content = regtest::StoreContent(storePath);  // rolls back a journal left behind
            if (content == before) {
                // An untouched store is a pass only when the signal ended the program. A command
                // that exits by itself without changing anything has failed for another reason.
                EXPECT_TRUE(WIFSIGNALED(status)) << "the command ended by itself and changed nothing";
                ++untouched->back();
                continue;
            }
            // The store differs from the old state, so nothing less than all the changes will do.
            // The raw bytes then restore it, and the check after that makes sure the next round
            // starts from the same content.
            EXPECT_EQ(Everything(), completed) << "neither as before nor all of the command";
            regtest::WriteFileBytes(storePath, saved);
            ASSERT_EQ(regtest::StoreContent(storePath), before);
        }
    }
}

const char kRegHeader[] = "Windows Registry Editor Version 5.00\r\n";

// Keys below HKCU\Bulk\<prefix>0, 1, ... with many values each, as .reg lines.
std::string ManyValues(const std::string& prefix, int keys, int valuesPerKey) {
    // Odd numbers become text and even ones a dword of a single digit: for key 2, v3 is "text 6"
    // and v12 is dword:2. Each key begins with an empty line, which also separates the first one
    // from the header.
    std::string text;
    for (int k = 0; k < keys; ++k) {
        text += "\r\n[HKEY_CURRENT_USER\\Bulk\\" + prefix + std::to_string(k) + "]\r\n";
        for (int v = 0; v < valuesPerKey; ++v)
            text += "\"v" + std::to_string(v) + "\"=" +
                    (v % 2 ? "\"text " + std::to_string(k * v) + "\"" : "dword:" + std::to_string(v % 10)) + "\r\n";
    }
    return text;
}

TEST_F(QuillonReg, AnImportEndedBySignalAtAnyMomentLeavesTheStoreAsItWas) {
    FillTrickyStore();
    Set(HKEY_CURRENT_USER, u"Keep", u"first", REG_DWORD, Dword(1));
    std::string file = store_.Folder() + "/many.reg";
    // 3000 values make the writing last long enough for a signal to arrive during it. A changed
    // value and a deleted tree are added, so that a partial import would show in old keys as well
    // as new ones.
    regtest::WriteFileBytes(file, kRegHeader + ManyValues("Key", 30, 100) +
                                      "\r\n[HKCU\\Keep]\r\n\"first\"=dword:2\r\n[-HKLM\\SOFTWARE\\Orvane\\Tamblor]\r\n");
    // SIGKILL cannot be caught, so the store has to recover from its journal. The other three
    // could be handled by the program, and the result must be the same.
    std::vector<int> signals = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    std::vector<int> untouched;
    SignalWhileWriting(store_.Path(), {"import", file}, signals, &untouched);
    // There are five delays for each signal, and at least one must have caught the import at work.
    // If all came too late, the test would have shown nothing about an interrupted import.
    for (size_t i = 0; i < signals.size(); ++i)
        EXPECT_GT(untouched[i], 0) << "signal " << signals[i] << " never came while the import was writing";
}

// A store file that cannot grow (a full disk, a quota) fails a change partway, at a moment
// that depends on how much room there is: each time the store is exactly as before, ids and
// write times included. Free pages left by a deleted value take the first writes, so that a
// command that wrote one piece at a time would have written some of them.
TEST_F(QuillonReg, AChangeTheStoreFileHasNoRoomForLeavesItExactlyAsItWas) {
    FillTrickyStore();
    Set(HKEY_CURRENT_USER, u"Keep", u"first", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Room", u"r", REG_BINARY, std::string(128 * 1024, 'r'));
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Room"), ERROR_SUCCESS);
    std::string file = store_.Folder() + "/many.reg";
    regtest::WriteFileBytes(file, kRegHeader + ManyValues("Key", 30, 100) + "\r\n[HKCU\\Keep]\r\n\"first\"=dword:2\r\n");
    const std::vector<std::string> import = {"import", file};
    // A new path whose keys fit in the file as it is, and a value that does not.
    const std::vector<std::string> add = {"add", "HKCU\\New\\Path", "/v", "big", "/d", std::string(100000, 'x')};
    // Measured after the big value was deleted, so the free pages it left are part of this size.
    const off_t size = FileSize(store_.Path());
    off_t importNeeds = 0, addNeeds = 0;
    AfterARunOnACopy(store_.Path(), import, &importNeeds);
    AfterARunOnACopy(store_.Path(), add, &addNeeds);
    // If a command fitted into the file as it is, the limit would never be met and the cases below
    // would test nothing.
    ASSERT_GT(importNeeds, size);
    ASSERT_GT(addNeeds, size);
    const std::string before = regtest::StoreContent(store_.Path());
    // With a size of 200000 and a need of 600000 the import gets 200000, 300000, 400000 and 595904
    // bytes. It thus fails at different points, the last time shortly before its end.
    struct Case {
        const std::vector<std::string>* args;
        off_t room;  // how far the file may grow
    } cases[] = {
        {&import, size},
        {&import, size + (importNeeds - size) / 4},
        {&import, size + (importNeeds - size) / 2},
        {&import, importNeeds - 4096},
        {&add, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((*c.args)[0] + " with room for " + std::to_string(c.room) + " bytes");
        Limits limits;
        limits.fileSize = static_cast<rlim_t>(c.room);
        Result r = RunReg(*c.args, "/dev/null", limits);
        // The import must also say that nothing was imported. For the add the empty text leaves
        // only the general form of an error to be checked.
        ExpectFailure(r, c.args == &import ? " Nothing was imported.\n" : "");
        EXPECT_EQ(regtest::StoreContent(store_.Path()), before);
    }
}

// The commands that make many changes at once (a tree of keys, all values of a key).
TEST_F(QuillonReg, ADeleteEndedBySignalAtAnyMomentLeavesTheKeysAsTheyWere) {
    std::string file = store_.Folder() + "/many.reg";
    // One key with 600 values is for /va, and twenty keys with 50 values each are for deleting the
    // tree. They are made by an import because single calls to Set would be many separate changes.
    regtest::WriteFileBytes(file, kRegHeader + ManyValues("Values", 1, 600) + ManyValues("Key", 20, 50));
    ASSERT_EQ(RunReg({"import", file}).code, 0);
    struct Case {
        std::vector<std::string> args;
        bool mustCatchOne;  // one statement of SQL: a signal seldom comes before it is done
    } cases[] = {
        {{"delete", "HKCU\\Bulk\\Values0", "/va", "/f"}, true},
        {{"delete", "HKCU\\Bulk", "/f"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        std::vector<int> untouched;
        SignalWhileWriting(store_.Path(), c.args, {SIGKILL, SIGTERM}, &untouched);
        // An ASSERT that fails in the helper ends only the helper. Without this line the next case
        // would go on with a store in an unknown state.
        if (HasFatalFailure()) return;
        // The counts of both signals are added, so one hit in ten rounds is enough.
        if (c.mustCatchOne) {
            EXPECT_GT(untouched[0] + untouched[1], 0) << "no signal came while the delete was writing";
        }
    }
}

// Runs the SQL on the database file, made if need be.
void RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    // sqlite3_open makes a missing file, which is how the case of the other program's database
    // gets one. Closing it at the end leaves no handle of the test on the file when quillon-reg
    // opens it.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Whatever the command, a store that cannot be used gives one error line that names the file
// and what is wrong with it, and the file stays as it was.
TEST_F(QuillonReg, EveryCommandNamesAnUnusableStoreAndWhyInOneLine) {
    const std::string path = store_.Path();
    const std::string garbage = regtest::GarbageBytes();
    // How to put an unusable store at the path, and the reason the message must give. Each make
    // starts from a path where nothing exists.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"garbage bytes", [&] { regtest::WriteFileBytes(path, garbage); }, "file is not a database"},
        {"a folder in place of the file", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "it is a folder, not a file"},
        {"another program's database", [&] { RunSql(path, "CREATE TABLE notes(text)"); },
         "it is another program's SQLite database, not a registry store"},
        {"a store of a newer format",
         [&] {
             // A proper store is made first and then only its version number is raised, so the
             // number is the one thing left to refuse it for.
             Set(HKEY_CURRENT_USER, u"T", u"v", REG_DWORD, Dword(1));
             RunSql(path, "PRAGMA user_version = 2");
         },
         "it is a registry store of format 2"},
    };
    const std::string reg = store_.Folder() + "/in.reg";
    regtest::WriteFileBytes(reg, "Windows Registry Editor Version 5.00\n\n[HKCU\\T]\n\"v\"=\"1\"\n");
    const std::vector<std::vector<std::string>> commands = {{"query", "HKCU\\T"},
                                                            {"query", "HKLM", "/s"},
                                                            {"add", "HKCU\\T", "/v", "w", "/d", "1", "/f"},
                                                            {"delete", "HKCU\\T", "/f"},
                                                            {"export", "HKCU", store_.Folder() + "/out.reg", "/y"},
                                                            {"import", reg}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier round may have left a folder or a file. Each of the two calls removes one
        // kind and fails without effect on the other. Without them mkdir would fail, and the SQL
        // would run on the previous case's file.
        rmdir(path.c_str());
        unlink(path.c_str());
        c.make();
        // The commands include ones that would write. The comparison after all of them shows that
        // none replaced or repaired what it could not read.
        const std::string bytes = regtest::ReadFileBytes(path);
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(args[0]);
            ExpectFailure(RunReg(args), "The registry store " + path + " cannot be used: " + c.reason);
        }
        EXPECT_EQ(regtest::ReadFileBytes(path), bytes) << "the store was written to";
    }
    rmdir(path.c_str());
    unlink(path.c_str());
}

TEST_F(QuillonReg, HelpSaysWhereTheStoreIs) {
    Result r = RunReg({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("sudo quillon-reg` edits root's store"), std::string::npos);
    // The path printed must be the store in use for this run, not a fixed default.
    EXPECT_NE(r.out.find(store_.Path()), std::string::npos);
    EXPECT_NE(r.out.find("query  KEY [/v NAME | /ve] [/s]"), std::string::npos);
    EXPECT_NE(r.out.find("Without /d a number is 0 and any other value empty."), std::string::npos);
    // Help that was asked for is a success, also behind a command, while a call without arguments
    // is an error and must mention the missing command.
    EXPECT_EQ(RunReg({"query", "/?"}).code, 0);
    ExpectFailure(RunReg({}), "command");
}

}  // namespace
