// Test support on Windows: the scratch folder and child processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wince.h"
#include "tests/support/test_env.h"

#include <tlhelp32.h>

namespace qtest {

// The folder, made afresh (and on Linux the environment pointed into it).
std::string MakeScratch() {
    char temp[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > MAX_PATH) std::abort();
    for (unsigned attempt = 0;; ++attempt) {
        std::string dir = std::string(temp) + "quillon-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(attempt);
        if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
    }
}

namespace {

}  // namespace

// The child is this program run again on the current test alone, with QUILLON_TEST_CHILD
// set: there RunInChild runs the body and exits with what it returns, through exit() (the
// atexit routines are part of the test). Its standard error is the parent's; its own test
// report goes nowhere.
int RunInChild(const std::function<int()>& body) {
    if (std::getenv("QUILLON_TEST_CHILD") != nullptr) std::exit(body());
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) std::abort();
    WCHAR program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) std::abort();
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    WSTRING line = WSTRING(L"\"") + program + L"\" --gtest_filter=" + WSTRING(filter.begin(), filter.end());

    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 0, nullptr);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = nowhere;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    ScopedEnv child("QUILLON_TEST_CHILD", "1");
    PROCESS_INFORMATION process = {};
    BOOL made = CreateProcessW(program, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    CloseHandle(nowhere);
    if (!made) return -1;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int n = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snapshot);
    return n;
}

int OpenDescriptorCount() {
    DWORD handles = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<int>(handles) : -1;
}

bool IsRoot() { return false; }

}  // namespace qtest
