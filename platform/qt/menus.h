// Quillon Qt backend: menus as USER objects, from code or from RT_MENU resources.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/wince/user.h"

namespace qp {

class MenuObject : public GuiObject {
public:
    struct Item {
        UINT flags = 0;  // MF_ flags as given
        UINT id = 0;
        std::u16string text;
        HMENU popupHandle = nullptr;
        std::shared_ptr<MenuObject> popup;  // MF_POPUP
    };
    explicit MenuObject(bool popup) : GuiObject(GuiObjectKind::User), popup_(popup) {}
    bool IsPopup() const { return popup_; }
    std::vector<Item> items;

private:
    const bool popup_;
};

std::shared_ptr<MenuObject> LookupMenu(HMENU h);
// Parses an RT_MENU resource (MENUITEMTEMPLATEHEADER and items) into a new menu; null
// with ERROR_INVALID_DATA for a damaged one.
HMENU MenuFromTemplate(const BYTE* data, size_t size);

}  // namespace qp
