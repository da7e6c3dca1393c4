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
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/x_client.h"
#include "keys/typist.h"
#include "platform/linux/keys/keyout.h"
#include "tests/support/xvfb.h"

namespace {

// A barcode's bytes: capitals (Shift), digits, a dash and the line end.
const char kScan[] = "QUILLON-4006381333931\r";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "xtest") != 0 && std::strcmp(argv[1], "log") != 0)) {
        std::fprintf(stderr, "usage: keyout_cost xtest|log BYTES\n");
        return 2;
    }
    const bool xtest = std::strcmp(argv[1], "xtest") == 0;
    const long bytes = std::atol(argv[2]);
    qbench::XClient client;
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
