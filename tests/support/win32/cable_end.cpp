// Test support on Windows: the cable's device end, opened with the system's own calls (the
// program's end goes through the backend, whose reads are counted).
#define QUILLON_WIN32_BACKEND  // this file calls the system by its own names
#include "tests/support/win32/cable_end.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/wince.h"
#include "platform/wince/test_reach.h"
#include "platform/win32/test_hooks.h"
#include "tests/support/test_env.h"

namespace qtest {
namespace {

HANDLE OpenPort(int number) {
    std::wstring path = L"\\\\.\\COM" + std::to_wstring(number);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    COMMTIMEOUTS t = {MAXDWORD, 0, 0, 10, 1000};  // reads return at once with what is there
    SetCommTimeouts(h, &t);
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return h;
}

}  // namespace

CableEnd::CableEnd() {
    const char* ports = std::getenv("QUILLON_TEST_PORTS");
    int program = 0, device = 0;
    if (ports == nullptr || std::sscanf(ports, "%d %d", &program, &device) != 2) return;
    portName_ = "COM" + std::to_string(program) + ":";
    if (HANDLE programEnd = OpenPort(program)) CloseHandle(programEnd);  // emptied; the program opens it itself
    device_ = OpenPort(device);
    readBefore_ = qw::g_testBytesRead.load();
}

CableEnd::~CableEnd() {
    if (device_ != nullptr) CloseHandle(device_);
}

void CableEnd::Send(const std::string& bytes) {
    DWORD written = 0;
    if (device_ == nullptr || !WriteFile(device_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return;
    sent_ += written;
}

std::string CableEnd::Receive(size_t count, std::chrono::milliseconds limit) {
    std::string got;
    WaitUntil(
        [&] {
            got += Drain();
            return got.size() >= count;
        },
        limit);
    return got;
}

std::string CableEnd::Drain() {
    std::string got;
    char buffer[4096];
    DWORD n = 0;
    while (device_ != nullptr && ReadFile(device_, buffer, sizeof buffer, &n, nullptr) && n > 0) got.append(buffer, n);
    return got;
}

size_t CableEnd::Unread() const {
    unsigned long long read = qw::g_testBytesRead.load() - readBefore_;
    return read >= sent_ ? 0 : static_cast<size_t>(sent_ - read);
}

bool CableEnd::WaitAllRead(std::chrono::milliseconds limit) const {
    return WaitUntil([this] { return Unread() == 0; }, limit);
}

}  // namespace qtest
