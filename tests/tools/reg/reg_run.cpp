// The quillon-reg tests' shared part: running the tool, the store filled for them, and runs
// broken off by signals.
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
#include "tests/tools/reg/reg_run.h"

namespace regtool {

using regtest::Bytes;
using regtest::KeyDump;
using regtest::TextBytes;

// In a child process: becomes quillon-reg with the arguments.
[[noreturn]] void ExecReg(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(QUILLON_REG_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLON_REG_PATH, argv.data());
    _exit(127);
}

// Runs quillon-reg with the arguments, standard input from the given file, under the limits.
// A run that has not ended after 20 seconds is killed and gets the code -1.
Result RunReg(const std::vector<std::string>& args, const std::string& input,
              const Limits& limits) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input.c_str(), O_RDWR);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        struct rlimit addressSpace = {limits.addressSpace, limits.addressSpace};
        if (limits.addressSpace != RLIM_INFINITY) setrlimit(RLIMIT_AS, &addressSpace);
        struct rlimit fileSize = {limits.fileSize, limits.fileSize};
        if (limits.fileSize != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: quillon-reg itself must not die of it
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        ExecReg(args);
    }
    close(out[1]);
    close(err[1]);
    Result r;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool late = false;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) == 0) {
            late = true;
            kill(pid, SIGKILL);
            for (struct pollfd& f : fds)
                if (f.fd >= 0) close(f.fd);
            break;
        }
        for (struct pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(f.fd, buf, sizeof buf);
            if (n > 0) {
                (f.fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(f.fd);
                f.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = late ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return r;
}

void Set(HKEY root, const std::u16string& key, const std::u16string& name, DWORD type, const std::string& data) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, Bytes(data), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(k);
}

std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Errors are one line on stderr and nothing on stdout.
void ExpectFailure(const Result& r, const std::string& mentions) {
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
    if (!mentions.empty()) {
        EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    }
}

// Values that test every corner of the format: the types, text that the quoted form cannot
// give back, long data that wraps, names that need escapes.
void FillTrickyStore() {
    std::string large(700, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i);
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"keytab", REG_BINARY, large);
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"comport", REG_SZ, TextBytes(u"COM4:"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"baudrate", REG_DWORD, Dword(57600));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"", REG_SZ, TextBytes(u"with \"quotes\" and \\"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"na\"me\\", REG_SZ, TextBytes(u""));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"unterminated", REG_SZ, std::string("a\0b", 3));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"two lines", REG_SZ, TextBytes(u"a\r\nb"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"inner null", REG_SZ, TextBytes(std::u16string(u"a\0b", 3)));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"short dword", REG_DWORD, "\x01\x02");
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"multi", REG_MULTI_SZ, TextBytes(std::u16string(u"a\0\0b\0", 5)));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"expand", REG_EXPAND_SZ, TextBytes(u"%HOME%"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"qword", REG_QWORD, std::string(8, '\x11'));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"none", REG_NONE, "");
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"odd type", 0xABCDEF01, "xyz");
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"\u00fcml\u00e4ut \U0001F600", REG_SZ,
        TextBytes(u"\u20ac \U0001F600"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", u"\ufeffbom", REG_SZ, TextBytes(u"\ufeff"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor\\Sub [1]", u"x", REG_DWORD, Dword(0));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor\\Sub [1]\\Deeper", u"y", REG_BINARY, "");
    HKEY empty = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor\\Empty", 0, nullptr, 0, KEY_READ, nullptr, &empty,
                    nullptr);
    RegCloseKey(empty);
}

// Starts quillon-reg with the arguments and its output thrown away.
pid_t StartReg(const std::vector<std::string>& args) {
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
                                      off_t* size) {
    std::string copy = storePath + ".copy";
    regtest::WriteFileBytes(copy, regtest::ReadFileBytes(storePath));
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
    const std::vector<KeyDump> completed = AfterARunOnACopy(storePath, args);
    const std::string before = regtest::StoreContent(storePath);
    const std::string saved = regtest::ReadFileBytes(storePath);
    const std::string journal = storePath + "-journal";
    untouched->clear();
    for (int sig : signals) {
        untouched->push_back(0);
        for (int delayMs : {0, 2, 5, 15, 40}) {
            SCOPED_TRACE("signal " + std::to_string(sig) + " " + std::to_string(delayMs) + " ms after writing began");
            // A writer killed before its journal had a header leaves an empty one, which is
            // no journal to SQLite but would pass for this run's.
            unlink(journal.c_str());
            pid_t pid = StartReg(args);
            int status = 0;
            bool exited = false;
            bool writing = qtest::WaitUntil([&] {
                exited = waitpid(pid, &status, WNOHANG) == pid;
                return exited || access(journal.c_str(), F_OK) == 0;
            });
            EXPECT_TRUE(writing) << "the command neither wrote nor ended";
            if (!exited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                kill(pid, sig);
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
            }
            std::string content = regtest::StoreContent(storePath);  // rolls back a journal left behind
            if (content == before) {
                EXPECT_TRUE(WIFSIGNALED(status)) << "the command ended by itself and changed nothing";
                ++untouched->back();
                continue;
            }
            EXPECT_EQ(Everything(), completed) << "neither as before nor all of the command";
            regtest::WriteFileBytes(storePath, saved);
            ASSERT_EQ(regtest::StoreContent(storePath), before);
        }
    }
}

// Keys below HKCU\Bulk\<prefix>0, 1, ... with many values each, as .reg lines.
std::string ManyValues(const std::string& prefix, int keys, int valuesPerKey) {
    std::string text;
    for (int k = 0; k < keys; ++k) {
        text += "\r\n[HKEY_CURRENT_USER\\Bulk\\" + prefix + std::to_string(k) + "]\r\n";
        for (int v = 0; v < valuesPerKey; ++v)
            text += "\"v" + std::to_string(v) + "\"=" +
                    (v % 2 ? "\"text " + std::to_string(k * v) + "\"" : "dword:" + std::to_string(v % 10)) + "\r\n";
    }
    return text;
}

}  // namespace regtool
