// The Linux side of the test that both backends send the same keys for every byte: the
// uinput sink on a pipe with the US layout, its events read back through xkbcommon's own
// US keymap (the one X and the Wayland desktops read the kernel's keys with), for the
// character and the keysym each key stands for with the modifiers held.
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "keys/typist.h"
#include "platform/linux/keys/keyout.h"
#include "platform/linux/keys/keyout_map.h"
#include "platform/linux/keys/keyout_uinput_layout.h"
#include "tests/keys/keys_sent.h"
#include "tests/platform/linux/keys/system_keysyms.h"

namespace keys_sent {
namespace {

// The virtual key an evdev key stands for, to name it: the first sendable code the Linux
// table gives that key, else the first code at all; -1 for none.
int VirtualKeyOf(int linuxKey) {
    int any = -1;
    for (int vk = 0; vk < 256; ++vk) {
        if (qp::LookupVirtualKey(static_cast<BYTE>(vk)).linuxKey != linuxKey) continue;
        if (qp::IsSendableKey(static_cast<BYTE>(vk))) return vk;
        if (any < 0) any = vk;
    }
    return any;
}

struct UsKeymap {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    UsKeymap() {
        xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
        if (context != nullptr) keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~UsKeymap() {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

std::vector<SentKey> SendByteThroughUinput(BYTE b) {
    static UsKeymap us;
    std::vector<SentKey> sent;
    EXPECT_NE(us.keymap, nullptr) << "xkbcommon has no US keymap";
    if (us.keymap == nullptr) return sent;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ADD_FAILURE() << "no pipe";
        return sent;
    }
    static const std::shared_ptr<const qp::UinputLayout> layout = [] {
        qp::KeyboardLayoutNames names;
        names.layout = "us";
        names.model = "pc105";
        return qp::LoadUinputLayout(names);
    }();
    auto previous = qp::InstallKeySink(qp::MakeUinputKeySink(fds[1], layout));
    TypeByte(b);
    qp::InstallKeySink(previous);  // the sink, and the pipe's write end with it, goes

    std::string bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_EQ(bytes.size() % sizeof(input_event), 0u);

    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(us.keymap), xkb_state_unref);
    for (size_t at = 0; at + sizeof(input_event) <= bytes.size(); at += sizeof(input_event)) {
        input_event ev;
        std::memcpy(&ev, bytes.data() + at, sizeof ev);
        if (ev.type != EV_KEY) continue;
        xkb_keycode_t keycode = ev.code + 8;  // xkb numbers the kernel's keys from 8
        SentKey key{ev.value == 0, VirtualKeyOf(ev.code), 0};
        if (!key.up) {
            key.character = xkb_state_key_get_utf32(state.get(), keycode);
            key.actsOnSystem = SystemMeaning(xkb_state_key_get_one_sym(state.get(), keycode));
        }
        xkb_state_update_key(state.get(), keycode, key.up ? XKB_KEY_UP : XKB_KEY_DOWN);
        sent.push_back(key);
    }
    return sent;
}

}  // namespace

std::vector<Sink> Sinks() { return {{"uinput", SendByteThroughUinput}}; }

}  // namespace keys_sent
