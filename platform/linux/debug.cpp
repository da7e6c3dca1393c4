// Quillon Linux backend: the kernel debug output, which is stderr here.
//
// A report that comes again and again (the watchdog's failed open every 3 s while the
// device is unplugged) is written once: a call whose text is the same as the call before
// it writes nothing, and when a different text comes (or the process exits) one line says
// how many times the text before was repeated. A report is one call, whatever its lines;
// anything else written in between (another report, a trace line) ends the run, so the
// count is always that of the text right above it. With the trace on (QUILLON_TRACE=1)
// everything is written as it comes: whoever traces wants every line.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/debug.h"
#include "platform/wince/crt.h"
#include "platform/wince/kernel.h"

namespace {

void WriteAll(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

class RepeatFilter {
public:
    // Writes the text unless it repeats the one before; the line that ends a run goes out
    // in the same write as the text after it.
    void Write(std::string text, bool everything) {
        std::lock_guard<std::mutex> g(lock_);
        if (written_ && text == last_ && !everything) {
            ++repeats_;
            return;
        }
        std::string out = RepeatLine();
        out += text;
        last_ = std::move(text);
        written_ = true;
        repeats_ = 0;
        WriteAll(out.data(), out.size());
    }

    // Says how often the last text was repeated, if it was; the next text is written
    // whatever it is.
    void Flush() {
        std::lock_guard<std::mutex> g(lock_);
        std::string out = RepeatLine();
        WriteAll(out.data(), out.size());
        written_ = false;
        repeats_ = 0;
    }

private:
    std::string RepeatLine() const {
        if (repeats_ == 0) return "";
        size_t lines = 0;
        for (char c : last_) lines += c == '\n';
        char line[80];
        std::snprintf(line, sizeof line, "(the %s above repeated %lu time%s)\r\n",
                      lines > 1 ? "lines" : "line", repeats_, repeats_ == 1 ? "" : "s");
        return line;
    }

    std::mutex lock_;
    std::string last_;
    bool written_ = false;
    unsigned long repeats_ = 0;
};

void FlushAtExit();

// Never destroyed: threads may still write while the process exits.
RepeatFilter& Filter() {
    static RepeatFilter* filter = [] {
        auto* f = new RepeatFilter;
        std::atexit(FlushAtExit);
        return f;
    }();
    return *filter;
}

void FlushAtExit() { Filter().Flush(); }

// One write() per call, so lines from several threads never interleave. The text goes out
// as it stands: no prefix, line ends as the caller wrote them (CR LF), flushed at once.
void WriteDebugText(const WCHAR* text) {
    size_t need = wcstombs(nullptr, text, 0);
    if (need == static_cast<size_t>(-1)) return;
    std::vector<char> bytes(need + 1);
    size_t n = wcstombs(bytes.data(), text, bytes.size());
    Filter().Write(std::string(bytes.data(), n), qp::TraceEnabled());
}

}  // namespace

bool qp::TraceEnabled() {
    const char* v = std::getenv("QUILLON_TRACE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    if (lpszFmt == nullptr) return;
    DWORD savedError = GetLastError();
    std::vector<WCHAR> buf(512);
    for (;;) {
        va_list ap;
        va_start(ap, lpszFmt);
        int n = vswprintf(buf.data(), buf.size(), lpszFmt, ap);
        va_end(ap);
        if (n >= 0 || buf.size() >= 65536) break;
        buf.resize(buf.size() * 4);
    }
    WriteDebugText(buf.data());
    SetLastError(savedError);
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
    if (lpOutputString) WriteDebugText(lpOutputString);
}
