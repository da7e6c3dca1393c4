// Quillon Qt backend: the program's own command-line options.
#include "platform/qt/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

// Answers the informational options and turns away unknown ones before the program starts its real
// work. Both functions return an exit status when the run should end, and -1 when it may go on.
// RejectUnknownOptions has no list of valid options, so it would refuse --help too;
// HandleInfoOptions has to run first.
const char kUsage[] = "Usage: quillon [--help | --version]\n";

const char kHelp[] =
    "Types what a serial device (a barcode scanner, a scale, a caliper) sends into the\n"
    "application that has the keyboard focus, as if it were keyed in. Runs in the\n"
    "notification area; a tap on its icon shows the main window (File, Options sets the\n"
    "port). One copy runs per user: a second start shows the first one's window.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The settings live in the registry store (see quillon-reg --help). Environment:\n"
    "  QUILLON_REGISTRY           the store file\n"
    "  QUILLON_KEYS               key output: uinput, xtest or log (default: the first that works)\n"
    "  QUILLON_TRACE=1            the bridge's progress lines on stderr\n"
    "  QT_QPA_PLATFORM=offscreen  no window or icon; the bridge works all the same\n"
    "\n"
    "Exit status: 0 ended, or handed over to a copy already running; 1 could not start;\n"
    "2 bad usage. See quillon(1).\n";

}  // namespace

namespace qp {

int HandleInfoOptions(int argc, char** argv) {
    // The first match wins, so "--version --help" prints only the version; other arguments are
    // skipped, and "--foo --help" still shows the help.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quillon %s\n", QUILLON_VERSION);
            return 0;
        }
    }
    return -1;
}

int RejectUnknownOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // A lone "-", an empty argument and words without a dash pass. The second character is
        // read only after a dash, so never beyond the terminator.
        if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "quillon: unknown option '%s'\n", argv[i]);
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    return -1;
}

}  // namespace qp
