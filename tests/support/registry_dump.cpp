// Registry tests on either backend: dumps through the registry calls.
#include "tests/support/registry_dump.h"

#include <cstdlib>
#include <iomanip>

#include "platform/wince/tools.h"

namespace regtest {

std::string Utf8(const WSTRING& text) {
    // With a null buffer wcstombs only counts the bytes, in the encoding of the current locale; -1
    // means some character has no form there.
    size_t n = wcstombs(nullptr, text.c_str(), 0);
    if (n == static_cast<size_t>(-1)) return "<not convertible>";
    // One extra byte leaves room for the terminator that the second call writes; the resize then
    // drops it.
    std::string out(n + 1, '\0');
    wcstombs(&out[0], text.c_str(), n + 1);
    out.resize(n);
    return out;
}

void PrintTo(const Value& v, std::ostream* os) {
    *os << '"' << Utf8(v.name) << "\" type " << v.type << " data";
    // setw holds for one output only, so it is repeated for each byte; the int cast prints a
    // number, not a character. Byte 0x0A appears as " 0a".
    for (unsigned char c : v.data) *os << ' ' << std::hex << std::setw(2) << std::setfill('0') << int(c);
    *os << std::dec;
}

void PrintTo(const KeyDump& k, std::ostream* os) {
    *os << '[' << Utf8(k.path) << "]";
    for (const Value& v : k.values) {
        *os << "\n  ";
        PrintTo(v, os);
    }
}

namespace {
void DumpInto(HKEY key, const WSTRING& path, std::vector<KeyDump>* out) {
    KeyDump dump{path, {}};
    for (DWORD i = 0;; ++i) {
        WCHAR name[16384];
        DWORD nameLength = 16384, type = 0, size = 0;
        // The first call passes no data buffer and only learns the size; the second fetches the
        // data into a string of that size.
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::string data(size, '\0');
        // The length is both input and output: the first call left the name's length in it, so the
        // full capacity must be restored before the buffer is used again.
        nameLength = 16384;
        RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                      reinterpret_cast<BYTE*>(&data[0]), &size);
        dump.values.push_back({WSTRING(name, nameLength), type, data});
    }
    // The key goes in before its sub-keys, so a parent always precedes its children in the dump.
    out->push_back(dump);
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        // A sub-key that cannot be opened is left out with everything below it, and the
        // enumeration goes on.
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        WSTRING child(name, nameLength);
        // An empty path adds no leading backslash: from "" the child A gives "A", and its child B
        // gives "A\B".
        DumpInto(sub, path.empty() ? child : path + TEXT("\\") + child, out);
        RegCloseKey(sub);
    }
}
}  // namespace

std::vector<KeyDump> DumpTree(HKEY root, const WSTRING& path) {
    std::vector<KeyDump> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    DumpInto(key, path, &out);
    RegCloseKey(key);
    return out;
}

}  // namespace regtest
