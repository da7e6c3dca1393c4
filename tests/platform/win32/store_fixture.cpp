// Registry tests on Windows: private trees under HKEY_CURRENT_USER\Software\QuillonTests,
// put in place of the predefined keys for this process.
#include "tests/platform/win32/store_fixture.h"

#include <cstdlib>
#include <sstream>

namespace regtest {
namespace {

// Gives a test its own registry by creating two keys under a real base key and redirecting the
// predefined keys to them. This pointer names the store in force, and each store remembers the one
// before it, so together they form a stack: stores must go in the reverse order of their making. A
// snapshot walks both trees for write times and values.
FreshStore* g_current = nullptr;

// The real HKEY_CURRENT_USER\Software\QuillonTests, opened before any store takes its place.
HKEY Base() {
    // Kept open for the whole process: once a store is in force, HKEY_CURRENT_USER leads into it,
    // and opening the path again would nest the new store inside the old.
    static HKEY base = [] {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QuillonTests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            std::abort();
        return key;
    }();
    return base;
}

HKEY Make(const WSTRING& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(Base(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
    return key;
}

void Override(FreshStore* store, HKEY user, HKEY machine) {
    // A null handle gives a predefined key back to the system. Failure aborts, since the tests
    // would otherwise write to the wrong keys.
    if (RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) != ERROR_SUCCESS)
        std::abort();
    g_current = store;
}

void WriteTimes(HKEY key, const WSTRING& path, std::ostringstream* out) {
    FILETIME written = {};
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &written);
    *out << Utf8(path) << " written " << written.dwHighDateTime << ':' << written.dwLowDateTime << '\n';
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // Reset each round, because RegEnumKeyExW replaces it with the length of the name found.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        WriteTimes(sub, path + TEXT("\\") + WSTRING(name, length), out);
        RegCloseKey(sub);
    }
}

}  // namespace

FreshStore::FreshStore(const std::string& tag) : outer_(g_current) {
    static int serial = 0;
    // The process id keeps parallel runs apart and the serial keeps stores within one run apart:
    // tag "a" in process 1234 gives "a-1234-1", then "a-1234-2".
    std::string name = tag + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    name_.assign(name.begin(), name.end());
    user_ = Make(name_ + TEXT("\\user"));
    machine_ = Make(name_ + TEXT("\\machine"));
    Override(this, user_, machine_);
}

FreshStore::~FreshStore() {
    if (outer_ != nullptr)
        Override(outer_, outer_->user_, outer_->machine_);
    else
        Override(nullptr, nullptr, nullptr);  // the system's own keys again
    RegCloseKey(user_);
    RegCloseKey(machine_);
    // Runs after the redirection is undone and both handles are closed; the name's key goes with
    // its user and machine subtrees.
    RegDeleteTreeW(Base(), name_.c_str());
}

std::string FreshStore::Snapshot() const {
    std::ostringstream out;
    for (HKEY key : {user_, machine_}) {
        WriteTimes(key, TEXT(""), &out);
        for (const KeyDump& dump : DumpTree(key, TEXT(""))) PrintTo(dump, &out);
    }
    return out.str();
}

}  // namespace regtest
