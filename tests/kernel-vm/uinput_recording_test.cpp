// The comparison the uinput layout tests make, on recordings made up here: it must see the
// faults it looks for, and let through what cannot matter.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kernel-vm/uinput_recording.h"

namespace {

using namespace vmtest;

// Hand-built input goes through Chords, WithoutFirstReturn, ReadEvents and ReadWevKeys, and the
// results are compared with exact fault texts, chord names and decoded text. The layout tables are
// then checked in three steps: their entries line up with kLine, a compiled keymap gives each
// listed character, and de and fr part from us at the expected characters. Several tests index a
// table by position in kLine, so they lean on that line-up. The tests share no state and can run
// in any order.
struct ChordCase {
    const char* what;
    std::vector<KeyEvent> events;
    std::string fault;  // empty: the events are well formed
};

TEST(UinputRecording, ChordsTakeModifiersInAnyOrderButOnlyAroundTheirKey) {
    // Each pair is a key code and a value; 42 and 54 are the two Shifts, 100 is AltGr, 44 is Z and
    // 21 is Y. Event numbers count from 0: in "Shift up before its key", Shift down is 0, Z down
    // is 1 and the early Shift up is 2. A key left down has no event number, since it shows only
    // once the list has ended.
    const std::vector<ChordCase> cases = {
        {"Shift and AltGr in either order", {{54, 1}, {100, 1}, {5, 1}, {5, 0}, {54, 0}, {100, 0}}, ""},
        {"Shift held over two keys", {{42, 1}, {2, 1}, {2, 0}, {3, 1}, {3, 0}, {42, 0}}, ""},
        {"Shift up before its key", {{42, 1}, {44, 1}, {42, 0}, {44, 0}},
         "KEY_LEFTSHIFT came up while KEY_Z was down (event 2)"},
        {"Shift down after its key", {{44, 1}, {42, 1}, {44, 0}, {42, 0}},
         "KEY_LEFTSHIFT went down while KEY_Z was down (event 1)"},
        {"two keys down at once", {{44, 1}, {21, 1}, {44, 0}, {21, 0}},
         "KEY_Y went down while KEY_Z was down (event 1)"},
        {"a key left down", {{44, 1}}, "KEY_Z was left down"},
        {"a modifier left down", {{42, 1}, {44, 1}, {44, 0}}, "KEY_LEFTSHIFT was left down"},
        {"a key up that never went down", {{44, 0}}, "KEY_Z came up without going down (event 0)"},
        {"a repeat", {{44, 1}, {44, 2}, {44, 0}}, "KEY_Z sent value 2 (event 1)"},
    };
    for (const ChordCase& c : cases) {
        // Fresh for each case, so a fault from the case before cannot stand in for one that Chords
        // failed to write.
        std::string fault;
        Chords(c.events, &fault);
        EXPECT_EQ(fault, c.fault) << c.what;
    }
}

TEST(UinputRecording, ChordsHoldTheModifiersDownAtTheKeysPress) {
    std::string fault;
    // Both modifiers are down when key 5 is pressed and up again before key 21, so the first chord
    // carries both and the second none.
    std::vector<Chord> chords =
        Chords({{42, 1}, {100, 1}, {5, 1}, {5, 0}, {100, 0}, {42, 0}, {21, 1}, {21, 0}}, &fault);
    ASSERT_EQ(fault, "");
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(Describe(chords[0]), "Shift+AltGr+KEY_4");
    EXPECT_EQ(Describe(chords[1]), "KEY_Y");
    // Index 9 is a position in kLine, so it means the same character in every layout; only the
    // accepted ways differ.
    EXPECT_TRUE(Matches(chords[0], LayoutNamed("fr").keys[9]));   // '$' on fr, the second way
    EXPECT_FALSE(Matches(chords[0], LayoutNamed("de").keys[9]));  // not on de
    // Shift+4 is the dollar sign on de, so the kOther bit alone must spoil the match: the
    // modifiers have to be equal, not merely include Shift.
    EXPECT_FALSE(Matches(Chord{KEY_4, kShift | kOther}, LayoutNamed("de").keys[9]));
}

TEST(UinputRecording, TheFirstReturnIsLeftOutWholeOrInPart) {
    // Code 28 is Return: caught whole, caught only as its release, and missed. Each time just the
    // press and release of Z may remain.
    const std::vector<std::vector<KeyEvent>> recordings = {
        {{28, 1}, {28, 0}, {44, 1}, {44, 0}},
        {{28, 0}, {44, 1}, {44, 0}},
        {{44, 1}, {44, 0}},
    };
    for (const auto& r : recordings) {
        std::vector<KeyEvent> rest = WithoutFirstReturn(r);
        ASSERT_EQ(rest.size(), 2u);
        EXPECT_EQ(rest[0].code, KEY_Z);
    }
}

// Each layout's table is written for the line: one entry per character, in order, then LF.
TEST(UinputRecording, EachLayoutsKeysFollowTheLine) {
    const std::string line = std::string(kLine) + "\n";
    // Without a fixed count, an empty list would let the loop below pass without checking a thing.
    ASSERT_EQ(Layouts().size(), 3u);
    for (const Layout& layout : Layouts()) {
        // Stops the test here on a mismatch, because the loop indexes both sequences with the same
        // i.
        ASSERT_EQ(layout.keys.size(), line.size()) << layout.name;
        for (size_t i = 0; i < line.size(); ++i) {
            EXPECT_EQ(layout.keys[i].c, line[i]) << layout.name << " at " << i;
            EXPECT_FALSE(layout.keys[i].ways.empty()) << layout.name << " at " << i;
        }
    }
    // An unknown name gives an empty table, not a failure, so a loop over a misspelt layout would
    // run zero times and pass.
    EXPECT_TRUE(LayoutNamed("xx").keys.empty());
}

struct RecordingCase {
    const char* text;
    // The events and reported fields are compared only in cases whose error is empty.
    size_t events;
    bool reported;
    std::string error;
};

TEST(UinputRecording, ReadsKeyEventsAndSeesAKeyWithoutItsReport) {
    // A syn line stands for the SYN_REPORT. In the second case the release has none after it, so
    // reported is false though both events are still returned; an empty recording has no key
    // waiting for a report and counts as reported.
    const std::vector<RecordingCase> cases = {
        {"key 42 1\nsyn\nkey 42 0\nsyn\n", 2, true, ""},
        {"key 42 1\nsyn\nkey 42 0\n", 2, false, ""},
        {"", 0, true, ""},
        {"key 42\n", 0, true, "a line not understood: key 42"},
        {"rel 1 2\n", 0, true, "a line not understood: rel 1 2"},
    };
    // The process id keeps test processes running at the same time from writing over each other's
    // recording.
    std::string path = ::testing::TempDir() + "/uinput-recording-" + std::to_string(getpid());
    for (const RecordingCase& c : cases) {
        {
            // Opening truncates the previous case's text, and the inner block closes the stream so
            // that the text is on file before ReadEvents opens it.
            std::ofstream out(path);
            out << c.text;
        }
        bool reported = false;
        std::string error;
        std::vector<KeyEvent> events = ReadEvents(path, &reported, &error);
        EXPECT_EQ(error, c.error) << c.text;
        if (c.error.empty()) {
            EXPECT_EQ(events.size(), c.events) << c.text;
            EXPECT_EQ(reported, c.reported) << c.text;
        }
    }
    // Removing the file also sets up the last check, where the same path must be reported as
    // missing.
    std::remove(path.c_str());
    std::string error;
    bool reported = false;
    ReadEvents(path, &reported, &error);
    EXPECT_EQ(error, "no recording at " + path);
}

TEST(UinputRecording, ReadsTheTextAWaylandClientGotUpToTheLinesReturn) {
    // The first Return comes before any text and is dropped; Shift and the release of Y have empty
    // text and add nothing. The sharp s is two UTF-8 bytes, and the apostrophe is logged as three
    // quotes in a row, so a reader stopping at the first closing quote would lose it. The second
    // Return ends the line, which sends the 2 to after.
    const std::string log =
        "[13:     wl_keyboard] enter: serial: 16; surface: 3\n"
        "[13:     wl_keyboard] key: serial: 17; time: 13900; key: 36; state: 1 (pressed)\n"
        "                      sym: Return       (65293), utf8: ''\n"
        "[13:     wl_keyboard] key: serial: 19; time: 13944; key: 50; state: 1 (pressed)\n"
        "                      sym: Shift_L      (65505), utf8: ''\n"
        "[13:     wl_keyboard] modifiers: serial: 0; group: 0\n"
        "[13:     wl_keyboard] key: serial: 21; time: 13956; key: 52; state: 1 (pressed)\n"
        "                      sym: Y            (89), utf8: 'Y'\n"
        "[13:     wl_keyboard] key: serial: 22; time: 13958; key: 52; state: 0 (released)\n"
        "                      sym: Y            (89), utf8: ''\n"
        "[13:     wl_keyboard] key: serial: 27; time: 13993; key: 20; state: 1 (pressed)\n"
        "                      sym: ssharp       (223), utf8: '\xc3\x9f'\n"
        "[13:     wl_keyboard] key: serial: 28; time: 13993; key: 49; state: 1 (pressed)\n"
        "                      sym: apostrophe   (39), utf8: '''\n"
        "[13:     wl_keyboard] key: serial: 55; time: 14124; key: 36; state: 1 (pressed)\n"
        "                      sym: Return       (65293), utf8: ''\n"
        "[13:     wl_keyboard] key: serial: 57; time: 14130; key: 11; state: 1 (pressed)\n"
        "                      sym: 2            (50), utf8: '2'\n";
    ClientKeys keys = ReadWevKeys(log);
    EXPECT_EQ(keys.text, "Y\xc3\x9f'");
    EXPECT_TRUE(keys.lineEnded);
    EXPECT_EQ(keys.after, "2");

    // Cut just before the second Return, the log keeps its text but must not count as ended by the
    // first one.
    ClientKeys unended = ReadWevKeys(log.substr(0, log.find("[13:     wl_keyboard] key: serial: 55")));
    EXPECT_EQ(unended.text, "Y\xc3\x9f'");
    EXPECT_FALSE(unended.lineEnded);
    EXPECT_FALSE(ReadWevKeys("").lineEnded);
}

// The tables are written by hand from the symbol files; here each way they accept is typed
// on the layout's keymap, compiled by xkbcommon as a desktop compiles it (rules evdev, model
// pc105), and must give its character: a slip in a table shows here, apart from the program.
TEST(UinputRecording, EachWayOfEachTableTypesItsCharacterOnTheLayoutsKeymap) {
    // The flag keeps XKB_DEFAULT_ environment variables from filling in the empty variant and
    // options, so the result does not depend on the user's session.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    ASSERT_NE(context, nullptr);
    for (const Layout& layout : Layouts()) {
        xkb_rule_names names = {"evdev", "pc105", layout.name, "", ""};
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_NE(keymap, nullptr) << layout.name;
        for (const Character& c : layout.keys) {
            for (const Chord& way : c.ways) {
                // A new state for each way, since a modifier pressed for one would otherwise still
                // be held for the next.
                xkb_state* state = xkb_state_new(keymap);
                // xkb key codes are the Linux ones + 8.
                if (way.modifiers & kShift) xkb_state_update_key(state, KEY_LEFTSHIFT + 8, XKB_KEY_DOWN);
                if (way.modifiers & kAltGr) xkb_state_update_key(state, KEY_RIGHTALT + 8, XKB_KEY_DOWN);
                // Read after the modifiers are down, because the state picks the symbol by the
                // level they select.
                xkb_keysym_t sym = xkb_state_key_get_one_sym(state, static_cast<xkb_keycode_t>(way.key + 8));
                // Handled apart because converting LF would give the Linefeed keysym, while the
                // key pressed is Return.
                if (c.c == '\n') {
                    EXPECT_EQ(sym, static_cast<xkb_keysym_t>(XKB_KEY_Return)) << layout.name << " " << Describe(way);
                } else {
                    EXPECT_EQ(sym, xkb_utf32_to_keysym(static_cast<uint32_t>(c.c)))
                        << layout.name << ": " << Describe(way) << " for '" << c.c << "'";
                }
                xkb_state_unref(state);
            }
        }
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
}

// And a layout's table is not another's: a table copied from us would pass the check above
// only for us.
TEST(UinputRecording, TheDeAndFrTablesDifferFromTheUsOneWhereTheLayoutsDo) {
    // Each string lists the characters typed differently from us; those left out must be typed the
    // same. On de, for example, Z and y trade keys while the digits stay put.
    const std::vector<std::pair<const char*, std::string>> differ = {
        {"de", "Zy-/+"},
        {"fr", "Z-12./%$"},
    };
    for (const auto& d : differ) {
        const Layout& layout = LayoutNamed(d.first);
        const Layout& us = LayoutNamed("us");
        for (size_t i = 0; i < layout.keys.size(); ++i) {
            // Only the first us way is tried, against all the ways the other layout accepts. For
            // the dollar sign, fr takes Shift+AltGr+4 but not the us Shift+4, so same is false.
            bool same = Matches(us.keys[i].ways[0], layout.keys[i]);
            bool shouldDiffer = d.second.find(layout.keys[i].c) != std::string::npos;
            EXPECT_EQ(same, !shouldDiffer) << d.first << " '" << layout.keys[i].c << "'";
        }
    }
}

// The decode the console test sets beside the console's own text: keys as an xkbcommon
// client reads them, dead keys composed.
TEST(UinputRecording, XkbTextReadsKeysAsAnXkbClientOfTheLayout) {
    struct Case {
        const char* layout;
        std::vector<KeyEvent> events;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"us", {{42, 1}, {10, 1}, {10, 0}, {11, 1}, {11, 0}, {42, 0}, {28, 1}, {28, 0}}, "()\r"},
        {"de", {{42, 1}, {9, 1}, {9, 0}, {42, 0}, {44, 1}, {44, 0}}, "(y"},
        // de: the dead circumflex, then Space; Shift+the dead acute key (a dead grave), Space.
        {"de", {{41, 1}, {41, 0}, {57, 1}, {57, 0}, {42, 1}, {13, 1}, {13, 0}, {42, 0}, {57, 1}, {57, 0}}, "^`"},
        // A dead key and a letter compose; AltGr (right Alt) gives the third level.
        {"de", {{41, 1}, {41, 0}, {18, 1}, {18, 0}, {100, 1}, {16, 1}, {16, 0}, {100, 0}}, "\xc3\xaa@"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(XkbText(c.events, c.layout, &error), c.text) << c.layout;
        EXPECT_EQ(error, "");
    }
}

}  // namespace
