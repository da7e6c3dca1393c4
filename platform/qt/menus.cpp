// Quillon Qt backend: menus as USER objects, from code or from RT_MENU resources.
#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/resources/resources.h"
#include "platform/qt/menus.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"

namespace qp {
namespace {

const WORD kEnd = 0x0080;  // MF_END: the last item of its level

HMENU NewMenu(bool popup) {
    return reinterpret_cast<HMENU>(InsertHandle(std::make_shared<MenuObject>(popup)));
}

// Works depth first: pop-ups go before the menu that holds them. A handle that no longer resolves
// is passed over, so a pop-up destroyed earlier on its own does not stop the rest.
void DestroyTree(HMENU h) {
    std::shared_ptr<MenuObject> m = LookupMenu(h);
    if (!m) return;
    for (const MenuObject::Item& item : m->items)
        if (item.popupHandle) DestroyTree(item.popupHandle);
    RemoveHandle(reinterpret_cast<HANDLE>(h));
}

// Failure is sticky: a read past the end clears ok, yields 0 and leaves pos where it was. Callers
// can therefore read several fields and test ok once before using them.
struct Reader {
    const BYTE* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;

    WORD Word() {
        if (pos + 2 > size) {
            ok = false;
            return 0;
        }
        // Low byte first, whatever the host's order or the data's alignment: bytes 34 12 give
        // 0x1234.
        WORD w = static_cast<WORD>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return w;
    }
    std::u16string Text() {
        std::u16string s;
        for (;;) {
            WORD c = Word();
            // Text cut off by the end of the data comes back partial; only ok tells it from a
            // terminated one.
            if (!ok || c == 0) return s;
            s.push_back(static_cast<char16_t>(c));
        }
    }
};

// One level of items, up to the one marked MF_END; pop-ups read their own level.
bool ReadLevel(Reader& r, HMENU into, int depth) {
    // Bounds the recursion on damaged data: the top level is depth 0, so 17 nested levels pass.
    if (depth > 16) return false;
    for (;;) {
        WORD flags = r.Word();
        if (!r.ok) return false;
        // The end mark belongs to the template, not the item: 0x0090 is stored as 0x0010
        // (MF_POPUP), while the raw flags still end the level below.
        UINT itemFlags = flags & ~kEnd;
        if (flags & MF_POPUP) {
            // A pop-up has no id word: its text follows the flags directly, then its own items.
            std::u16string text = r.Text();
            HMENU sub = NewMenu(true);
            if (!r.ok || !ReadLevel(r, sub, depth + 1)) {
                // Not yet appended to its parent, so the caller's clean-up of the parent would not
                // reach it.
                DestroyTree(sub);
                return false;
            }
            AppendMenuW(into, itemFlags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else {
            WORD id = r.Word();
            std::u16string text = r.Text();
            if (!r.ok) return false;
            // An all-zero entry stands for a separator, also when it is the last one (flags
            // 0x0080).
            if (id == 0 && text.empty() && itemFlags == 0) itemFlags = MF_SEPARATOR;
            AppendMenuW(into, itemFlags, id, text.c_str());
        }
        if (flags & kEnd) return true;
    }
}

}  // namespace

std::shared_ptr<MenuObject> LookupMenu(HMENU h) { return LookupHandle<MenuObject>(reinterpret_cast<HANDLE>(h)); }

HMENU MenuFromTemplate(const BYTE* data, size_t size) {
    Reader r{data, size};
    WORD version = r.Word();
    WORD offset = r.Word();
    if (!r.ok || version != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The offset counts from the end of the two header words: 4 puts the first item at byte 8.
    r.pos += offset;
    HMENU menu = NewMenu(false);
    if (r.pos >= size) return menu;  // an empty menu
    if (!ReadLevel(r, menu, 0)) {
        DestroyTree(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}

}  // namespace qp

HMENU CreateMenu() { return qp::NewMenu(false); }
HMENU CreatePopupMenu() { return qp::NewMenu(true); }

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    std::shared_ptr<qp::MenuObject> menu = qp::LookupMenu(hMenu);
    if (!menu) return qp::FailWith(ERROR_INVALID_MENU_HANDLE);
    qp::MenuObject::Item item;
    item.flags = uFlags;
    if (uFlags & MF_POPUP) {
        item.popupHandle = reinterpret_cast<HMENU>(uIDNewItem);
        item.popup = qp::LookupMenu(item.popupHandle);
        // DestroyTree removes a handle only after its items, so a menu holding itself would
        // recurse without end.
        if (!item.popup || item.popupHandle == hMenu) return qp::FailWith(ERROR_INVALID_MENU_HANDLE);
    } else {
        item.id = static_cast<UINT>(uIDNewItem);
    }
    if (!(uFlags & MF_SEPARATOR) && lpNewItem != nullptr)
        for (LPCWSTR p = lpNewItem; *p; ++p) item.text.push_back(*p);
    menu->items.push_back(std::move(item));
    return TRUE;
}

BOOL DestroyMenu(HMENU hMenu) {
    if (!qp::LookupMenu(hMenu)) return qp::FailWith(ERROR_INVALID_MENU_HANDLE);
    qp::DestroyTree(hMenu);
    return TRUE;
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
    HRSRC res = FindResourceW(hInstance, lpMenuName, RT_MENU);
    if (res == nullptr) return nullptr;
    HGLOBAL data = LoadResource(hInstance, res);
    if (data == nullptr) return nullptr;
    return qp::MenuFromTemplate(static_cast<const BYTE*>(LockResource(data)), SizeofResource(hInstance, res));
}
