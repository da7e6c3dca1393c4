// Quillon Windows backend: quillon-reg, the system's reg command on the store the program
// uses. The program keeps what it names under HKEY_LOCAL_MACHINE in HKEY_CURRENT_USER, so
// key paths of HKEY_LOCAL_MACHINE given here (and in files to import) are the user's too;
// everything else is reg's own: subcommands, options, output and exit status.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/backend.h"

namespace {

const wchar_t* const kMachinePrefixes[] = {L"HKLM\\", L"HKEY_LOCAL_MACHINE\\"};

// The same path under HKEY_CURRENT_USER; other text unchanged.
std::wstring UserPath(const std::wstring& arg) {
    for (const wchar_t* prefix : kMachinePrefixes) {
        size_t n = wcslen(prefix);
        if (arg.size() >= n && _wcsnicmp(arg.c_str(), prefix, n) == 0) return L"HKEY_CURRENT_USER\\" + arg.substr(n);
        if (arg.size() == n - 1 && _wcsicmp(arg.c_str(), std::wstring(prefix, n - 1).c_str()) == 0)
            return L"HKEY_CURRENT_USER";
    }
    return arg;
}

// Key lines of a .reg file ("[HKEY_LOCAL_MACHINE\...]", "[-HKEY_LOCAL_MACHINE\...]").
std::wstring UserKeyLines(std::wstring text) {
    for (const wchar_t* from : {L"[HKEY_LOCAL_MACHINE\\", L"[-HKEY_LOCAL_MACHINE\\"}) {
        std::wstring to = from[1] == L'-' ? L"[-HKEY_CURRENT_USER\\" : L"[HKEY_CURRENT_USER\\";
        size_t n = wcslen(from);
        for (size_t at = 0; (at = text.find(L'[', at)) != std::wstring::npos;) {
            if (_wcsnicmp(text.c_str() + at, from, n) == 0) {
                text.replace(at, n, to);
                at += to.size();
            } else {
                ++at;
            }
        }
    }
    return text;
}

// A copy of the file to import with the key lines moved to the user's root; reg reads
// UTF-16 with its byte-order mark, which the copy always has.
bool RewriteImport(const std::wstring& path, std::wstring* copy) {
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (in == nullptr) return false;
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    fclose(in);
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
        text.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), &text[0], n);
    }
    text = UserKeyLines(text);
    wchar_t folder[MAX_PATH], name[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"qrg", 0, name)) return false;
    FILE* out = _wfopen(name, L"wb");
    if (out == nullptr) return false;
    bool ok = fwrite("\xFF\xFE", 1, 2, out) == 2 && fwrite(text.data(), 2, text.size(), out) == text.size();
    if (fclose(out) != 0 || !ok) return false;
    *copy = name;
    return true;
}

std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    std::wstring importCopy;
    if (args.size() >= 2 && _wcsicmp(args[0].c_str(), L"import") == 0) {
        if (!RewriteImport(args[1], &importCopy)) {
            fwprintf(stderr, L"ERROR: cannot read %ls\n", args[1].c_str());
            return 1;
        }
        args[1] = importCopy;
    } else if (args.size() >= 2) {
        args[1] = UserPath(args[1]);
    }
    std::wstring command = L"reg.exe";
    for (const std::wstring& a : args) command += L" " + Quoted(a);

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        fwprintf(stderr, L"ERROR: reg.exe cannot be started (error %lu)\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!importCopy.empty()) DeleteFileW(importCopy.c_str());
    return static_cast<int>(code);
}
