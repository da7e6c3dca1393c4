// Quillon Linux backend: keybd_event, and the choice of the sink it uses.
#include "platform/linux/keys/keyout.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "platform/linux/keys/keyout_uinput_layout.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

std::mutex g_sinkLock;

std::shared_ptr<KeySink>& Installed() {
    static auto* sink = new std::shared_ptr<KeySink>();  // never destroyed: threads may type at exit
    return *sink;
}
std::shared_ptr<KeySink>& Automatic() {
    static auto* sink = new std::shared_ptr<KeySink>();
    return *sink;
}
// The sink PrepareKeyOutput is setting up, taken by the first key that finds none. Never
// destroyed, so that an exit during the set-up does not wait for it.
std::shared_future<std::shared_ptr<KeySink>>& Prepared() {
    static auto* prepared = new std::shared_future<std::shared_ptr<KeySink>>();
    return *prepared;
}

bool SameWord(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

// What an explicitly chosen sink that cannot work does: nothing, after saying so.
class DroppingKeySink : public KeySink {
public:
    void Send(const KeyEvent&) override {}
};

// What gives this user /dev/uinput, by why it could not be opened. No node, or no device
// behind it: the module is not loaded, and udevadm trigger fails until it is. No access:
// the package's udev rule gives the device to the user at the seat once udev applies it (a
// login again changes nothing). Without a seat session uaccess gives nothing at all.
const char16_t* UinputFix(int err) {
    if (err == ENOENT || err == ENODEV || err == ENXIO)
        return TEXT("load the uinput module: sudo modprobe uinput && sudo udevadm trigger /dev/uinput (with the ")
            TEXT("udev rule 60-quillon-uinput.rules installed the user at the seat then has it; without a seat ")
            TEXT("session /dev/uinput needs a group of its own, see the README's kiosk recipe)");
    if (err == EACCES || err == EPERM)
        return TEXT("give this user /dev/uinput: with the udev rule 60-quillon-uinput.rules installed, sudo modprobe ")
            TEXT("uinput && sudo udevadm trigger /dev/uinput gives it to the user at the seat at once; without a ")
            TEXT("seat session (a kiosk, a user unit with linger) /dev/uinput needs a group of its own, see the ")
            TEXT("README's kiosk recipe");
    return TEXT("see the README's Key output section");
}

// Why XTest was chosen, for the line that names it: asked for, or the uinput that failed.
std::string XTestChosenBecause(const char* keys, int uinputError) {
    if (keys != nullptr && SameWord(keys, "xtest")) return std::string("QUILLON_KEYS=") + keys;
    return std::string("/dev/uinput cannot be used: ") + std::strerror(uinputError);
}

// Every start says in one line where its keys go; a sink that cannot work says instead why
// and what mends it.
std::shared_ptr<KeySink> CreateChosenSink() {
    const char* keys = std::getenv("QUILLON_KEYS");
    const char* display = std::getenv("DISPLAY");
    int uinputFd = -1;
    int uinputError = 0;
    std::shared_ptr<const UinputLayout> layout;
    auto openUinput = [&] {
        if (layout == nullptr) layout = LoadUserUinputLayout();
        uinputFd = OpenUinputKeyboard(layout.get());
        uinputError = uinputFd < 0 ? errno : 0;
        return uinputFd >= 0;
    };
    KeySinkKind kind = ChooseKeySinkKind(keys, display, openUinput);
    switch (kind) {
        case KeySinkKind::Uinput:
            if (uinputFd < 0) openUinput();
            if (uinputFd >= 0) {
                NKDbgPrintfW(TEXT("Key output: uinput, typing for the keyboard layout %hs (from %hs)\r\n"),
                             layout ? DescribeLayout(layout->names).c_str() : "(none)",
                             layout ? layout->names.source.c_str() : "nowhere");
                return MakeUinputKeySink(uinputFd, layout);
            }
            NKDbgPrintfW(TEXT("Key output: cannot create the uinput keyboard (/dev/uinput: %hs); key events are ")
                             TEXT("dropped; to type, %s\r\n"),
                         std::strerror(uinputError), UinputFix(uinputError));
            return std::make_shared<DroppingKeySink>();
        case KeySinkKind::XTest:
            if (display != nullptr && *display != '\0')
                NKDbgPrintfW(TEXT("Key output: XTest on the X display %hs (%hs)\r\n"), display,
                             XTestChosenBecause(keys, uinputError).c_str());
            else
                NKDbgPrintfW(TEXT("Key output: XTest, with DISPLAY unset (%hs)\r\n"),
                             XTestChosenBecause(keys, uinputError).c_str());
            return MakeXTestKeySink(display ? display : "");
        case KeySinkKind::Log:
            break;
    }
    // Chosen by itself, the log types into nothing: say so, and how to type for real.
    if (keys == nullptr || !SameWord(keys, "log"))
        NKDbgPrintfW(TEXT("Key output: no display and /dev/uinput cannot be used (%hs), so keys are written to ")
                         TEXT("stdout as text lines. To type into applications, %s, or run on a desktop; ")
                         TEXT("QUILLON_KEYS=log chooses the text lines without this note\r\n"),
                     std::strerror(uinputError), UinputFix(uinputError));
    else
        NKDbgPrintfW(TEXT("Key output: text lines on stdout (QUILLON_KEYS=%hs)\r\n"), keys);
    return MakeLogKeySink(STDOUT_FILENO);
}

// The set-up needs a thread of its own for XTest, and memory: a process short of either
// types nothing, says so and goes on, rather than ending at its first key.
std::shared_ptr<KeySink> GuardedChosenSink() {
    try {
        return CreateChosenSink();
    } catch (const std::exception& e) {
        NKDbgPrintfW(TEXT("Key output: cannot be set up (%hs); key events are dropped\r\n"), e.what());
        return std::make_shared<DroppingKeySink>();
    }
}

}  // namespace

KeySinkKind ChooseKeySinkKind(const char* quillonKeys, const char* display,
                              const std::function<bool()>& uinputAvailable) {
    if (quillonKeys != nullptr && *quillonKeys != '\0') {
        if (SameWord(quillonKeys, "uinput")) return KeySinkKind::Uinput;
        if (SameWord(quillonKeys, "xtest")) return KeySinkKind::XTest;
        if (SameWord(quillonKeys, "log")) return KeySinkKind::Log;
        NKDbgPrintfW(TEXT("QUILLON_KEYS=%hs is not uinput, xtest or log; choosing by itself\r\n"),
                     quillonKeys);
    }
    if (uinputAvailable()) return KeySinkKind::Uinput;
    if (display != nullptr && *display != '\0') return KeySinkKind::XTest;
    return KeySinkKind::Log;
}

void PrepareKeyOutput() {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (Prepared().valid() || Automatic()) return;
    try {
        // The set-up is the last of the start: what the start and the set-up freed goes
        // back to the system then, every thread's heap included.
        Prepared() = std::async(std::launch::async, [] {
                         std::shared_ptr<KeySink> sink = GuardedChosenSink();
                         malloc_trim(0);
                         return sink;
                     }).share();
    } catch (const std::system_error&) {
        return;  // no thread to spare: the first key sets the output up, on its own thread
    } catch (const std::bad_alloc&) {
        return;
    }
    // An exit while the sink is being set up waits for it, a bounded time: the set-up
    // thread must not be inside xcb, xkbcommon or the heap while the process takes them down.
    // A set-up that has ended is joined (the untimed wait joins it; the timed one does not).
    std::atexit([] {
        if (Prepared().valid() && Prepared().wait_for(std::chrono::seconds(3)) == std::future_status::ready)
            Prepared().wait();
    });
}

std::shared_ptr<KeySink> InstallKeySink(std::shared_ptr<KeySink> sink) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    std::shared_ptr<KeySink> previous = std::move(Installed());
    Installed() = std::move(sink);
    return previous;
}

}  // namespace qp

// Differs from Windows: the event goes to the sink chosen once at first use (uinput,
// XTest or the log), not to the system input queue; the scan code, KEYEVENTF_SILENT and
// KEYEVENTF_EXTENDEDKEY are ignored; codes that act on the system are never sent.
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo) {
    std::shared_ptr<qp::KeySink> sink;
    {
        std::lock_guard<std::mutex> lock(qp::g_sinkLock);
        if (qp::Installed()) {
            sink = qp::Installed();
        } else {
            if (!qp::Automatic())
                qp::Automatic() = qp::Prepared().valid() ? qp::Prepared().get() : qp::GuardedChosenSink();
            sink = qp::Automatic();
        }
    }
    DWORD savedError = GetLastError();
    sink->Send(qp::KeyEvent{bVk, bScan, dwFlags, dwExtraInfo});
    SetLastError(savedError);
}
