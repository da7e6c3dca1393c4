// Quillon Qt backend: reading dialog templates (DLGTEMPLATE and DLGTEMPLATEEX) into plain data.
#include "platform/qt/dialog_template.h"

#include <cstring>

namespace qp {
namespace {

// A bounds-checked little-endian reader over the template's bytes.
class Reader {
public:
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    // Every multi-byte read goes through here, low byte first: bytes 34 12 give 0x1234. A failed
    // read leaves the position where it was.
    bool Word(WORD* v) {
        if (pos_ + 2 > size_) return false;
        *v = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    // Reinterprets the 16 bits as signed, so 0xFFFF reads as -1; coordinates may be negative.
    bool Short(short* v) {
        WORD w;
        if (!Word(&w)) return false;
        *v = static_cast<short>(w);
        return true;
    }
    // The low word comes first. If only the high word is missing, the low one is already consumed,
    // so a caller has to give up on failure.
    bool Dword(DWORD* v) {
        WORD lo, hi;
        if (!Word(&lo) || !Word(&hi)) return false;
        *v = static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
        return true;
    }
    bool Byte(BYTE* v) {
        if (pos_ + 1 > size_) return false;
        *v = data_[pos_++];
        return true;
    }
    // A terminated UTF-16 text.
    bool Text(std::u16string* out) {
        // Running out of bytes before the zero word fails, with the characters read so far left in
        // out.
        out->clear();
        for (;;) {
            WORD c;
            if (!Word(&c)) return false;
            if (c == 0) return true;
            out->push_back(static_cast<char16_t>(c));
        }
    }
    // 0x0000 (none), 0xFFFF and an ordinal, or a terminated text.
    bool NameOrOrd(NameOrOrdinal* out) {
        WORD first;
        if (!Word(&first)) return false;
        if (first == 0x0000) {
            out->kind = NameOrOrdinal::None;
            return true;
        }
        if (first == 0xFFFF) {
            out->kind = NameOrOrdinal::Ordinal;
            return Word(&out->ordinal);
        }
        out->kind = NameOrOrdinal::Text;
        // The first word was already a character of the text, so step back and let Text read it
        // again.
        pos_ -= 2;
        return Text(&out->text);
    }
    bool Skip(size_t n) {
        // Compares with the bytes that remain; pos_ never exceeds size_, so the subtraction cannot
        // wrap.
        if (n > size_ - pos_) return false;
        pos_ += n;
        return true;
    }
    // Items start on 4-byte boundaries counted from the start of the template.
    bool AlignDword() { return Skip((4 - pos_ % 4) % 4); }

private:
    // Borrowed, not copied: the template bytes must outlive the reader.
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
};

constexpr DWORD kSetFont = 0x40;  // DS_SETFONT (DS_SHELLFONT includes it)

bool ReadItem(Reader& r, bool extended, DialogItem* item) {
    // At offset 30 this skips 2 bytes, at 32 none. Padding that would run past the end fails the
    // item.
    if (!r.AlignDword()) return false;
    if (extended) {
        DWORD id;
        if (!r.Dword(&item->helpId) || !r.Dword(&item->exStyle) || !r.Dword(&item->style) ||
            !r.Short(&item->x) || !r.Short(&item->y) || !r.Short(&item->cx) ||
            !r.Short(&item->cy) || !r.Dword(&id))
            return false;
        // A 32-bit id of 0xFFFFFFFF becomes -1 here, while the 16-bit id below is widened
        // unsigned.
        item->id = static_cast<int>(id);
    } else {
        WORD id;
        if (!r.Dword(&item->style) || !r.Dword(&item->exStyle) || !r.Short(&item->x) ||
            !r.Short(&item->y) || !r.Short(&item->cx) || !r.Short(&item->cy) || !r.Word(&id))
            return false;
        item->id = id;
    }
    // The count has to be read and its bytes skipped even though they are unused, or the next item
    // would be read from the wrong place.
    WORD extraBytes;
    if (!r.NameOrOrd(&item->cls) || !r.NameOrOrd(&item->text) || !r.Word(&extraBytes))
        return false;
    // Creation data is handed to custom controls only, which we do not make.
    if (!r.Skip(extraBytes)) return false;
    // An unrecognised class gives Unknown and does not fail the parse.
    item->kind = ControlKindOf(item->cls);
    return true;
}

// Folds only A to Z on both sides, independent of the locale.
bool AsciiEqualNoCase(const std::u16string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
        if (c != static_cast<char16_t>(d)) return false;
    }
    return true;
}

}  // namespace

ControlKind ControlKindOf(const NameOrOrdinal& cls) {
    static const struct {
        WORD ordinal;
        const char* name;
        ControlKind kind;
    } kClasses[] = {
        {0x0080, "button", ControlKind::Button},     {0x0081, "edit", ControlKind::Edit},
        {0x0082, "static", ControlKind::Static},     {0x0083, "listbox", ControlKind::ListBox},
        {0x0084, "scrollbar", ControlKind::ScrollBar}, {0x0085, "combobox", ControlKind::ComboBox},
    };
    for (const auto& c : kClasses) {
        if (cls.kind == NameOrOrdinal::Ordinal && cls.ordinal == c.ordinal) return c.kind;
        if (cls.kind == NameOrOrdinal::Text && AsciiEqualNoCase(cls.text, c.name)) return c.kind;
    }
    return ControlKind::Unknown;
}

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
    // Null arguments leave out untouched. After this it is reset, so a later failure leaves it
    // partly filled.
    if (!data || !out) return false;
    *out = DialogTemplate();
    Reader r(static_cast<const BYTE*>(data), size);

    WORD first, second;
    if (!r.Word(&first) || !r.Word(&second)) return false;
    // The first two words tell the formats apart. Unless they are 1 and 0xFFFF, they are the
    // halves of the older format's style: 0x00C0 and 0x80C8 make 0x80C800C0.
    out->extended = first == 1 && second == 0xFFFF;
    WORD count;
    if (out->extended) {
        if (!r.Dword(&out->helpId) || !r.Dword(&out->exStyle) || !r.Dword(&out->style))
            return false;
    } else {
        out->style = static_cast<DWORD>(first) | (static_cast<DWORD>(second) << 16);
        if (!r.Dword(&out->exStyle)) return false;
    }
    if (!r.Word(&count) || !r.Short(&out->x) || !r.Short(&out->y) || !r.Short(&out->cx) ||
        !r.Short(&out->cy))
        return false;
    NameOrOrdinal title;
    if (!r.NameOrOrd(&out->menu) || !r.NameOrOrd(&out->cls) || !r.NameOrOrd(&title))
        return false;
    // A title given as an ordinal is consumed but dropped, leaving the title empty.
    if (title.kind == NameOrOrdinal::Text) out->title = title.text;

    // Without this style bit the font fields are absent from the data, and the items follow
    // directly.
    if (out->style & kSetFont) {
        out->hasFont = true;
        if (!r.Word(&out->pointSize)) return false;
        if (out->extended) {
            BYTE italic, charset;
            // The charset is read only to move past it to the typeface.
            if (!r.Word(&out->weight) || !r.Byte(&italic) || !r.Byte(&charset)) return false;
            out->italic = italic != 0;
        }
        if (!r.Text(&out->typeface)) return false;
    }

    // Items vary in length, so each can be found only by reading the one before it. If one fails,
    // the vector keeps its full size with the unread items at their defaults.
    out->items.resize(count);
    for (auto& item : out->items)
        if (!ReadItem(r, out->extended, &item)) return false;
    return true;
}

}  // namespace qp
