// quillon-scanner: a virtual serial device (a barcode scanner) on a pty, for trying Quillon
// without hardware and for its demo, benchmarks and end-to-end tests.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/scanner/dump.h"
#include "tools/scanner/line.h"
#include "tools/scanner/monitor.h"

namespace {

const char kHelp[] =
    "Usage: quillon-scanner [OPTION]... LINK [LINE]...\n"
    "Plays a serial device, such as a barcode scanner, on a pseudo terminal, so that Quillon\n"
    "can be tried without hardware. The device appears at LINK, a symbolic link made (or\n"
    "replaced) there and removed at exit: give LINK to Quillon as its port, or map a COM\n"
    "port to it.\n"
    "\n"
    "Everything the program sends to the device is printed on standard output, one line per\n"
    "chunk, in hex and as text:\n"
    "  recv 9: 68 65 6c 6c 6f 0d 0a 0d 0a  \"hello\\r\\n\\r\\n\"\n"
    "and every line sent to the program is printed the same way, as \"sent\".\n"
    "\n"
    "The lines to send are the LINE arguments; without any, the lines of --file; without\n"
    "that, the lines read from standard input, each sent as soon as it is read. Each goes\n"
    "out with the line ending of --eol. After sending, the tool waits until the program has\n"
    "read everything, then exits (or stays, with --stay).\n"
    "\n"
    "Options:\n"
    "  -e, --eol=END             line ending: lf (the default, what a scanner set up for\n"
    "                            Quillon sends), crlf, cr or none\n"
    "  -d, --delay=MS            pause MS milliseconds after every character (default 0)\n"
    "  -f, --file=PATH           send the lines of PATH (\"-\": standard input)\n"
    "  -g, --wait-greeting       wait for the program's greeting (\"hello\" CR LF CR LF),\n"
    "                            which it sends at every open of the port, before sending\n"
    "  -t, --greeting-timeout=S  give up waiting for the greeting after S seconds\n"
    "                            (default: wait as long as it takes)\n"
    "  -H, --hangup              after sending, unplug the device: hang up the line, wait\n"
    "                            --down, plug a new line in at LINK and do it all again\n"
    "                            (wait for the greeting if asked, send the same lines)\n"
    "      --down=MS             how long the device stays unplugged (default 1000)\n"
    "      --drain-timeout=S     wait at most S seconds (default 30) for the program to\n"
    "                            read what was sent, before hanging up or exiting\n"
    "  -s, --stay                stay after sending, printing what arrives, until\n"
    "                            interrupted (Ctrl+C)\n"
    "  -h, --help                show this help\n"
    "      --version             show the version\n"
    "\n"
    "Exit status: 0 done; 1 the line could not be set up; 2 bad usage; 3 no greeting in\n"
    "time; 4 the program did not read everything in time.\n"
    "\n"
    "Examples:\n"
    "  quillon-scanner /tmp/scanner 4006381333931 9780201633610\n"
    "  quillon-scanner --wait-greeting --delay 20 /tmp/scanner < codes.txt\n"
    "  quillon-scanner --stay /tmp/scanner          (then type codes, one a line)\n"
    "  quillon-scanner --eol crlf /tmp/scanner 4711 (a scanner left at CR LF)\n";

struct Options {
    std::string link;
    std::vector<std::string> lines;
    bool linesGiven = false;
    std::string file;
    std::string eol = "\n";
    int delayMs = 0;
    bool waitGreeting = false;
    int greetingTimeoutMs = -1;
    bool hangup = false;
    int downMs = 1000;
    int drainTimeoutMs = 30000;
    bool stay = false;
};

int g_signalPipe[2] = {-1, -1};

// Only write is called, which POSIX allows inside a signal handler. If the pipe is full the byte
// is lost, which does no harm, since one waiting byte is enough.
void OnSignal(int) {
    char c = 1;
    ssize_t n = write(g_signalPipe[1], &c, 1);
    (void)n;
}

bool Interrupted() {
    struct pollfd p = {g_signalPipe[0], POLLIN, 0};
    // A timeout of 0 only looks, and the byte stays in the pipe for the next caller.
    return poll(&p, 1, 0) > 0;
}

void Status(const std::string& text) {
    // Messages go to standard error, so that standard output can be piped without them.
    std::fprintf(stderr, "quillon-scanner: %s\n", text.c_str());
    std::fflush(stderr);
}

// Waits for fd to have events, up to timeoutMs (-1: no limit). 1 ready, 0 timed out,
// -1 interrupted by a signal.
int WaitFor(int fd, short events, int timeoutMs) {
    for (;;) {
        struct pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {fd, events, 0}};
        // With a negative fd only the signal pipe is watched, which turns the call into a plain
        // sleep that a signal can end.
        int n = poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
        // After one of the handled signals its byte is in the pipe, so the repeated poll returns
        // at once and the next line reports it. For other interruptions the full timeout starts
        // again.
        if (n < 0 && errno == EINTR) continue;
        // The signal pipe comes first: when both are ready, the interruption wins.
        if (n < 0 || fds[0].revents) return -1;
        // A hang-up or error on fd also counts as ready; the caller meets it in its next read or
        // write.
        return n == 0 ? 0 : 1;
    }
}

// True when the time has passed, false when a signal cut it short. Without a time it returns true
// and does not look for signals.
bool Pause(int ms) { return ms <= 0 || WaitFor(-1, 0, ms) == 0; }

bool ParseNumber(const char* text, int scale, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // Dividing the limit instead of multiplying v keeps the product in range: with a scale of
    // 1000, v may be at most 86400, which gives 86400000 and fits an int. Empty text leaves end at
    // text, and "5x" leaves it at the x; both are refused, and *out stays as it was.
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 86400000L / scale) return false;
    *out = static_cast<int>(v * scale);
    return true;
}

// 0 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
    // Starting above the character codes keeps the options without a short form apart from the
    // letters.
    enum { kDown = 1000, kDrain, kVersion };
    static const struct option longOptions[] = {
        {"eol", required_argument, nullptr, 'e'},
        {"delay", required_argument, nullptr, 'd'},
        {"file", required_argument, nullptr, 'f'},
        {"wait-greeting", no_argument, nullptr, 'g'},
        {"greeting-timeout", required_argument, nullptr, 't'},
        {"hangup", no_argument, nullptr, 'H'},
        {"down", required_argument, nullptr, kDown},
        {"drain-timeout", required_argument, nullptr, kDrain},
        {"stay", no_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    // What a bad value of an option should have been, by option.
    auto expected = [](int option) {
        switch (option) {
            case 'e': return "crlf, lf, cr or none";
            case 't':
            case kDrain: return "a whole number of seconds, 0 to 86400";
            default: return "a whole number of milliseconds, 0 to 86400000";
        }
    };
    int c;
    // The leading + ends option parsing at the first other argument, which is LINK. A LINE such as
    // "-5" is therefore sent and not taken for an option.
    while ((c = getopt_long(argc, argv, "+e:d:f:gt:Hsh", longOptions, nullptr)) != -1) {
        bool ok = true;
        switch (c) {
            case 'e':
                if (!std::strcmp(optarg, "crlf")) o->eol = "\r\n";
                else if (!std::strcmp(optarg, "lf")) o->eol = "\n";
                else if (!std::strcmp(optarg, "cr")) o->eol = "\r";
                else if (!std::strcmp(optarg, "none")) o->eol = "";
                else ok = false;
                break;
            case 'd': ok = ParseNumber(optarg, 1, &o->delayMs); break;
            case 'f': o->file = optarg; break;
            case 'g': o->waitGreeting = true; break;
            case 't': ok = ParseNumber(optarg, 1000, &o->greetingTimeoutMs); break;
            case 'H': o->hangup = true; break;
            case kDown: ok = ParseNumber(optarg, 1, &o->downMs); break;
            case kDrain: ok = ParseNumber(optarg, 1000, &o->drainTimeoutMs); break;
            case 's': o->stay = true; break;
            // -1 marks output that was asked for: main turns it into exit status 0, while bad
            // usage gives 2.
            case 'h': std::fputs(kHelp, stdout); return -1;
            case kVersion: std::puts("quillon-scanner " QUILLON_VERSION); return -1;
            default: ok = false;
        }
        if (!ok) {
            // For '?' getopt_long has already printed its own message, and there may be no optarg
            // to show.
            if (c != '?') {
                const char* name = "";
                // The long name is looked up by value, so a bad "-d x" is reported as --delay as
                // well.
                for (const struct option* opt = longOptions; opt->name; ++opt)
                    if (opt->val == c) name = opt->name;
                std::fprintf(stderr, "quillon-scanner: bad value for --%s: %s (%s)\n", name, optarg, expected(c));
            }
            std::fputs("Try 'quillon-scanner --help'.\n", stderr);
            return 2;
        }
    }
    if (optind >= argc) {
        std::fputs("quillon-scanner: no LINK given\nTry 'quillon-scanner --help'.\n", stderr);
        return 2;
    }
    o->link = argv[optind++];
    for (; optind < argc; ++optind) o->lines.push_back(argv[optind]);
    o->linesGiven = !o->lines.empty();
    if (o->linesGiven && !o->file.empty()) {
        std::fputs("quillon-scanner: give LINE arguments or --file, not both\n", stderr);
        return 2;
    }
    return 0;
}

// Splits text into lines at LF, dropping a CR before it; a last line without LF counts.
void SplitLines(const std::string& text, std::vector<std::string>* lines) {
    std::istringstream in(text);
    std::string line;
    // "a\r\nb" gives "a" and "b", and empty text gives no line at all. An empty line in between is
    // kept and goes out as the bare line ending.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
}

// The master does not block, so one write may take only a part, or nothing. The rest is tried
// again once there is room. False stands for a write error as well as for a signal; RunSession
// tells them apart.
bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, data, n);
        if (k > 0) {
            data += k;
            n -= static_cast<size_t>(k);
        } else if (k < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (WaitFor(fd, POLLOUT, -1) < 0) {
            return false;
        }
    }
    return true;
}

// Sends one line with its ending, character by character when a delay is asked for.
bool SendLine(const VirtualLine& line, const Options& o, const std::string& text) {
    std::string bytes = text + o.eol;
    if (o.delayMs == 0) {
        if (!WriteAll(line.Master(), bytes.data(), bytes.size())) return false;
    } else {
        // The pause follows each byte, those of the line ending included: 13 digits with CR LF at
        // 20 ms take 15 * 20 = 300 ms.
        for (char c : bytes)
            if (!WriteAll(line.Master(), &c, 1) || !Pause(o.delayMs)) return false;
    }
    // Reached only when the whole line is out, so a line that was cut off is not shown as sent.
    PrintLine(DescribeChunk("sent", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return true;
}

// Lines from standard input, sent as they come and kept for a second round.
bool SendFromStdin(const VirtualLine& line, const Options& o, std::vector<std::string>* kept) {
    std::string pending;
    for (;;) {
        // Waiting before the read lets a signal end the tool while nobody types.
        int w = WaitFor(STDIN_FILENO, POLLIN, -1);
        if (w < 0) return false;
        char buf[4096];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        size_t lf;
        // One read can bring several lines or a part of one: "12\n34" sends 12 and leaves 34
        // pending until its LF or the end of input arrives.
        while ((lf = pending.find('\n')) != std::string::npos) {
            std::string text = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            kept->push_back(text);
            if (!SendLine(line, o, text)) return false;
        }
    }
    // The last line may come without an LF and still counts, as in SplitLines.
    if (!pending.empty()) {
        kept->push_back(pending);
        if (!SendLine(line, o, pending)) return false;
    }
    return true;
}

// The program has read everything once the slave's input queue stays empty for a while
// (what is written to the master reaches that queue a moment later). 1 drained, 0 not in
// time, -1 interrupted.
int WaitDrained(const VirtualLine& line, int limitMs) {
    int quiet = 0, waited = 0;
    // Three looks in a row, 20 ms apart, must find the queue empty, and a single unread byte
    // starts the count again. When nothing is unread from the start, this takes 60 ms.
    while (quiet < 3) {
        int unread = line.Unread();
        quiet = unread == 0 ? quiet + 1 : 0;
        if (unread < 0) return 1;  // cannot tell: nothing to wait for
        if (waited >= limitMs) return 0;
        if (!Pause(20)) return -1;
        waited += 20;
    }
    return 1;
}

// Apart from kInterrupted these are the exit statuses of the help text. 2 is left out because
// ParseOptions returns it for bad usage; Run turns kInterrupted into 0.
enum Outcome { kDone = 0, kSetupFailed = 1, kNoGreeting = 3, kNotRead = 4, kInterrupted = 5 };

// One plugged-in stretch: greeting, lines, and the wait until they are read.
Outcome RunSession(const VirtualLine& line, const Monitor& monitor, const Options& o, bool first,
                   std::vector<std::string>* lines) {
    if (o.waitGreeting) {
        Status("waiting for the greeting");
        int w = WaitFor(monitor.GreetingFd(), POLLIN, o.greetingTimeoutMs);
        if (w < 0) return kInterrupted;
        if (w == 0) {
            Status("no greeting came in time");
            return kNoGreeting;
        }
    }
    bool sent;
    // Standard input can be read only once, so it is used only in the first session and only when
    // there are no other lines. A second session sends what SendFromStdin kept in lines.
    if (o.linesGiven || !first || !o.file.empty()) {
        sent = true;
        for (const std::string& text : *lines)
            if (!(sent = SendLine(line, o, text))) break;
    } else {
        sent = SendFromStdin(line, o, lines);
    }
    // The senders only say that they failed. The byte of a signal is still in the pipe, so
    // Interrupted can tell a signal from a broken line.
    if (!sent) return Interrupted() ? kInterrupted : kSetupFailed;
    int d = WaitDrained(line, o.drainTimeoutMs);
    if (d < 0) return kInterrupted;
    if (d == 0) {
        Status("the program did not read everything sent in time");
        return kNotRead;
    }
    return kDone;
}

bool PlugIn(VirtualLine* line, Monitor* monitor, const std::string& link) {
    std::string error;
    if (!line->Plug(link, &error)) {
        Status(error);
        return false;
    }
    // Needs the master of the pair just made, so it has to follow Plug, also when a new line is
    // plugged in after a hang-up.
    if (!monitor->Start(line->Master())) {
        Status("cannot start the monitor");
        return false;
    }
    Status("device at " + link + " (" + line->SlavePath() + ")");
    return true;
}

int Run(const Options& o) {
    std::vector<std::string> lines = o.lines;
    if (!o.file.empty() && o.file != "-") {
        // Read before the line is plugged in, so that an unreadable file ends the run without a
        // device ever appearing.
        std::ifstream in(o.file, std::ios::binary);
        if (!in) {
            Status("cannot read " + o.file);
            return kSetupFailed;
        }
        std::ostringstream all;
        all << in.rdbuf();
        SplitLines(all.str(), &lines);
    }
    Options opts = o;
    // RunSession takes a non-empty file to mean that lines is already filled; with "-" left in, it
    // would send nothing.
    if (opts.file == "-") opts.file.clear();  // standard input, as without --file

    VirtualLine line;
    // Declared after line and so destroyed before it, which keeps the order of the early returns
    // the same as below.
    Monitor monitor;
    if (!PlugIn(&line, &monitor, o.link)) return kSetupFailed;
    Outcome outcome = RunSession(line, monitor, opts, true, &lines);
    if (outcome == kDone && o.hangup) {
        // Stopped first, because Unplug closes the descriptor the monitor was given, and its
        // number could then be reused.
        monitor.Stop();
        line.Unplug();
        Status("unplugged");
        if (!Pause(o.downMs)) {
            outcome = kInterrupted;
        } else if (!PlugIn(&line, &monitor, o.link)) {
            outcome = kSetupFailed;
        } else {
            Status("plugged in again");
            outcome = RunSession(line, monitor, opts, false, &lines);
        }
    }
    if (outcome == kDone && o.stay) {
        Status("staying; Ctrl+C ends");
        // Neither a descriptor nor a time limit, so only a signal ends this wait.
        WaitFor(-1, 0, -1);
        outcome = kInterrupted;
    }
    // Failed and interrupted sessions come here too, so the link does not outlive them.
    monitor.Stop();
    line.Unplug();
    // Ending the tool by a signal is a normal way to stop it and counts as success.
    return outcome == kInterrupted ? 0 : outcome;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int rc = ParseOptions(argc, argv, &o);
    if (rc != 0) return rc < 0 ? 0 : rc;
    // The pipe must exist before the handlers are installed, since they write to it. Non-blocking
    // keeps a handler from hanging on a full pipe.
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return kSetupFailed;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    // Interrupted reads and writes resume by themselves; poll returns EINTR all the same, which
    // WaitFor handles.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // If the reader of standard output goes away, writing fails with an error instead of killing
    // the process, and Run still gets to remove the link.
    signal(SIGPIPE, SIG_IGN);
    return Run(o);
}
