// Quillon Linux backend: finding and compiling the keyboard layout for the uinput sink.
#include "platform/linux/keyout_uinput_layout.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "platform/linux/keyout_map.h"
#include "platform/linux/keyout_xkb.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

// The NAME=value lines of a shell variables file, each value bare or in single or double
// quotes; the last assignment of a name counts, as in the shell. Empty when there is no file.
std::map<std::string, std::string> ShellFileValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t equals = line.find('=', start);
        if (equals == std::string::npos) continue;
        std::string v = line.substr(equals + 1);
        size_t end = v.find_last_not_of(" \t\r");
        v = end == std::string::npos ? "" : v.substr(0, end + 1);
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        values[line.substr(start, equals - start)] = v;
    }
    return values;
}

std::string EnvOr(const std::function<const char*(const char*)>& getEnv, const char* name,
                  const std::string& fallback) {
    const char* v = getEnv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

// Every keysym a character of the key table stands for, with and without Shift.
std::vector<uint32_t> CharacterKeysyms() {
    std::vector<uint32_t> syms;
    for (int vk = 0; vk < 256; ++vk) {
        const VirtualKeyInfo& info = LookupVirtualKey(static_cast<BYTE>(vk));
        if (info.kind != VirtualKeyKind::Character) continue;
        syms.push_back(info.keysym);
        syms.push_back(info.shiftedKeysym);
    }
    return syms;
}

// The keys an X server can pass on: it numbers keys up to 255 and drops the kernel's keys
// past 247 (KEY_DOLLAR, for one, which the layouts give a dollar of its own).
class X11KeyRange : public KeymapView {
public:
    explicit X11KeyRange(const KeymapView& keymap) : keymap_(keymap) {}
    int MinKeycode() const override { return keymap_.MinKeycode(); }
    int MaxKeycode() const override { return std::min(keymap_.MaxKeycode(), 255); }
    uint32_t KeysymFor(int keycode, uint32_t held) const override { return keymap_.KeysymFor(keycode, held); }
    uint32_t ModifiersOf(int keycode) const override { return keymap_.ModifiersOf(keycode); }

private:
    const KeymapView& keymap_;
};

}  // namespace

KeyboardLayoutNames ReadKeyboardLayoutNames(const std::function<const char*(const char*)>& getEnv,
                                            const std::string& defaultsFile) {
    KeyboardLayoutNames n;
    std::map<std::string, std::string> file = ShellFileValues(defaultsFile);
    const std::string& fileLayout = file["XKBLAYOUT"];
    if (!EnvOr(getEnv, "XKB_DEFAULT_LAYOUT", "").empty()) {
        n.layout = getEnv("XKB_DEFAULT_LAYOUT");
        n.variant = EnvOr(getEnv, "XKB_DEFAULT_VARIANT", "");
        n.source = "XKB_DEFAULT_LAYOUT";
    } else if (!fileLayout.empty()) {
        n.layout = fileLayout;
        n.variant = file["XKBVARIANT"];
        n.source = defaultsFile;
    } else {
        n.layout = "us";
        n.source = "built-in";
    }
    const std::string& fileModel = file["XKBMODEL"];
    n.model = EnvOr(getEnv, "XKB_DEFAULT_MODEL", fileModel.empty() ? "pc105" : fileModel);
    n.options = EnvOr(getEnv, "XKB_DEFAULT_OPTIONS", file["XKBOPTIONS"]);
    return n;
}

std::string DescribeLayout(const KeyboardLayoutNames& names) {
    std::string text = names.layout;
    if (!names.variant.empty()) text += "(" + names.variant + ")";
    if (!names.options.empty()) text += " with " + names.options;
    return text;
}

std::shared_ptr<const UinputLayout> LoadUinputLayout(const KeyboardLayoutNames& names) {
    // The names are given in full: xkbcommon must not read its variables over them.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr) return nullptr;
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names rules = {"evdev", names.model.c_str(), names.layout.c_str(), names.variant.c_str(),
                            names.options.c_str()};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (keymap == nullptr) return nullptr;
    // Nothing locked: the virtual keyboard is a keyboard of its own, its Caps Lock off.
    XkbKeymapView view(keymap, 0, 0);
    xkb_keymap_unref(keymap);
    auto layout = std::make_shared<UinputLayout>(UinputLayout{
        names, KeyChordMap(X11KeyRange(view), CharacterKeysyms(), KEY_LEFTSHIFT + kXkbKeycodeOffset,
                           KEY_RIGHTALT + kXkbKeycodeOffset)});
    return layout;
}

std::shared_ptr<const UinputLayout> LoadUserUinputLayout() {
    KeyboardLayoutNames names = ReadKeyboardLayoutNames(std::getenv, "/etc/default/keyboard");
    std::shared_ptr<const UinputLayout> layout = LoadUinputLayout(names);
    if (layout != nullptr) return layout;
    NKDbgPrintfW(TEXT("Key output: the keyboard layout %hs (from %hs) cannot be compiled; typing for us\r\n"),
                 DescribeLayout(names).c_str(), names.source.c_str());
    KeyboardLayoutNames us;
    us.layout = "us";
    us.model = "pc105";
    us.source = "built-in";
    return LoadUinputLayout(us);
}

}  // namespace qp
