// Quillon Linux backend: the uinput sink, a virtual keyboard in the kernel (X11, Wayland
// and the text console all read it). It sends key positions of a US keyboard: the kernel
// knows no layout.
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/posix/keyout.h"
#include "platform/posix/keyout_map.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

constexpr char kDeviceName[] = "Quillon virtual keyboard";
// The desktop's input stack opens a new device a moment after it appears; keys sent
// before that would be lost.
constexpr auto kDeviceSettleTime = std::chrono::milliseconds(300);

class UinputKeySink : public KeySink {
public:
    explicit UinputKeySink(int fd) : fd_(fd) {}
    ~UinputKeySink() override { close(fd_); }

    void Send(const KeyEvent& event) override {
        const VirtualKeyInfo& info = LookupVirtualKey(event.vk);
        if (!IsSendableKey(info)) return;
        struct input_event ev[2];
        std::memset(ev, 0, sizeof ev);
        ev[0].type = EV_KEY;
        ev[0].code = info.linuxKey;
        ev[0].value = event.IsUp() ? 0 : 1;
        ev[1].type = EV_SYN;
        ev[1].code = SYN_REPORT;
        ev[1].value = 0;
        // One write for the key and its report, so events of two threads never interleave.
        ssize_t w;
        do {
            w = write(fd_, ev, sizeof ev);
        } while (w < 0 && errno == EINTR);
        if (w == static_cast<ssize_t>(sizeof ev)) {
            dropping_ = false;
        } else if (!dropping_.exchange(true)) {
            NKDbgPrintfW(TEXT("Key output: the uinput keyboard takes no events; events are dropped\r\n"));
        }
    }

private:
    int fd_;
    std::atomic<bool> dropping_{false};
};

}  // namespace

bool SetUpUinputKeyboard(int fd, const IoctlFunction& ioctlFn) {
    if (ioctlFn(fd, UI_SET_EVBIT, EV_KEY) < 0 || ioctlFn(fd, UI_SET_EVBIT, EV_SYN) < 0) return false;
    // Advertise every key this sink may send; the kernel drops events of other keys.
    for (int vk = 0; vk < 256; ++vk) {
        const VirtualKeyInfo& info = LookupVirtualKey(static_cast<BYTE>(vk));
        if (IsSendableKey(info) && ioctlFn(fd, UI_SET_KEYBIT, info.linuxKey) < 0) return false;
    }
    struct uinput_setup setup;
    std::memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1209;  // the pid.codes vendor id for open projects
    setup.id.product = 0x0001;
    setup.id.version = 1;
    static_assert(sizeof kDeviceName <= UINPUT_MAX_NAME_SIZE, "device name too long");
    std::memcpy(setup.name, kDeviceName, sizeof kDeviceName);
    if (ioctlFn(fd, UI_DEV_SETUP, reinterpret_cast<unsigned long>(&setup)) < 0) return false;
    return ioctlFn(fd, UI_DEV_CREATE, 0) >= 0;
}

int OpenUinputKeyboard() {
    int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    bool ok = SetUpUinputKeyboard(fd, [](int f, unsigned long request, unsigned long arg) {
        return ioctl(f, request, arg);
    });
    if (!ok) {
        close(fd);
        return -1;
    }
    std::this_thread::sleep_for(kDeviceSettleTime);
    return fd;
}

std::unique_ptr<KeySink> MakeUinputKeySink(int fd) { return std::make_unique<UinputKeySink>(fd); }

}  // namespace qp
