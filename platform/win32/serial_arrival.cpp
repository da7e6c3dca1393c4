// Quillon Windows backend: watching for port devices to come. A hidden top-level window of
// the backend's own, on a thread of its own, takes WM_DEVICECHANGE: the system broadcasts a
// port's arrival (DBT_DEVTYP_PORT) to top-level windows, and the window also registers for
// the COM port device interface. Every arrival sets the sign of every watch: which port came
// is left to the open that follows.
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

// The backend's header first: it brings the system's types that dbt.h builds on.
#include "platform/win32/backend.h"
#include "platform/win32/test_hooks.h"

#include <dbt.h>

namespace qw {

namespace {

const wchar_t kArrivalClass[] = L"QuillonPortArrival";
// GUID_DEVINTERFACE_COMPORT.
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

struct ArrivalWatch : Object {
    HANDLE sign = nullptr;  // auto-reset: taken by the wait it ends
    ~ArrivalWatch() override {
        if (sign != nullptr) CloseHandle(sign);
    }
};

std::mutex g_watchLock;
std::vector<std::weak_ptr<ArrivalWatch>> g_watches;
std::atomic<HWND> g_arrivalWindow{nullptr};

void SignEveryWatch() {
    std::lock_guard<std::mutex> g(g_watchLock);
    for (auto it = g_watches.begin(); it != g_watches.end();) {
        if (std::shared_ptr<ArrivalWatch> watch = it->lock()) {
            SetEvent(watch->sign);
            ++it;
        } else {
            it = g_watches.erase(it);
        }
    }
}

LRESULT CALLBACK ArrivalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL && lParam != 0) {
        auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (header->dbch_devicetype == DBT_DEVTYP_PORT || header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
            SignEveryWatch();
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

DWORD WINAPI ArrivalThread(LPVOID ready) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ArrivalProc;
    wc.hInstance = instance;
    wc.lpszClassName = kArrivalClass;
    RegisterClassW(&wc);
    // Top-level, never shown: a message-only window would miss the broadcasts.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kArrivalClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
    if (window != nullptr) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = kComPortInterface;
        RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    g_arrivalWindow = window;
    SetEvent(static_cast<HANDLE>(ready));
    if (window == nullptr) return 1;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

// Started once, on the first watch; lives as long as the process.
HWND ArrivalWindow() {
    static std::once_flag started;
    std::call_once(started, [] {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (ready == nullptr) return;
        HANDLE thread = CreateThread(nullptr, 0, ArrivalThread, ready, 0, nullptr);
        if (thread != nullptr) {
            WaitForSingleObject(ready, INFINITE);
            CloseHandle(thread);
        }
        CloseHandle(ready);
    });
    return g_arrivalWindow.load();
}

}  // namespace

HWND PortArrivalWindow() { return g_arrivalWindow.load(); }

}  // namespace qw

HANDLE CreateCommArrivalWatch(LPCWSTR) {
    if (qw::ArrivalWindow() == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto watch = std::make_shared<qw::ArrivalWatch>();
    watch->sign = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (watch->sign == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> g(qw::g_watchLock);
        qw::g_watches.push_back(watch);
    }
    return qw::InsertHandle(std::move(watch));
}

DWORD WaitCommArrival(HANDLE hWatch, DWORD dwMilliseconds) {
    std::shared_ptr<qw::ArrivalWatch> watch = qw::Lookup<qw::ArrivalWatch>(hWatch);
    if (!watch) {
        QuillonSleep(dwMilliseconds);
        return WAIT_TIMEOUT;
    }
    DWORD ms = dwMilliseconds;
    if (qw::g_testSleepHook != nullptr && ms != 0 && ms != INFINITE) ms = qw::g_testSleepHook(ms);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
    for (;;) {
        qw::SafePoint();  // parked time counts against the wait, as in Sleep
        DWORD left = INFINITE;
        if (ms != INFINITE) {
            auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            left = rest.count() <= 0 ? 0 : static_cast<DWORD>(rest.count());
        }
        DWORD r = qw::WaitOrSuspend(&watch->sign, 1, left);
        if (r == qw::kWoken) continue;
        if (r == 0) return WAIT_OBJECT_0;
        return r == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_FAILED;
    }
}
