// Dialog templates read into plain data (both binary forms, never past their end), and
// dialog units to pixels with the fixed base units.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qt/dialog_template.h"
#include "platform/qt/dialog_units.h"
#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "resources/resource.h"

namespace {

using qp::ControlKind;
using qp::DialogTemplate;
using qp::NameOrOrdinal;

struct Bytes {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

Bytes ProgramDialog(WORD id) {
    HINSTANCE inst = QuillonModuleInstance();
    HRSRC found = FindResourceW(inst, MAKEINTRESOURCEW(id), RT_DIALOG);
    return {static_cast<const BYTE*>(LockResource(LoadResource(inst, found))), SizeofResource(inst, found)};
}

TEST(DialogTemplateTest, ProgramTemplatesReadBackWithEveryControl) {
    const ControlKind B = ControlKind::Button, C = ControlKind::ComboBox, S = ControlKind::Static,
                      E = ControlKind::Edit;
    struct Case {
        WORD id;
        const char16_t* title;
        short cx, cy;
        WORD points;
        std::vector<ControlKind> kinds;
        std::vector<int> ids;
    } cases[] = {
        {IDD_OPTIONS_UPRIGHT, u"Options", 124, 126, 7,
         {B, B, C, S, S, S, S, S, C, C, C, C, E, S, E, B},
         {1, 2, 1001, 10001, 10002, 10003, 10004, 10005, 1002, 1003, 1004, 1005, 1006, 10006, 1007, 1008}},
        {IDD_OPTIONS_WIDE, u"Options", 186, 93, 8,
         {B, B, C, S, S, S, S, S, C, C, C, C, E, S, E, B},
         {1, 2, 1001, 10001, 10002, 10003, 10004, 10005, 1002, 1003, 1004, 1005, 1006, 10006, 1007, 1008}},
        {IDD_ABOUTBOX, u"About Quillon", 125, 55, 8, {S, S, S}, {0xFFFF, 0xFFFF, 0xFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "template " << c.id);
        Bytes b = ProgramDialog(c.id);
        ASSERT_NE(b.data, nullptr);
        DialogTemplate t;
        ASSERT_TRUE(qp::ParseDialogTemplate(b.data, b.size, &t));
        EXPECT_FALSE(t.extended);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.cx, c.cx);
        EXPECT_EQ(t.cy, c.cy);
        EXPECT_TRUE(t.hasFont);
        EXPECT_EQ(t.pointSize, c.points);
        EXPECT_EQ(t.typeface, u"System");
        EXPECT_EQ(t.menu.kind, NameOrOrdinal::None);
        EXPECT_EQ(t.cls.kind, NameOrOrdinal::None);
        std::vector<ControlKind> kinds;
        std::vector<int> ids;
        for (const auto& item : t.items) {
            kinds.push_back(item.kind);
            ids.push_back(item.id);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(ids, c.ids);
    }
    // What the About box needs beyond that: its caption OK, its icon by ordinal.
    DialogTemplate about;
    Bytes b = ProgramDialog(IDD_ABOUTBOX);
    ASSERT_TRUE(qp::ParseDialogTemplate(b.data, b.size, &about));
    EXPECT_EQ(about.exStyle, static_cast<DWORD>(WS_EX_CAPTIONOKBTN));
    EXPECT_EQ(about.items[0].style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
    EXPECT_EQ(about.items[0].text.kind, NameOrOrdinal::Ordinal);
    EXPECT_EQ(about.items[0].text.ordinal, IDI_QUILLON);
    EXPECT_EQ(about.items[1].text.text, u"Quillon Version 1.3");
}

TEST(DialogTemplateTest, TemplateCutShortIsRejected) {
    for (WORD id : {IDD_OPTIONS_UPRIGHT, IDD_OPTIONS_WIDE, IDD_ABOUTBOX}) {
        Bytes b = ProgramDialog(id);
        ASSERT_GT(b.size, 8u);
        DialogTemplate t;
        // The resource may end in up to 3 bytes of padding; any shorter cut loses data.
        for (DWORD n = 0; n + 3 < b.size; ++n)
            EXPECT_FALSE(qp::ParseDialogTemplate(b.data, n, &t)) << "template " << id << " cut to " << n;
        EXPECT_TRUE(qp::ParseDialogTemplate(b.data, b.size, &t));
    }
}

TEST(DialogTemplateTest, ExtendedTemplateReadsWeightIdsAndNamedClasses) {
    std::vector<WORD> w;
    auto word = [&](WORD v) { w.push_back(v); };
    auto dword = [&](DWORD v) {
        word(static_cast<WORD>(v & 0xFFFF));
        word(static_cast<WORD>(v >> 16));
    };
    auto text = [&](const std::u16string& s) {
        for (char16_t c : s) word(c);
        word(0);
    };
    auto align = [&] {
        if (w.size() % 2) word(0);
    };
    word(1);
    word(0xFFFF);       // DLGTEMPLATEEX
    dword(77);          // help id
    dword(0x00000400);  // extended style
    dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
    word(2);
    word(3), word(4), word(150), word(60);
    word(0);  // no menu
    word(0);  // no class
    text(u"Ex");
    word(9), word(700);
    word(0x0001);  // italic, charset 0
    text(u"Sans");
    align();
    dword(5), dword(0), dword(WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON);
    word(10), word(11), word(40), word(14);
    dword(70000);  // ids are 32 bits here
    word(0xFFFF), word(0x0080);
    text(u"Go");
    word(2), word(0xCDAB);  // two bytes of creation data
    align();
    dword(0), dword(0), dword(WS_CHILD | CBS_DROPDOWNLIST);
    word(10), word(30), word(60), word(40);
    dword(12);
    text(u"comboBox");
    word(0xFFFF), word(101);
    word(0);

    DialogTemplate t;
    size_t size = w.size() * 2;
    ASSERT_TRUE(qp::ParseDialogTemplate(w.data(), size, &t));
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.helpId, 77u);
    EXPECT_EQ(t.exStyle, 0x400u);
    EXPECT_EQ(t.title, u"Ex");
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.weight, 700);
    EXPECT_TRUE(t.italic);
    EXPECT_EQ(t.typeface, u"Sans");
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].id, 70000);
    EXPECT_EQ(t.items[0].kind, ControlKind::Button);
    EXPECT_EQ(t.items[0].text.text, u"Go");
    EXPECT_EQ(t.items[1].kind, ControlKind::ComboBox);  // by name, letter case aside
    EXPECT_EQ(t.items[1].text.kind, NameOrOrdinal::Ordinal);
    EXPECT_EQ(t.items[1].text.ordinal, 101);
    EXPECT_EQ(t.items[1].cy, 40);
    EXPECT_FALSE(qp::ParseDialogTemplate(w.data(), size - 2, &t));
}

TEST(DialogUnitsTest, BaseUnitsAreFixedPerPointSizeAndRoundHalfAway) {
    struct Units {
        int points, cx, cy;
    } units[] = {{8, 6, 13}, {7, 5, 11}, {0, 6, 13}, {10, 8, 16}};
    for (const Units& u : units) {
        qp::DialogBaseUnits b = qp::BaseUnitsForPointSize(u.points);
        EXPECT_EQ(b.cx, u.cx) << u.points << " point";
        EXPECT_EQ(b.cy, u.cy) << u.points << " point";
    }
    struct Mul {
        int a, b, c, result;
    } muls[] = {{70, 5, 4, 88}, {-70, 5, 4, -88}, {1, 1, 2, 1}, {3, 11, 8, 4}, {45, 5, 4, 56}, {7, 96, 72, 9}};
    for (const Mul& m : muls) EXPECT_EQ(qp::MulDivRound(m.a, m.b, m.c), m.result) << m.a << "*" << m.b << "/" << m.c;
    EXPECT_EQ(qp::DialogFontPixelSize(8), 11);
    EXPECT_EQ(qp::DialogFontPixelSize(7), 9);
}

}  // namespace
