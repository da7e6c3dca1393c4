// The virtual scanner tool, driven through the program's own serial port calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <vector>

#include "tests/platform/linux/serial/serial_fixture.h"
#include "tests/support/test_env.h"

namespace {

// One run of quillon-scanner with its standard input and output on pipes; standard error on
// a pipe too when asked, else shared with the test.
class Scanner {
public:
    // Runs the tool as a child process with its standard streams on pipes. O_CLOEXEC matters: dup2
    // gives copies without that flag, so after execv the tool holds just its standard streams.
    // Were the tool to inherit the write end of its own stdin, it would never see that input end.
    // The whole input is written before the constructor returns, so keep it small enough for a
    // pipe's buffer.
    explicit Scanner(std::vector<std::string> args, const std::string& input = "", bool captureErrors = false) {
        int in[2], out[2], err[2] = {-1, -1};
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        if (captureErrors) {
            EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            // Without capture err[1] is still -1, and the child keeps the standard error it shares
            // with the test.
            if (err[1] >= 0) dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(QUILLON_SCANNER));
            // execv wants writable char pointers. They point into args, the constructor's own
            // copy, which must stay unchanged until execv has run.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QUILLON_SCANNER, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers
            // copied from the test process; ExitStatus then gives 127.
            _exit(127);
        }
        // The parent must drop its copies of the child's ends. A read on out or err meets the end
        // only when the last write end is closed, and Errors relies on that.
        close(in[0]);
        close(out[1]);
        if (err[1] >= 0) close(err[1]);
        err_ = err[0];
        if (!input.empty()) {
            EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
        }
        // Closed even when there is no input, so a tool that reads stdin finds its end instead of
        // waiting.
        close(in[1]);
        out_ = out[0];
        // Lets Output be called while the tool still runs: with nothing to read, read returns -1
        // at once instead of blocking. The standard error pipe stays blocking.
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Scanner() {
        // A negative status_ means that ExitStatus has not reaped the child. It is killed and
        // waited for here, so a failed test leaves neither a running tool nor a zombie.
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        if (err_ >= 0) close(err_);
    }
    // Everything it printed on standard output so far.
    const std::string& Output() {
        // Each call adds what is new to output_ and returns a reference to that same string, so
        // text found by one call is still there in the next.
        char buf[4096];
        ssize_t n;
        while ((n = read(out_, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
        return output_;
    }
    // All it wrote on standard error, once it has ended (captured runs only).
    std::string Errors() {
        std::string all;
        char buf[4096];
        ssize_t n;
        // ExitStatus comes before the first read: once the tool has ended its write end is closed,
        // so the blocking read stops at the end of the data. Later rounds get the stored status.
        while (err_ >= 0 && ExitStatus() >= 0 && (n = read(err_, buf, sizeof buf)) > 0)
            all.append(buf, static_cast<size_t>(n));
        return all;
    }
    // Its exit status once it has ended by itself, or -1 when it did not in time.
    int ExitStatus() {
        qtest::WaitUntil([&] {
            int st;
            // waitpid hands over a status once. On later calls it fails, status_ keeps its value
            // and the wait ends at once. Death by a signal counts as 128, so it can't pass for a
            // normal exit with 0.
            if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
            return status_ >= 0;
        });
        return status_;
    }
    void Signal(int sig) { kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
    std::string output_;
};

// readlink reads the link itself, so a dangling link still gives its target here while LinkUp says
// false. An empty result means that no link could be read. readlink adds no terminating zero,
// hence the string built from the length n.
std::string LinkTarget(const std::string& link) {
    char buf[PATH_MAX];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

bool LinkUp(const std::string& link) {
    struct stat st;
    return stat(link.c_str(), &st) == 0;  // the link and the device it points at
}

// The tool makes the link in its own time, so opening waits for it. Immediate reads are set
// because ReadAvailable polls and counts on them. The caller closes the handle.
HANDLE OpenLink(const std::string& link) {
    EXPECT_TRUE(qtest::WaitUntil([&] { return LinkUp(link); }));
    HANDLE h = serialtest::OpenPort(link);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(serialtest::SetImmediateReads(h));
    return h;
}

// Nine bytes: five letters and two CR LF pairs, the same count as in the "recv 9" line the
// greeting test looks for.
void Greet(HANDLE h) {
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "hello\r\n\r\n", 9, &n, nullptr));
    EXPECT_EQ(n, 9u);
}

TEST(Scanner, WaitsForTheGreetingThenSendsItsLines) {
    std::string link = qtest::ScratchPath("scanner-greet");
    Scanner scanner({"--wait-greeting", "--greeting-timeout", "60", "--eol", "crlf", link, "4711", "ABC"});
    HANDLE h = OpenLink(link);
    Greet(h);
    EXPECT_EQ(serialtest::ReadAvailable(h, 11), "4711\r\nABC\r\n");
    EXPECT_EQ(scanner.ExitStatus(), 0);
    const std::string& out = scanner.Output();
    size_t recv = out.find("recv 9: 68 65 6c 6c 6f 0d 0a 0d 0a  \"hello\\r\\n\\r\\n\"\n");
    size_t sent = out.find("sent 6: 34 37 31 31 0d 0a  \"4711\\r\\n\"\n");
    EXPECT_NE(recv, std::string::npos) << out;
    EXPECT_NE(sent, std::string::npos) << out;
    EXPECT_LT(recv, sent) << "sent before the greeting came";
    EXPECT_FALSE(LinkUp(link));
    EXPECT_EQ(LinkTarget(link), "");  // the link is gone, not left dangling
    CloseHandle(h);
}

TEST(Scanner, SendsLinesFromEverySourceWithTheLineEndingAsked) {
    std::string file = qtest::ScratchPath("codes.txt");
    std::ofstream(file) << "f1\r\nf2\n";
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string input;
        std::string expected;
    } kRuns[] = {
        {"arguments", {"--eol", "cr"}, "", "a1\ra2\r"},
        {"arguments, no --eol: LF", {}, "", "a1\na2\n"},
        {"arguments, CR LF", {"-e", "crlf"}, "", "a1\r\na2\r\n"},
        {"file", {"--file", file, "--eol", "none"}, "", "f1f2"},
        {"stdin, one character at a time", {"--eol", "lf", "--delay", "2"}, "x1\r\ny2\nlast", "x1\ny2\nlast\n"},
        {"stdin through --file -", {"-f", "-", "--eol=crlf"}, "s\n", "s\r\n"},
    };
    int run = 0;
    for (const auto& r : kRuns) {
        std::string link = qtest::ScratchPath("scanner-src" + std::to_string(run++));
        std::vector<std::string> args = r.options;
        args.push_back(link);
        if (std::string(r.what).rfind("arguments", 0) == 0) {
            args.push_back("a1");
            args.push_back("a2");
        }
        Scanner scanner(args, r.input);
        HANDLE h = OpenLink(link);
        EXPECT_EQ(serialtest::ReadAvailable(h, r.expected.size()), r.expected) << r.what;
        EXPECT_EQ(scanner.ExitStatus(), 0) << r.what;
        CloseHandle(h);
    }
}

TEST(Scanner, HangupUnplugsAndPlugsANewLineInAtTheLink) {
    std::string link = qtest::ScratchPath("scanner-hangup");
    Scanner scanner({"--hangup", "--down", "100", link, "42"});
    HANDLE h = OpenLink(link);
    EXPECT_EQ(serialtest::ReadAvailable(h, 3), "42\n");
    // The unplugged line fails the read, every time, as a pulled cable does.
    char b;
    DWORD n = 0;
    EXPECT_TRUE(qtest::WaitUntil([&] { return !ReadFile(h, &b, 1, &n, nullptr); }));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_FALSE(ReadFile(h, &b, 1, &n, nullptr));
    CloseHandle(h);
    // Plugged in again at the same link: a new open gets the lines anew.
    h = OpenLink(link);
    EXPECT_EQ(serialtest::ReadAvailable(h, 3), "42\n");
    EXPECT_EQ(scanner.ExitStatus(), 0);
    CloseHandle(h);
}

TEST(Scanner, StaysAndShowsWhatArrivesUntilTerminated) {
    std::string link = qtest::ScratchPath("scanner-stay");
    // Neither lines nor stdin input are given, so the only traffic is what the test writes.
    Scanner scanner({"--stay", link});
    HANDLE h = OpenLink(link);
    DWORD n = 0;
    // The O is no hex digit, so the escape \x02 ends before it and the text is four bytes long.
    EXPECT_TRUE(WriteFile(h, "\x02OK\x03", 4, &n, nullptr));
    // The tool is still running, so its log is polled until the entry is complete.
    EXPECT_TRUE(qtest::WaitUntil([&] {
        return scanner.Output().find("recv 4: 02 4f 4b 03  \"\\x02OK\\x03\"\n") != std::string::npos;
    })) << scanner.Output();
    scanner.Signal(SIGTERM);
    // Zero shows that the tool handled SIGTERM and ended by itself; killed by the signal it would
    // give 128.
    EXPECT_EQ(scanner.ExitStatus(), 0);
    EXPECT_EQ(LinkTarget(link), "");
    CloseHandle(h);
}

TEST(Scanner, HelpAndBadUsage) {
    {
        Scanner help({"--help"});
        EXPECT_EQ(help.ExitStatus(), 0);
        for (const char* option : {"--eol", "--delay", "--file", "--wait-greeting", "--hangup", "--stay"})
            EXPECT_NE(help.Output().find(option), std::string::npos) << option;
    }
    // No arguments at all, an unknown line ending, a negative delay and an unknown option must all
    // end with status 2.
    const std::vector<std::string> kBad[] = {{}, {"--eol", "crlfx", "x"}, {"--delay", "-1", "x"},
                                             {"--bogus", "x"}};
    for (const auto& args : kBad) {
        Scanner bad(args);
        EXPECT_EQ(bad.ExitStatus(), 2) << (args.empty() ? "" : args[0]);
    }
    // A bad value names its option, in the long form also when given in the short one.
    struct BadValue {
        std::vector<std::string> args;
        std::string message;
    } badValues[] = {
        {{"--delay", "abc", "x"}, "--delay: abc (a whole number of milliseconds, 0 to 86400000)"},
        {{"-d", "abc", "x"}, "--delay: abc (a whole number of milliseconds, 0 to 86400000)"},
        {{"--eol=crlfx", "x"}, "--eol: crlfx (crlf, lf, cr or none)"},
        {{"-t", "-1", "x"}, "--greeting-timeout: -1 (a whole number of seconds, 0 to 86400)"},
        {{"--drain-timeout", "1.5", "x"}, "--drain-timeout: 1.5 (a whole number of seconds, 0 to 86400)"},
        {{"--down", "", "x"}, "--down:  (a whole number of milliseconds, 0 to 86400000)"},
    };
    // The full text is compared, so the spacing counts: the empty --down value leaves two spaces
    // after the colon.
    for (const BadValue& c : badValues) {
        Scanner bad(c.args, "", true);
        EXPECT_EQ(bad.ExitStatus(), 2) << c.args[0];
        EXPECT_EQ(bad.Errors(), "quillon-scanner: bad value for " + c.message + "\nTry 'quillon-scanner --help'.\n");
    }
    // A greeting that never comes ends the wait with its own status.
    std::string link = qtest::ScratchPath("scanner-nogreeting");
    // Nobody opens the link, so the one second runs out. Status 3 tells this apart from bad usage,
    // which gives 2.
    Scanner waiting({"--wait-greeting", "--greeting-timeout", "1", link, "1"});
    EXPECT_EQ(waiting.ExitStatus(), 3);
}

}  // namespace
