// Quillon Linux backend: the uinput sink, a virtual keyboard in the kernel (X11, Wayland
// and the text console all read it). The kernel knows no layout, so the sink types the
// character a key and Shift stand for on a US keyboard with the keys that give it in the
// user's layout (see keyout_uinput_layout.h); keys that are no character go as they are.
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/linux/keys/keyout.h"
#include "platform/linux/keys/keyout_map.h"
#include "platform/linux/keys/keyout_never_sent.h"
#include "platform/linux/keys/keyout_uinput_layout.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

constexpr char kDeviceName[] = "Quillon virtual keyboard";
// The desktop's input stack opens a new device a moment after it appears; keys sent
// before that would be lost.
constexpr auto kDeviceSettleTime = std::chrono::milliseconds(300);

class UinputKeySink : public KeySink {
public:
    UinputKeySink(int fd, std::shared_ptr<const UinputLayout> layout) : fd_(fd), layout_(std::move(layout)) {
        if (layout_ != nullptr)
            for (const std::string& note : layout_->notes) NKDbgPrintfW(TEXT("%hs\r\n"), note.c_str());
    }
    ~UinputKeySink() override { close(fd_); }

    void Send(const KeyEvent& event) override {
        std::lock_guard<std::mutex> lock(m_);
        if (event.vk == VK_SHIFT) {
            // Shift only says which character is meant; the layout says whether its key
            // needs Shift.
            shiftDown_ = !event.IsUp();
            return;
        }
        if (!IsSendableKey(event.vk)) return;
        const VirtualKeyInfo& info = LookupVirtualKey(event.vk);
        Held& held = held_[event.vk];
        Events events;
        if (!event.IsUp()) {
            if (held.down) return;  // a repeat of a key still down
            int dead[3], deadCount = 0;
            if (!ChordFor(info, dead, &deadCount, held.keys, &held.count)) return;
            if (GoesOutAsNeverSent(event.vk, info, dead, deadCount, held.keys, held.count)) return;
            held.down = true;
            // A dead key goes down and up before Space, which then stands for the character.
            for (int i = 0; i < deadCount; ++i) events.Add(dead[i], 1);
            for (int i = deadCount - 1; i >= 0; --i) events.Add(dead[i], 0);
            for (int i = 0; i < held.count; ++i) events.Add(held.keys[i], 1);
        } else {
            if (!held.down) return;
            held.down = false;
            for (int i = held.count - 1; i >= 0; --i) events.Add(held.keys[i], 0);
        }
        Write(events);
    }

private:
    struct Held {
        bool down = false;
        int keys[3] = {0, 0, 0};  // the modifiers, then the key, in pressing order
        int count = 0;
    };

    // The events of one key-down or key-up: each key (modifiers included) with a report
    // after it; at most a dead key's three keys down and up and three keys down.
    struct Events {
        input_event ev[18];
        size_t count = 0;
        void Add(int code, int value) {
            std::memset(&ev[count], 0, 2 * sizeof(input_event));
            ev[count].type = EV_KEY;
            ev[count].code = static_cast<uint16_t>(code);
            ev[count].value = value;
            ev[count + 1].type = EV_SYN;
            ev[count + 1].code = SYN_REPORT;
            count += 2;
        }
    };

    // The kernel keys to press for the code, modifiers first; for a character the layout
    // has only as a dead key, the dead key's keys to tap before them (else none).
    bool ChordFor(const VirtualKeyInfo& info, int* dead, int* deadCount, int* keys, int* count) {
        *count = 0;
        *deadCount = 0;
        if (info.kind != VirtualKeyKind::Character) {
            // Keys that are no character keep the caller's Shift (Shift+Tab, Shift+F5).
            if (info.kind == VirtualKeyKind::Key && shiftDown_) keys[(*count)++] = KEY_LEFTSHIFT;
            keys[(*count)++] = info.linuxKey;
            return true;
        }
        uint32_t sym = shiftDown_ ? info.shiftedKeysym : info.keysym;
        KeyChord chord, deadChord;
        bool viaDead = false;
        if (layout_ == nullptr || !layout_->Find(sym, &chord, &deadChord, &viaDead)) {
            ReportMissing(sym);
            return false;
        }
        if (viaDead) {
            for (int i = 0; i < deadChord.modifierCount; ++i)
                dead[(*deadCount)++] = deadChord.modifierKeys[i] - kXkbKeycodeOffset;
            dead[(*deadCount)++] = deadChord.keycode - kXkbKeycodeOffset;
        }
        for (int i = 0; i < chord.modifierCount; ++i) keys[(*count)++] = chord.modifierKeys[i] - kXkbKeycodeOffset;
        keys[(*count)++] = chord.keycode - kXkbKeycodeOffset;
        return true;
    }

    // Whether a key of the chord is one the sink never sends, or the key stands for a
    // never-sent keysym in the layout (F17 for XF86Launch8, Menu for Super with
    // altwin:menu_win): then the key goes out as nothing, as a never-sent virtual key does.
    bool GoesOutAsNeverSent(BYTE vk, const VirtualKeyInfo& info, const int* dead, int deadCount, const int* keys,
                            int count) {
        for (int i = 0; i < deadCount; ++i)
            if (IsNeverSentLinuxKey(dead[i])) return true;
        for (int i = 0; i < count; ++i)
            if (IsNeverSentLinuxKey(keys[i])) return true;
        if (info.kind == VirtualKeyKind::Character || layout_ == nullptr) return false;
        uint32_t sym = layout_->NeverSentKeysymOf(info.linuxKey, shiftDown_);
        if (sym == 0) return false;
        if (!neverSentSaid_[vk]) {
            neverSentSaid_[vk] = true;
            char name[64] = {0};
            xkb_keysym_get_name(sym, name, sizeof name);
            NKDbgPrintfW(TEXT("Key output: %hs is %hs in the keyboard layout %hs, a key that acts on the system; ")
                             TEXT("not sent\r\n"),
                         info.name ? info.name : "the key", name, DescribeLayout(layout_->names).c_str());
        }
        return true;
    }

    void ReportMissing(uint32_t sym) {
        if (layout_ != nullptr && layout_->missingSaid.count(sym) != 0) return;  // said at start
        char text[8] = {0};
        xkb_keysym_to_utf8(sym, text, sizeof text);
        std::string layout = layout_ != nullptr ? DescribeLayout(layout_->names) : "(none)";
        NKDbgPrintfW(TEXT("Key output: the keyboard layout %hs has no key for \"%hs\" (U+%04X); skipped\r\n"),
                     layout.c_str(), text, static_cast<unsigned>(xkb_keysym_to_utf32(sym)));
    }

    // One write for a key, its modifiers and their reports, so that the events of two
    // threads never interleave.
    void Write(const Events& events) {
        if (events.count == 0) return;
        size_t bytes = events.count * sizeof(input_event);
        ssize_t w;
        do {
            w = write(fd_, events.ev, bytes);
        } while (w < 0 && errno == EINTR);
        if (w == static_cast<ssize_t>(bytes)) {
            dropping_ = false;
        } else if (!dropping_.exchange(true)) {
            NKDbgPrintfW(TEXT("Key output: the uinput keyboard takes no events; events are dropped\r\n"));
        }
    }

    int fd_;
    std::shared_ptr<const UinputLayout> layout_;
    std::mutex m_;
    bool shiftDown_ = false;
    Held held_[256];
    bool neverSentSaid_[256] = {};
    std::atomic<bool> dropping_{false};
};

}  // namespace

bool SetUpUinputKeyboard(int fd, const IoctlFunction& ioctlFn, const std::vector<int>& layoutKeys) {
    if (ioctlFn(fd, UI_SET_EVBIT, EV_KEY) < 0 || ioctlFn(fd, UI_SET_EVBIT, EV_SYN) < 0) return false;
    // Advertise every key this sink may send; the kernel drops events of other keys. The keys
    // it never sends are left out, so that the device is no power or media keyboard.
    std::set<int> keys(layoutKeys.begin(), layoutKeys.end());
    for (int vk = 0; vk < 256; ++vk) {
        if (IsSendableKey(static_cast<BYTE>(vk))) keys.insert(LookupVirtualKey(static_cast<BYTE>(vk)).linuxKey);
    }
    for (int key : keys)
        if (key > 0 && key < KEY_CNT && !IsNeverSentLinuxKey(key) &&
            ioctlFn(fd, UI_SET_KEYBIT, static_cast<unsigned long>(key)) < 0)
            return false;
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

int OpenUinputKeyboard(const UinputLayout* layout) {
    int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<int> layoutKeys;
    if (layout != nullptr)
        for (int kc : layout->Keycodes()) layoutKeys.push_back(kc - kXkbKeycodeOffset);
    bool ok = SetUpUinputKeyboard(
        fd, [](int f, unsigned long request, unsigned long arg) { return ioctl(f, request, arg); }, layoutKeys);
    if (!ok) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    std::this_thread::sleep_for(kDeviceSettleTime);
    return fd;
}

std::unique_ptr<KeySink> MakeUinputKeySink(int fd, std::shared_ptr<const UinputLayout> layout) {
    return std::make_unique<UinputKeySink>(fd, std::move(layout));
}

}  // namespace qp
