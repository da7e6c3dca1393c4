// What typing a byte costs the process, per key sink: types a scan's worth of bytes through
// the sink (XTest into a real X client on a private Xvfb, or the log into /dev/null) and,
// when run under callgrind, zeroes the counters before the typing and dumps them after it,
// so that the dump holds the typing alone. bench/keyout_cost.sh runs it under callgrind and
// divides the figures by the number of bytes.
//
//   keyout_cost xtest|log BYTES
//
// Exits 0 once the X client has received every key press typed (xtest), 1 otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keys/typist.h"
#include "platform/posix/keyout.h"
#include "tests/support/xvfb.h"

namespace {

// A barcode's bytes: capitals (Shift), digits, a dash and the line end.
const char kScan[] = "QUILLON-4006381333931\r";

class XClient {
public:
    bool Start(const char* path) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        return Line() == "ready";
    }
    ~XClient() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Reads `count` press lines within the limit.
    bool Presses(size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (Line().rfind("press ", 0) != 0) return false;
        return true;
    }

private:
    // One line, or "" when none came within 30 s.
    std::string Line() {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string line;
        char c;
        while (std::chrono::steady_clock::now() < limit) {
            ssize_t n = read(out_, &c, 1);
            if (n <= 0) return "";
            if (c == '\n') return line;
            line += c;
        }
        return "";
    }

    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "xtest") != 0 && std::strcmp(argv[1], "log") != 0)) {
        std::fprintf(stderr, "usage: keyout_cost xtest|log BYTES\n");
        return 2;
    }
    const bool xtest = std::strcmp(argv[1], "xtest") == 0;
    const long bytes = std::atol(argv[2]);
    XClient client;
    if (xtest) {
        if (qtest::StartPrivateXvfb().empty()) return 1;
        if (!client.Start(QUILLON_TEST_XCLIENT)) {
            std::fprintf(stderr, "keyout_cost: the X client did not come up\n");
            return 1;
        }
        qp::InstallKeySink(qp::MakeXTestKeySink(qtest::StartPrivateXvfb()));
    } else {
        qp::InstallKeySink(qp::MakeLogKeySink(open("/dev/null", O_WRONLY | O_CLOEXEC)));
    }
    // One scan first: the connection, the keymap and whatever a sink sets up on its first
    // key are not the cost of a byte.
    TypeString(kScan);
    if (xtest && !client.Presses(sizeof kScan - 1)) {
        std::fprintf(stderr, "keyout_cost: the warm-up scan did not arrive\n");
        return 1;
    }
    CALLGRIND_ZERO_STATS;
    for (long i = 0; i < bytes; ++i) TypeByte(static_cast<BYTE>(kScan[i % (sizeof kScan - 1)]));
    CALLGRIND_DUMP_STATS_AT("typing");
    if (xtest && !client.Presses(static_cast<size_t>(bytes))) {
        std::fprintf(stderr, "keyout_cost: not every byte arrived\n");
        return 1;
    }
    qp::InstallKeySink(nullptr);
    return 0;
}
