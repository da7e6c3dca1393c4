// quillon_test_console_text TTY READY_FILE TIMEOUT_S
//
// Records what a text console receives from the keyboard: opens TTY (a virtual terminal,
// such as /dev/tty1, the one in front at boot), puts it in raw mode (no echo, no line
// editing, CR kept as CR), drops what is queued, creates READY_FILE and writes every byte
// the console's keyboard gives it to standard output, as it comes. The kernel turns the keys
// into text with the console's own keymap (loadkeys): what a user of the console sees.
// It ends with status 0 at a CR (Return) that came after some other byte: the end of a typed
// line (CRs on their own, lines typed before, do not end it). Status 1 when TIMEOUT_S seconds
// pass first, or on an error; status 2 on bad usage.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quillon_test_console_text TTY READY_FILE TIMEOUT_S\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(std::atoi(argv[3]));

    int fd = open(argv[1], O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios raw{};
    if (fd < 0 || tcgetattr(fd, &raw) != 0) {
        std::fprintf(stderr, "quillon_test_console_text: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    cfmakeraw(&raw);
    if (tcsetattr(fd, TCSANOW, &raw) != 0 || tcflush(fd, TCIFLUSH) != 0) {
        std::fprintf(stderr, "quillon_test_console_text: cannot set %s raw: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    FILE* ready = std::fopen(argv[2], "w");
    if (ready == nullptr || std::fprintf(ready, "%s\n", argv[1]) < 0 || std::fclose(ready) != 0) {
        std::fprintf(stderr, "quillon_test_console_text: cannot write %s\n", argv[2]);
        return 1;
    }

    bool sawOther = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        unsigned char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
            std::fprintf(stderr, "quillon_test_console_text: %s: read failed\n", argv[1]);
            return 1;
        }
        std::fwrite(buffer, 1, static_cast<size_t>(got), stdout);
        std::fflush(stdout);
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\r') sawOther = true;
            else if (sawOther) return 0;
        }
    }
    std::fprintf(stderr, "quillon_test_console_text: no end of line on %s in %s s\n", argv[1], argv[3]);
    return 1;
}
