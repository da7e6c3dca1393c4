// What typing a byte costs the process, per key sink: types a scan's worth of bytes through
// the sink (XTest into a real X client on a private Xvfb, or the log into /dev/null) and,
// when run under callgrind, zeroes the counters before the typing and dumps them after it,
// so that the dump holds the typing alone. bench/keyout_cost.sh runs it under callgrind and
// divides the figures by the number of bytes.
//
//   keyout_cost xtest|log BYTES
//   keyout_cost xtest BYTES XTRACE_LOG
//
// With XTRACE_LOG the XTest sink talks to the server through xtrace, which writes every
// request, reply and event to that file; the typing lies between a request for the atom
// QUILLON_TYPING_STARTS and one for QUILLON_TYPING_ENDS, made on a connection of their own
// through xtrace too (bench/keyout_cost.sh counts the sink's requests and replies between them).
//
// Exits 0 once the X client has received every key press typed (xtest), 1 otherwise.
#include <fcntl.h>
#include <signal.h>
#include <valgrind/callgrind.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench/x_client.h"
#include "tests/platform/qt/child_process.h"
#include "keys/typist.h"
#include "platform/linux/keys/keyout.h"
#include "tests/support/xvfb.h"

namespace {

// A barcode's bytes: capitals (Shift), digits, a dash and the line end.
const char kScan[] = "QUILLON-4006381333931\r";

// Asks the server, through the display, for the atom of that name: a mark in xtrace's log.
void Mark(const std::string& display, const char* name) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(c))
        std::free(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    xcb_disconnect(c);
}

// xtrace between the display and a new one, ":N" for the display's ":M", N = M + 100.
std::string Traced(const std::string& display, const char* log, std::unique_ptr<qtest::ChildProcess>* xtrace) {
    std::string fake = ":" + std::to_string(std::atoi(display.c_str() + 1) + 100);
    *xtrace = std::make_unique<qtest::ChildProcess>(
        "/usr/bin/xtrace", std::vector<std::string>{"-n", "-k", "-d", display, "-D", fake, "-o", log});
    // Ready once a connection through it goes through (a socket left by an earlier run
    // may be there before it listens).
    for (int i = 0; i < 500; ++i) {
        xcb_connection_t* c = xcb_connect(fake.c_str(), nullptr);
        bool up = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fake;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc != 3 && argc != 4) || (std::strcmp(argv[1], "xtest") != 0 && std::strcmp(argv[1], "log") != 0) ||
        (argc == 4 && std::strcmp(argv[1], "xtest") != 0)) {
        std::fprintf(stderr, "usage: keyout_cost xtest|log BYTES, or keyout_cost xtest BYTES XTRACE_LOG\n");
        return 2;
    }
    const bool xtest = std::strcmp(argv[1], "xtest") == 0;
    const long bytes = std::atol(argv[2]);
    qbench::XClient client;
    std::unique_ptr<qtest::ChildProcess> xtrace;
    std::string sinkDisplay;
    if (xtest) {
        if (qtest::StartPrivateXvfb().empty()) return 1;
        if (!client.Start(QUILLON_TEST_XCLIENT)) {
            std::fprintf(stderr, "keyout_cost: the X client did not come up\n");
            return 1;
        }
        sinkDisplay = argc == 4 ? Traced(qtest::StartPrivateXvfb(), argv[3], &xtrace) : qtest::StartPrivateXvfb();
        qp::InstallKeySink(qp::MakeXTestKeySink(sinkDisplay));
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
    if (xtrace) Mark(sinkDisplay, "QUILLON_TYPING_STARTS");
    CALLGRIND_ZERO_STATS;
    for (long i = 0; i < bytes; ++i) TypeByte(static_cast<BYTE>(kScan[i % (sizeof kScan - 1)]));
    CALLGRIND_DUMP_STATS_AT("typing");
    if (xtrace) Mark(sinkDisplay, "QUILLON_TYPING_ENDS");
    if (xtest && !client.Presses(static_cast<size_t>(bytes))) {
        std::fprintf(stderr, "keyout_cost: not every byte arrived\n");
        return 1;
    }
    qp::InstallKeySink(nullptr);
    if (xtrace) xtrace->Signal(SIGTERM);
    return 0;
}
