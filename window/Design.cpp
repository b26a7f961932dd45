/*
 * Holds the main window's fixed design as constant data: each control's name, kind, parent group
 * box, place in design pixels and caption, along with the tab orders. Lookups go by name through a
 * linear search. Sizes are scaled from kDesignDpi to a given dpi with halves rounded away from
 * zero. The outer window size is derived from the two columns of group boxes rather than stored.
 */
#include "kestrin32/window/Design.h"

#include "Version.h"

#include <array>
#include <stdexcept>

namespace kestrin::window {

namespace {

// Added to the widths of the two columns, and to twice the library group's height, in OuterSize.
constexpr int kOuterWidthMargin = 30;
constexpr int kOuterHeightMargin = 60;
// The top of each type button inside GroupBox1, index 0 for type 1. The steps are uneven, 15 or 14
// pixels.
constexpr std::array<int, kTypeCount> kTypeTops = {16,  31,  46,  60,  75,  90,  105,
                                                   119, 134, 149, 164, 178, 193, 208};
constexpr std::array<std::string_view, kTypeCount> kTypeNames = {
    "RadioButton1",  "RadioButton2",  "RadioButton3",  "RadioButton4", "RadioButton5",
    "RadioButton6",  "RadioButton7",  "RadioButton8",  "RadioButton9", "RadioButton10",
    "RadioButton11", "RadioButton12", "RadioButton13", "RadioButton14"};
constexpr std::array<std::string_view, kTypeCount> kTypeCaptions = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"};

// Index 0 stands for type 1. Every button sits at left 8, is 33 by 13 inside GroupBox1 and is
// captioned with its number.
constexpr DesignControl TypeButton(int index) {
    return {kTypeNames[index],
            Kind::RadioButton,
            "GroupBox1",
            {8, kTypeTops[index], 33, 13},
            kTypeCaptions[index]};
}

// In the design's declaration order: RadioButton13 and 14 come after Button2.
constexpr std::array<DesignControl, 26> kControls = {{
    {"GroupBox1", Kind::GroupBox, "", {8, 8, 72, 226}, "Symbol Typ"},
    TypeButton(0),
    TypeButton(1),
    TypeButton(2),
    TypeButton(3),
    TypeButton(4),
    TypeButton(5),
    TypeButton(6),
    TypeButton(7),
    TypeButton(8),
    TypeButton(9),
    TypeButton(10),
    TypeButton(11),
    {"GroupBox2", Kind::GroupBox, "", {85, 7, 324, 162}, "Symbolbibliothek"},
    {"FileListBox1", Kind::FileList, "GroupBox2", {7, 20, 138, 133}, ""},
    {"DirectoryListBox1", Kind::DirectoryList, "GroupBox2", {152, 20, 161, 109}, ""},
    {"DriveComboBox1", Kind::DriveList, "GroupBox2", {154, 136, 159, 19}, ""},
    {"GroupBox3", Kind::GroupBox, "", {85, 175, 324, 162}, "Hinzuzufüegende Datei"},
    {"FileListBox2", Kind::FileList, "GroupBox3", {7, 24, 138, 124}, ""},
    {"DirectoryListBox2", Kind::DirectoryList, "GroupBox3", {152, 24, 161, 98}, ""},
    {"DriveComboBox2", Kind::DriveList, "GroupBox3", {154, 128, 159, 19}, ""},
    {"Button1", Kind::PushButton, "", {7, 240, 72, 27}, "Kestrin"},
    {"Button2", Kind::PushButton, "", {7, 279, 72, 27}, "&Beenden"},
    TypeButton(12),
    TypeButton(13),
    {"Button3", Kind::PushButton, "", {8, 312, 73, 25}, "Hilfe"},
}};

// The tab order of the top-level controls. The pickers inside GroupBox2 and GroupBox3 have their
// own lists below.
constexpr std::array<std::string_view, 6> kTabOrder = {"GroupBox1", "GroupBox2", "GroupBox3",
                                                       "Button1",   "Button2",   "Button3"};
constexpr std::array<std::string_view, 3> kPicker1 = {"FileListBox1", "DirectoryListBox1",
                                                      "DriveComboBox1"};
constexpr std::array<std::string_view, 3> kPicker2 = {"FileListBox2", "DirectoryListBox2",
                                                      "DriveComboBox2"};

} // namespace

std::string Caption() {
    return std::string(KESTRIN32_VERSION_TEXT) + "   Torvel";
}

std::span<const DesignControl> Controls() {
    return kControls;
}

// A linear search over the table. An unknown name throws std::out_of_range instead of giving a
// default.
const DesignControl& Control(std::string_view name) {
    for (const DesignControl& control : Controls())
        if (control.name == name)
            return control;
    throw std::out_of_range("no control " + std::string(name));
}

// Types count from 1, so type 1 gives RadioButton1. Zero, a negative type or one above kTypeCount
// throws std::out_of_range through at().
std::string TypeButtonName(int type) {
    return std::string(kTypeNames.at(static_cast<std::size_t>(type - 1)));
}

std::span<const std::string_view> TabOrder() {
    return kTabOrder;
}

// Any picker number other than 1 gives the second list.
std::span<const std::string_view> PickerTabOrder(int picker) {
    return picker == 1 ? std::span<const std::string_view>(kPicker1) : kPicker2;
}

// Computes pixels*dpi/kDesignDpi in long long, so the product cannot overflow int. For example, 13
// pixels at 1.5 times kDesignDpi is 19.5 and becomes 20, and -13 becomes -20.
int Scaled(int pixels, int dpi) {
    // MulDiv rounds half away from zero.
    const long long product = static_cast<long long>(pixels) * dpi;
    const long long half = kDesignDpi / 2;
    // Integer division truncates toward zero, so a negative value is rounded on its magnitude and
    // then negated.
    return static_cast<int>(product >= 0 ? (product + half) / kDesignDpi
                                         : -((-product + half) / kDesignDpi));
}

// Each field is scaled on its own, so the scaled left plus width can differ by one from the scaled
// right edge.
Rect Scaled(const Rect& place, int dpi) {
    return {Scaled(place.left, dpi), Scaled(place.top, dpi), Scaled(place.width, dpi),
            Scaled(place.height, dpi)};
}

// The height assumes GroupBox3 is as high as GroupBox2. At kDesignDpi this gives 72+324+30 = 426
// wide and 2*162+60 = 384 high.
Size OuterSize(int dpi) {
    const int group1 = Scaled(Control("GroupBox1").place.width, dpi);
    const Rect group2 = Scaled(Control("GroupBox2").place, dpi);
    return {group1 + group2.width + kOuterWidthMargin, 2 * group2.height + kOuterHeightMargin};
}

} // namespace kestrin::window
