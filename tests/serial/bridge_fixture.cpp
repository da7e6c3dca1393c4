// Test support for the serial bridge.
#include "tests/serial/bridge_fixture.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/support/settings_record.h"

#if !defined(_WIN32)
#include <unistd.h>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/linux/tray/tray.h"
#include "platform/wince/test_reach.h"
#include "resources/resource.h"
#endif

namespace qtest {

const char kGreeting[] = "hello\r\n\r\n";

namespace {

// A name no port has: where TearDown points the settings so that every thread ends.
#if defined(_WIN32)
const char kNoSuchPort[] = "COM255:";
#else
const char kNoSuchPort[] = "/nonexistent/quillon-test-port";
#endif

}  // namespace

void BridgeTest::SetUp() {
#if defined(_WIN32)
    if (!device_->Ready()) GTEST_SKIP() << "no ports: run under tests/platform/win32/run-under-wine --ports";
    g_hInst = GetModuleHandleW(nullptr);
#else
    g_hInst = QuillonModuleInstance();
#endif
    g_fRunning = 1;
    SetSettingsRecord(kStartUpSettings);  // line mode, 57600 8N1, no handshake
    device_->HoldSlave();
    UsePort(device_->PortName());
#if !defined(_WIN32)
    AddTrayIcon(nullptr, static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(IDI_PORTOPEN), IMAGE_ICON, 16, 16, 0)));
#endif
    debug_ = std::make_unique<DebugOutputCapture>();
}

void BridgeTest::TearDown() {
#if defined(_WIN32)
    if (!device_->Ready()) return;
#endif
    DisarmFaults();
    // Lets whatever the test froze run again on a port that cannot open, so every thread
    // ends and the next test starts afresh. The setting changes while the bridge is
    // suspended, as Options changes it.
    suspendCOMM();
    UsePort(kNoSuchPort);
    resumeCOMM();
    g_fRunning = 0;
    if (g_hWatchdogThread != nullptr) {
        EXPECT_EQ(WaitForSingleObject(g_hWatchdogThread, 20000), WAIT_OBJECT_0);
        CloseHandle(g_hWatchdogThread);
        g_hWatchdogThread = nullptr;
    }
    CloseCommPort();
    JoinReader();
#if !defined(_WIN32)
    RemoveTrayIcon();
#endif
    debug_.reset();
#if defined(_WIN32)
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Drivers\\Ports", L"COM250:");
#else
    unlink(LinkPath().c_str());
#endif
    SetSettingsRecord(kStartUpSettings);  // as the next test, in this process or not, expects
    ShortenSleeps(0, 0);
}

void BridgeTest::UsePort(const std::string& path) { SetPortSetting(path); }

void BridgeTest::OpenAndExpectGreeting() {
    OpenCommPort(WedgeSettings.portName);
    ASSERT_NE(g_hPort.load(), INVALID_HANDLE_VALUE) << debug_->Text();
    ASSERT_EQ(device_->Receive(9), kGreeting);
}

bool BridgeTest::WaitTyped(const std::string& text) {
    std::string expected = ExpectedTrace(text);
    return WaitUntil([&] { return keys_.sink().Trace() == expected; });
}

bool BridgeTest::JoinReader() {
    HANDLE reader = g_hReadThread.exchange(nullptr);
    if (reader == nullptr) return true;
    bool ended = WaitForSingleObject(reader, 20000) == WAIT_OBJECT_0;
    if (ended) CloseHandle(reader);
    return ended;
}

size_t BridgeTest::Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void BridgeTest::StartWatchdog(unsigned cycleMs) {
    ShortenSleeps(kWatchdogCycleMs, cycleMs);
    g_hWatchdogThread = CreateThread(nullptr, 0, CommWatchdog, WedgeSettings.portName, 0, nullptr);
    ASSERT_NE(g_hWatchdogThread, nullptr);
}

namespace {

// The state whose icon the test takes for the picture shown, or -1.
int StateOfPicture(const std::function<bool(HICON)>& isShown) {
    const int ids[] = {104, 105, 107};
    for (int state = 0; state < 3; ++state) {
        HICON icon = static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(ids[state]), IMAGE_ICON, 16, 16, 0));
        bool same = isShown(icon);
        DestroyIcon(icon);
        if (same) return state;
    }
    return -1;
}

}  // namespace

#if defined(_WIN32)
namespace {

// The picture's pixels, to tell apart icons that are different handles.
std::vector<BYTE> Pixels(HICON icon) {
    ICONINFO info = {};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return {};
    std::vector<BYTE> bits;
    BITMAP bitmap = {};
    HBITMAP colour = info.hbmColor != nullptr ? info.hbmColor : info.hbmMask;
    if (GetObjectW(colour, sizeof bitmap, &bitmap) != 0) {
        bits.resize(static_cast<size_t>(bitmap.bmWidthBytes) * bitmap.bmHeight);
        GetBitmapBits(colour, static_cast<LONG>(bits.size()), bits.data());
    }
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    return bits;
}

}  // namespace

// The picture of the program's notification record, which the backend hands the shell.
int BridgeTest::ShownPicture() {
    std::vector<BYTE> shown = Pixels(GetTrayRecord().hIcon);
    if (shown.empty()) return -1;
    return StateOfPicture([&](HICON icon) { return Pixels(icon) == shown; });
}

// A port name the device map points at the device: the map is what stands for a link here.
std::string BridgeTest::LinkPath() { return "COM250:"; }

std::string BridgeTest::LinkTo(const DeviceEnd& device) {
    std::string name = device.PortName();  // "COMn:"
    std::wstring target = L"\\\\.\\" + std::wstring(name.begin(), name.end() - 1);
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Drivers\\Ports", L"COM250:", REG_SZ, target.c_str(),
                              static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    return LinkPath();
}
#else
int BridgeTest::ShownPicture() {
    std::vector<qp::TrayIconState> icons = qp::TrayIcons();
    if (icons.empty() || icons[0].picture.Empty()) return -1;
    return StateOfPicture([&](HICON icon) {
        auto object = qp::LookupHandle<qp::IconObject>(icon);
        return object && object->Pixels().argb == icons[0].picture.argb;
    });
}

std::string BridgeTest::LinkPath() { return "/tmp/quillon-" + std::to_string(getpid()); }

std::string BridgeTest::LinkTo(const PtyPair& pty) {
    std::string link = LinkPath();
    std::string tmp = link + ".new";
    unlink(tmp.c_str());
    EXPECT_EQ(symlink(pty.SlavePath().c_str(), tmp.c_str()), 0);
    EXPECT_EQ(rename(tmp.c_str(), link.c_str()), 0);
    return link;
}
#endif

}  // namespace qtest
