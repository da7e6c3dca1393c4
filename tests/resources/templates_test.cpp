// The dialog templates, the menu and the accelerator table, decoded back from the binary
// forms in the program's resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "tests/resources/binary_forms.h"

namespace {

// The Win32 values, written out here so that the test does not lean on the compiler's table.
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000,
                   kGroup = 0x00020000, kBorder = 0x00800000, kVScroll = 0x00200000,
                   kPopup = 0x80000000, kCaption = 0x00C00000, kSysMenu = 0x00080000,
                   kModalFrame = 0x80, kCenter = 0x800, kSetFont = 0x40, kDefPush = 0x1,
                   kAutoCheck = 0x3, kDropDownList = 0x3, kSort = 0x100, kRight = 0x2,
                   kIcon = 0x3, kNoPrefix = 0x80, kAutoHScroll = 0x80,
                   kCaptionOkButton = 0x80000000;
// Predefined window classes, stored in a template as ordinals instead of names. Low style bits
// mean different things for each class, which is why several style constants above share a value:
// 0x3 is an automatic check box on a button, a drop-down list on a combo box and an icon on a
// static.
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kComboBox = 0x85;

// Gives the bytes in place with their size, or null and 0 when the resource is absent, so the
// callers check the pointer before decoding.
std::pair<const void*, DWORD> Resource(WORD id, LPCWSTR type) {
    HINSTANCE m = QuillonModuleInstance();
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), type);
    if (r == nullptr) return {nullptr, 0};
    return {LockResource(LoadResource(m, r)), SizeofResource(m, r)};
}

// Uses expectations because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failure the caller gets an empty or partly filled dialog, so it has to assert the
// number of items before indexing them.
rtest::Dialog LoadDialog(WORD id) {
    auto [data, size] = Resource(id, RT_DIALOG);
    rtest::Dialog d;
    EXPECT_NE(data, nullptr) << "dialog " << id;
    if (data != nullptr) {
        EXPECT_TRUE(rtest::ReadDialog(data, size, &d)) << "dialog " << id;
    }
    return d;
}

// Position and size in dialog units, which scale with the dialog's font, not in pixels.
struct Box {
    int16_t x, y, cx, cy;
};

// One row describes a control in both layouts. Id, class, style and text are common to the two,
// and only the box differs, so a control changed in one template alone makes the test fail.
struct OptionsControl {
    uint16_t id;
    uint16_t windowClass;
    uint32_t style;  // besides WS_CHILD | WS_VISIBLE
    const char16_t* text;
    Box upright;  // template 106
    Box wide;     // template 113
};

// The styles shared by several rows. With the child and visible bits added, kList becomes
// 0x50210103, the whole style word expected of a combo box.
constexpr uint32_t kList = kDropDownList | kSort | kVScroll | kTabStop;
constexpr uint32_t kLabel = kRight | kGroup;
constexpr uint32_t kEditBox = kBorder | kAutoHScroll | kTabStop;

// The order is part of what is tested: row i is compared with item i, and the order in a template
// is also the tab order. For combo boxes the height includes the dropped-down list, which is why
// theirs exceed those of the edit fields.
const OptionsControl kOptionsControls[] = {
    {1, kButton, kDefPush | kTabStop, u"OK", {70, 110, 50, 14}, {128, 62, 50, 14}},
    {2, kButton, kTabStop, u"Cancel", {0, 110, 50, 14}, {128, 42, 50, 14}},
    {1001, kComboBox, kList, u"", {50, 17, 48, 44}, {131, 2, 48, 44}},
    {10001, kStatic, kLabel, u"Baudrate:", {5, 18, 43, 12}, {90, 4, 38, 12}},
    {10002, kStatic, kLabel, u"Datenbits:", {5, 33, 43, 12}, {0, 17, 43, 12}},
    {10003, kStatic, kLabel, u"Pariät:", {5, 48, 43, 12}, {0, 33, 43, 12}},
    {10004, kStatic, kLabel, u"Stopbits:", {6, 62, 43, 12}, {1, 47, 43, 12}},
    {10005, kStatic, kLabel, u"Handshake:", {6, 77, 43, 12}, {1, 62, 43, 12}},
    {1002, kComboBox, kList, u"", {50, 32, 37, 43}, {45, 17, 37, 43}},
    {1003, kComboBox, kList, u"", {50, 47, 65, 43}, {45, 32, 65, 43}},
    {1004, kComboBox, kList, u"", {50, 62, 72, 46}, {45, 47, 72, 46}},
    {1005, kComboBox, kList, u"", {50, 77, 72, 48}, {45, 62, 72, 48}},
    {1006, kEdit, kEditBox, u"", {91, 33, 31, 12}, {86, 17, 31, 12}},
    {10006, kStatic, kLabel, u"COM port:", {5, 3, 43, 12}, {0, 3, 43, 12}},
    {1007, kEdit, kEditBox, u"", {50, 3, 45, 12}, {45, 3, 45, 12}},
    {1008, kButton, kAutoCheck | kTabStop, u"Send Char by Char", {10, 95, 110, 10},
     {5, 80, 110, 10}},
};

// The id only labels the failure messages, so that a wrong box can be traced to its control.
void ExpectBox(const rtest::DialogItem& item, const Box& b, uint16_t id) {
    EXPECT_EQ(item.x, b.x) << "control " << id;
    EXPECT_EQ(item.y, b.y) << "control " << id;
    EXPECT_EQ(item.cx, b.cx) << "control " << id;
    EXPECT_EQ(item.cy, b.cy) << "control " << id;
}

TEST(DialogTemplates, BothOptionsLayoutsHoldEveryControlInTemplateOrder) {
    struct Layout {
        WORD id;
        int16_t cx, cy;
        uint16_t points;
        bool upright;
    };
    // Size and font differ between the two layouts; the style, caption, typeface and list of
    // controls do not.
    for (const Layout& l : {Layout{106, 124, 126, 7, true}, Layout{113, 186, 93, 8, false}}) {
        SCOPED_TRACE(testing::Message() << "template " << l.id);
        rtest::Dialog d = LoadDialog(l.id);
        // The whole word is compared, 0x80C008C0, so an additional style bit fails as surely as a
        // missing one.
        EXPECT_EQ(d.style, kPopup | kCaption | kModalFrame | kCenter | kSetFont);
        EXPECT_EQ(d.style & kSysMenu, 0u) << "no system menu";
        EXPECT_EQ(d.exStyle, 0u);
        EXPECT_EQ(d.cx, l.cx);
        EXPECT_EQ(d.cy, l.cy);
        EXPECT_EQ(d.caption, u"Options");
        EXPECT_EQ(d.pointSize, l.points);
        EXPECT_EQ(d.typeface, u"System");
        // Menu and window class are absent when the field is neither an ordinal nor a text; the
        // default dialog class is then used.
        EXPECT_FALSE(d.menu.isOrdinal || !d.menu.text.empty());
        EXPECT_FALSE(d.windowClass.isOrdinal || !d.windowClass.text.empty());
        // Asserted because the loop indexes kOptionsControls by the number of items decoded.
        ASSERT_EQ(d.items.size(), std::size(kOptionsControls));
        for (size_t i = 0; i < d.items.size(); ++i) {
            const rtest::DialogItem& item = d.items[i];
            const OptionsControl& want = kOptionsControls[i];
            EXPECT_EQ(item.id, want.id) << "position " << i;
            EXPECT_TRUE(item.windowClass.isOrdinal) << "control " << want.id;
            EXPECT_EQ(item.windowClass.ordinal, want.windowClass) << "control " << want.id;
            // For the OK button this is 0x1 + 0x10000 + 0x50000000 = 0x50010001.
            EXPECT_EQ(item.style, want.style | kChild | kVisible) << "control " << want.id;
            EXPECT_EQ(item.exStyle, 0u) << "control " << want.id;
            EXPECT_FALSE(item.text.isOrdinal) << "control " << want.id;
            EXPECT_EQ(item.text.text, want.text) << "control " << want.id;
            EXPECT_EQ(item.creationBytes, 0) << "control " << want.id;
            ExpectBox(item, l.upright ? want.upright : want.wide, want.id);
        }
    }
}

TEST(DialogTemplates, AboutBoxHasItsCaptionOkButtonIconAndTwoLines) {
    rtest::Dialog d = LoadDialog(103);
    // Unlike the options templates this one has the system menu and lacks the centring bit, which
    // gives 0x80C800C0.
    EXPECT_EQ(d.style, kPopup | kCaption | kSysMenu | kModalFrame | kSetFont);
    EXPECT_EQ(d.style & kCenter, 0u) << "placed by its procedure, not centred";
    EXPECT_EQ(d.exStyle, kCaptionOkButton);
    EXPECT_EQ(d.cx, 125);
    EXPECT_EQ(d.cy, 55);
    EXPECT_EQ(d.caption, u"About Quillon");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.typeface, u"System");
    ASSERT_EQ(d.items.size(), 3u);

    const rtest::DialogItem& icon = d.items[0];
    // 0xFFFF is -1 as a 16-bit id, the customary value for static controls that no code addresses.
    // All three items share it, so they are told apart by position.
    EXPECT_EQ(icon.id, 0xFFFF);
    EXPECT_EQ(icon.windowClass.ordinal, kStatic);
    EXPECT_EQ(icon.style, kIcon | kChild | kVisible);
    // Asserted before the number is read, since ordinal stays 0 when the field holds a text. 101
    // is the group whose images the picture tests examine.
    ASSERT_TRUE(icon.text.isOrdinal) << "the icon is named by its resource number";
    EXPECT_EQ(icon.text.ordinal, 101);
    ExpectBox(icon, {11, 17, 20, 20}, 0xFFFF);

    const rtest::DialogItem& name = d.items[1];
    EXPECT_EQ(name.id, 0xFFFF);
    EXPECT_EQ(name.windowClass.ordinal, kStatic);
    // With kNoPrefix an ampersand in the text is shown as it is instead of underlining the next
    // letter.
    EXPECT_EQ(name.style, kNoPrefix | kGroup | kChild | kVisible);
    EXPECT_EQ(name.text.text, u"Quillon Version 1.3");
    ExpectBox(name, {38, 10, 80, 8}, 0xFFFF);

    const rtest::DialogItem& second = d.items[2];
    EXPECT_EQ(second.id, 0xFFFF);
    EXPECT_EQ(second.windowClass.ordinal, kStatic);
    EXPECT_EQ(second.style, kGroup | kChild | kVisible);
    // Only requires that there is some text, so the wording of this line can change without
    // touching the test.
    EXPECT_FALSE(second.text.text.empty());
    ExpectBox(second, {38, 25, 70, 8}, 0xFFFF);
}

TEST(MenuResource, FileAndHelpHoldTheirCommandsInOrder) {
    auto [data, size] = Resource(102, RT_MENU);
    ASSERT_NE(data, nullptr);
    std::vector<rtest::MenuItem> menu;
    ASSERT_TRUE(rtest::ReadMenu(data, size, &menu));
    // The end flag marks the last item at its own level, as the binary form stores no item count.
    // A lost or misplaced flag would change how the rest of the data is read.
    constexpr uint16_t kMfPopup = 0x10, kMfEnd = 0x80;
    ASSERT_EQ(menu.size(), 2u);

    // A popup has no command id in the binary form, so only its flags, text and children are
    // compared.
    EXPECT_EQ(menu[0].flags, kMfPopup);
    EXPECT_EQ(menu[0].text, u"&File");
    ASSERT_EQ(menu[0].children.size(), 3u);
    struct Command {
        uint16_t flags, id;
        const char16_t* text;
    };
    // Hide, the last of the three, carries the end flag, which closes the File popup but not the
    // menu bar.
    const Command file[] = {{0, 40002, u"E&xit"}, {0, 40004, u"Options"}, {kMfEnd, 40005, u"Hide"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(menu[0].children[i].flags, file[i].flags) << "item " << i;
        EXPECT_EQ(menu[0].children[i].id, file[i].id) << "item " << i;
        EXPECT_EQ(menu[0].children[i].text, file[i].text) << "item " << i;
    }

    // Help is the last entry of the bar, so both flags are set: 0x10 + 0x80 = 0x90.
    EXPECT_EQ(menu[1].flags, kMfPopup | kMfEnd);
    EXPECT_EQ(menu[1].text, u"&Help");
    ASSERT_EQ(menu[1].children.size(), 1u);
    // The only child of its popup is also the last one and needs the end flag.
    EXPECT_EQ(menu[1].children[0].flags, kMfEnd);
    EXPECT_EQ(menu[1].children[0].id, 40003);
    EXPECT_EQ(menu[1].children[0].text, u"&About");
}

TEST(AcceleratorResource, AltSlashIsACharacterAndAltF4AVirtualKey) {
    auto [data, size] = Resource(3, RT_ACCELERATOR);
    ASSERT_NE(data, nullptr);
    std::vector<rtest::Accelerator> table;
    ASSERT_TRUE(rtest::ReadAccelerators(data, size, &table));
    // Without kVirtKey the key is a character code, with it a virtual-key code. The same number
    // means different keys: 0x73 is F4 as a virtual key but the letter s as a character.
    constexpr uint16_t kVirtKey = 0x01, kNoInvert = 0x02, kAlt = 0x10, kLast = 0x80;
    ASSERT_EQ(table.size(), 2u);
    // 0x12, without the virtual-key bit, so 0x2F is the character '/'. The id is that of the
    // menu's About command.
    EXPECT_EQ(table[0].flags, kAlt | kNoInvert);
    EXPECT_EQ(table[0].key, 0x2F);
    EXPECT_EQ(table[0].id, 40003);
    // 0x01 + 0x10 + 0x02 + 0x80 = 0x93. The last bit ends the table, which like the menu stores no
    // count, and the id is that of the menu's Exit command.
    EXPECT_EQ(table[1].flags, kVirtKey | kAlt | kNoInvert | kLast);
    EXPECT_EQ(table[1].key, 0x73);
    EXPECT_EQ(table[1].id, 40002);
}

}  // namespace
