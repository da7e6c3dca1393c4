// Quillon Windows backend: the kernel debug output, on stderr and the debugger's output.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/backend.h"

namespace qw {

std::string Utf8(const WCHAR* text, size_t length) {
    if (length == 0) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

namespace {

std::mutex& DebugLock() {
    static std::mutex* lock = new std::mutex;  // never destroyed: used at exit
    return *lock;
}
std::wstring* g_last = new std::wstring;
unsigned long g_repeats = 0;

bool TraceAll() {
    const char* v = std::getenv("QUILLON_TRACE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

void Emit(const std::wstring& text) {
    std::string bytes = Utf8(text.data(), text.size());
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
        WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    OutputDebugStringW(text.c_str());
}

void FlushRepeats() {
    if (g_repeats == 0) return;
    Emit(L"(the lines above repeated " + std::to_wstring(g_repeats) + L" times)\r\n");
    g_repeats = 0;
}

const int kAtExit = std::atexit([] {
    std::lock_guard<std::mutex> g(DebugLock());
    FlushRepeats();
});

}  // namespace
}  // namespace qw

// Differs from CE: a text the same as the one before it is counted, not written again.
void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    (void)qw::kAtExit;
    WCHAR line[2048];
    va_list ap;
    va_start(ap, lpszFmt);
    QuillonVswprintf(line, 2048, lpszFmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> g(qw::DebugLock());
    std::wstring text = line;
    if (!qw::TraceAll() && text == *qw::g_last) {
        ++qw::g_repeats;
        return;
    }
    qw::FlushRepeats();
    *qw::g_last = text;
    qw::Emit(text);
}
