// Quillon platform, both backends: the debug output's repeat filter.
#include "platform/common/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/common/wide_text.h"

namespace qp {
namespace {

class RepeatFilter {
public:
    // Writes the text unless it repeats the one before; the line that ends a run goes out
    // in the same write as the text after it.
    void Write(DebugWriter writer, std::string text, bool everything) {
        std::lock_guard<std::mutex> g(lock_);
        writer_ = writer;
        if (written_ && text == last_ && !everything) {
            ++repeats_;
            return;
        }
        std::string out = RepeatLine();
        out += text;
        last_ = std::move(text);
        written_ = true;
        repeats_ = 0;
        writer(out);
    }

    // Says how often the last text was repeated, if it was; the next text is written
    // whatever it is.
    void Flush() {
        std::lock_guard<std::mutex> g(lock_);
        std::string out = RepeatLine();
        if (!out.empty() && writer_ != nullptr) writer_(out);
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
    DebugWriter writer_ = nullptr;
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

// The text goes out as it stands: no prefix, line ends as the caller wrote them (CR LF).
// The thread's last error stays as it was.
void WriteUtf8(DebugWriter writer, const WCHAR* text) {
    DWORD savedError = GetLastError();
    size_t need = WideToUtf8(nullptr, text, 0);
    if (need != static_cast<size_t>(-1)) {
        std::vector<char> bytes(need + 1);
        size_t n = WideToUtf8(bytes.data(), text, bytes.size());
        Filter().Write(writer, std::string(bytes.data(), n), TraceEnabled());
    }
    SetLastError(savedError);
}

}  // namespace

bool TraceEnabled() {
    const char* v = std::getenv("QUILLON_TRACE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

void FlushDebugOutput() { Filter().Flush(); }

void WriteDebugFormat(DebugWriter writer, LPCWSTR format, va_list args) {
    if (format == nullptr) return;
    std::vector<WCHAR> buf(512);
    for (;;) {
        va_list ap;
        va_copy(ap, args);
        int n = FormatWide(buf.data(), buf.size(), format, ap);
        va_end(ap);
        if (n >= 0 || buf.size() >= 65536) break;
        buf.resize(buf.size() * 4);
    }
    WriteUtf8(writer, buf.data());
}

void WriteDebugText(DebugWriter writer, LPCWSTR text) {
    if (text != nullptr) WriteUtf8(writer, text);
}

}  // namespace qp
