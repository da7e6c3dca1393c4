// Test support: readers of the Win32 binary forms of dialogs, menus and accelerators.
#include "tests/resources/binary_forms.h"

#include <cstring>

namespace rtest {
namespace {

// A cursor over the bytes whose failure sticks: once a read does not fit, ok() stays false and
// later reads give zeros. Callers can therefore read a run of fields and check once.
class Reader {
public:
    Reader(const void* data, size_t size)
        : base_(static_cast<const uint8_t*>(data)), p_(base_), end_(base_ + size) {}

    bool ok() const { return ok_; }
    bool AtEnd() const { return p_ == end_; }

    template <class T>
    T Read() {
        T v{};
        if (static_cast<size_t>(end_ - p_) < sizeof(T)) {
            ok_ = false;
            // Moving to the end makes the following reads fail too, instead of picking up leftover
            // bytes as a smaller type.
            p_ = end_;
            return v;
        }
        // Copied rather than cast, because a field can start at an address not aligned for its
        // type.
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }

    std::u16string Text() {
        std::u16string s;
        while (ok_) {
            char16_t c = Read<char16_t>();
            if (!ok_ || c == 0) break;
            s += c;
        }
        return s;
    }

    // The first word decides the form: 0xFFFF is followed by an ordinal, 0 is an empty field, and
    // anything else is already the first character of a text. So FF FF 80 00 gives ordinal 0x80,
    // and 41 00 00 00 gives "A".
    NameOrOrdinal Field() {
        NameOrOrdinal f;
        const uint8_t* start = p_;
        uint16_t first = Read<uint16_t>();
        if (first == 0xFFFF) {
            f.isOrdinal = true;
            f.ordinal = Read<uint16_t>();
        } else if (first != 0) {
            // Steps back so that Text() reads the first character again.
            p_ = start;
            f.text = Text();
        }
        return f;
    }

    // Items of a dialog start on 4-byte boundaries of the template.
    void Align4() {
        while ((p_ - base_) % 4 != 0 && p_ < end_) ++p_;
    }

private:
    const uint8_t* base_;
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

constexpr uint32_t kDsSetFont = 0x40;
constexpr uint16_t kMfPopup = 0x10;
constexpr uint16_t kMfEnd = 0x80;

// Reads items up to and including the one flagged kMfEnd. A popup has no id, and its children
// follow its text directly, so they are read by recursion before the level goes on. With flags
// 0x90, a popup is the last of its level, but its children still come first.
bool ReadMenuLevel(Reader& r, std::vector<MenuItem>* out) {
    for (;;) {
        MenuItem item;
        item.flags = r.Read<uint16_t>();
        if (!(item.flags & kMfPopup)) item.id = r.Read<uint16_t>();
        item.text = r.Text();
        if (!r.ok()) return false;
        if ((item.flags & kMfPopup) && !ReadMenuLevel(r, &item.children)) return false;
        const bool last = item.flags & kMfEnd;
        out->push_back(std::move(item));
        if (last) return true;
    }
}

}  // namespace

bool ReadDialog(const void* data, size_t size, Dialog* out) {
    Reader r(data, size);
    Dialog d;
    d.style = r.Read<uint32_t>();
    d.exStyle = r.Read<uint32_t>();
    uint16_t count = r.Read<uint16_t>();
    d.x = r.Read<int16_t>();
    d.y = r.Read<int16_t>();
    d.cx = r.Read<int16_t>();
    d.cy = r.Read<int16_t>();
    d.menu = r.Field();
    d.windowClass = r.Field();
    d.caption = r.Text();
    if (d.style & kDsSetFont) {
        d.pointSize = r.Read<uint16_t>();
        d.typeface = r.Text();
    }
    // Checking ok() stops a truncated template from adding empty items up to its stated count.
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        r.Align4();
        DialogItem item;
        item.style = r.Read<uint32_t>();
        item.exStyle = r.Read<uint32_t>();
        item.x = r.Read<int16_t>();
        item.y = r.Read<int16_t>();
        item.cx = r.Read<int16_t>();
        item.cy = r.Read<int16_t>();
        item.id = r.Read<uint16_t>();
        item.windowClass = r.Field();
        item.text = r.Field();
        item.creationBytes = r.Read<uint16_t>();
        d.items.push_back(std::move(item));
    }
    // Leftover bytes count as failure as well, and *out is written only after a complete read.
    if (!r.ok() || !r.AtEnd()) return false;
    *out = std::move(d);
    return true;
}

bool ReadMenu(const void* data, size_t size, std::vector<MenuItem>* out) {
    Reader r(data, size);
    // Both header words must be 0, or the items are not read.
    if (r.Read<uint16_t>() != 0 || r.Read<uint16_t>() != 0) return false;
    std::vector<MenuItem> items;
    if (!ReadMenuLevel(r, &items) || !r.AtEnd()) return false;
    *out = std::move(items);
    return true;
}

bool ReadAccelerators(const void* data, size_t size, std::vector<Accelerator>* out) {
    if (size == 0 || size % 8 != 0) return false;
    Reader r(data, size);
    std::vector<Accelerator> table;
    for (;;) {
        Accelerator a;
        a.flags = r.Read<uint16_t>();
        a.key = r.Read<uint16_t>();
        a.id = r.Read<uint16_t>();
        r.Read<uint16_t>();
        if (!r.ok()) return false;
        table.push_back(a);
        // The flag 0x80 marks the last entry. In 24 bytes with the mark on the second entry,
        // reading stops at 16 and the AtEnd() check refuses the table.
        if (a.flags & 0x80) break;
    }
    if (!r.AtEnd()) return false;
    *out = std::move(table);
    return true;
}

}  // namespace rtest
