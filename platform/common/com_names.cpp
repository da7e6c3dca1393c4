// Quillon platform, both backends: serial port names and the failed open's line.
#include "platform/common/com_names.h"

#include <algorithm>
#include <string>
#include <utility>

namespace qp {
namespace {

bool IsLetter(WCHAR c, char upper) { return c == static_cast<WCHAR>(upper) || c == static_cast<WCHAR>(upper + 0x20); }

thread_local WSTRING t_openFailure;

}  // namespace

const WCHAR kPortInUse[] = TEXT("in use by another program");

int ComPortNumber(LPCWSTR name, int highest) {
    if (name == nullptr || !IsLetter(name[0], 'C') || !IsLetter(name[1], 'O') || !IsLetter(name[2], 'M')) return 0;
    LPCWSTR p = name + 3;
    if (*p < TEXT('1') || *p > TEXT('9')) return 0;  // no digit, or a leading zero
    int n = 0;
    for (; *p >= TEXT('0') && *p <= TEXT('9'); ++p) {
        n = n * 10 + (*p - TEXT('0'));
        if (n > highest) return 0;
    }
    if (*p == TEXT(':')) ++p;
    return *p == 0 ? n : 0;
}

WSTRING ComPortMapValue(int n) {
    WSTRING value = TEXT("COM");
    for (char c : std::to_string(n)) value += static_cast<WCHAR>(c);
    return value + TEXT(":");
}

WSTRING DeviceOpenFailure(LPCWSTR given, const WSTRING& device, LPCWSTR why) {
    WSTRING line = TEXT("Device ") + device;
    if (device != given) line += TEXT(" (") + WSTRING(given) + TEXT(")");
    return line + TEXT(": ") + why;
}

void ClearCommOpenFailure() { t_openFailure.clear(); }

void NoteCommOpenFailure(WSTRING line) { t_openFailure = std::move(line); }

}  // namespace qp

DWORD GetCommOpenFailureDetail(LPWSTR buffer, DWORD chars) {
    WSTRING text;
    text.swap(qp::t_openFailure);
    if (text.empty() || buffer == nullptr || chars == 0) return 0;
    size_t n = std::min<size_t>(text.size(), chars - 1);
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;  // never half a character
    text.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}
