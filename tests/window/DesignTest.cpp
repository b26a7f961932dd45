/*
 * Checks the design data on its own, without a window: texts, each control's place and parent
 * group box, the outer frame size per dpi, the rounding of Scaled, and the Tab orders of the top
 * level and of a picker. Control looks up a control by name and throws std::out_of_range for a
 * name the design lacks.
 */
#include "kestrin32/window/Design.h"

#include <gtest/gtest.h>

namespace kw = kestrin::window;

TEST(DesignTest, TextsAreTheDesignsOwn) {
    EXPECT_EQ(kw::Caption(), "Kestrin32 Version 1.0.1.1   Torvel");
    EXPECT_EQ(kw::kTitle, "Kestrin23");
    EXPECT_EQ(kw::Control("GroupBox3").caption, "Hinzuzufüegende Datei");
    EXPECT_EQ(kw::Control("Button2").caption, "&Beenden");
    EXPECT_EQ(kw::Control("RadioButton14").caption, "14");
}

TEST(DesignTest, ControlsStandWhereTheDesignPutsThem) {
    struct Case {
        const char* name;
        kw::Rect place;
        const char* parent;
    };
    // Places inside a group box are relative to it; an empty parent marks a top-level control.
    const Case cases[] = {
        {"GroupBox1", {8, 8, 72, 226}, ""},
        {"RadioButton1", {8, 16, 33, 13}, "GroupBox1"},
        {"RadioButton4", {8, 60, 33, 13}, "GroupBox1"},
        {"RadioButton13", {8, 193, 33, 13}, "GroupBox1"},
        {"RadioButton14", {8, 208, 33, 13}, "GroupBox1"},
        {"GroupBox2", {85, 7, 324, 162}, ""},
        {"DirectoryListBox1", {152, 20, 161, 109}, "GroupBox2"},
        {"DriveComboBox2", {154, 128, 159, 19}, "GroupBox3"},
        {"FileListBox2", {7, 24, 138, 124}, "GroupBox3"},
        {"Button3", {8, 312, 73, 25}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kw::Control(c.name).place, c.place) << c.name;
        EXPECT_EQ(kw::Control(c.name).parent, c.parent) << c.name;
    }
    EXPECT_EQ(kw::Controls().size(), 26u); // all but the status bar
    EXPECT_THROW(kw::Control("Button4"), std::out_of_range);
}

TEST(DesignTest, TheFrameKeepsItsMarginsWhileTheControlsScale) {
    // At 96 dpi the width is 72 + 324 + 30 = 426, from the widths of GroupBox1 and GroupBox2, and
    // the height is 2 × 162 + 60 = 384, from GroupBox2's height. The margins are added unscaled.
    EXPECT_EQ(kw::OuterSize(96), (kw::Size{426, 384}));
    // 72 + 324 at 1.5 is 594, plus 30; twice 243, plus 60.
    EXPECT_EQ(kw::OuterSize(144), (kw::Size{624, 546}));
    // At 120 dpi, 72 and 324 scale to 90 and 405, and 162 × 1.25 = 202.5 rounds up to 203.
    EXPECT_EQ(kw::OuterSize(120), (kw::Size{90 + 405 + 30, 2 * 203 + 60}));
}

TEST(DesignTest, ScalingRoundsHalfAwayFromZero) {
    struct Case {
        int pixels, dpi, scaled;
    };
    // 27 × 1.5 = 40.5 becomes 41, 13 × 1.25 = 16.25 becomes 16, and -3 × 1.5 = -4.5 becomes -5; at
    // 96 dpi the value stays.
    for (const Case c : {Case{27, 144, 41}, Case{13, 120, 16}, Case{10, 144, 15}, Case{7, 120, 9},
                         Case{17, 96, 17}, Case{-3, 144, -5}})
        EXPECT_EQ(kw::Scaled(c.pixels, c.dpi), c.scaled) << c.pixels << " at " << c.dpi;
    EXPECT_EQ(kw::Scaled(kw::Rect{7, 240, 72, 27}, 144), (kw::Rect{11, 360, 108, 41}));
}

TEST(DesignTest, TabOrderRunsThroughTheGroupsThenTheButtons) {
    // The picker order is file list, then directory list, then drive list, the same order the
    // window's Tab test expects inside each group.
    const auto order = kw::TabOrder();
    EXPECT_EQ(std::vector<std::string_view>(order.begin(), order.end()),
              (std::vector<std::string_view>{"GroupBox1", "GroupBox2", "GroupBox3", "Button1",
                                             "Button2", "Button3"}));
    const auto lower = kw::PickerTabOrder(2);
    EXPECT_EQ(
        std::vector<std::string_view>(lower.begin(), lower.end()),
        (std::vector<std::string_view>{"FileListBox2", "DirectoryListBox2", "DriveComboBox2"}));
}
