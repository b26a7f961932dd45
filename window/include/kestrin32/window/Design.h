#pragma once

#include "kestrin32/window/Geometry.h"

#include <span>
#include <string>
#include <string_view>

// The window as the design draws it: its texts, its frame, its controls with
// their places at 96 dpi, the tab order, and how all of it scales at another
// screen resolution. Both fronts build their window from these figures.
namespace kestrin::window {

// "Kestrin32 Version 1.0.1.1   Torvel": the window's caption.
std::string Caption();
// The application's title: the task bar's, and every message and error box's.
inline constexpr std::string_view kTitle = "Kestrin23";
// The frame's top left on every start, in screen pixels.
inline constexpr Point kInitialPlace{485, 109};
// The design's font and its character height in pixels at 96 dpi.
inline constexpr std::string_view kFontName = "MS Sans Serif";
inline constexpr int kFontHeight = 10;
// The resolution the design's pixels are given at.
inline constexpr int kDesignDpi = 96;
inline constexpr std::string_view kHelpFile = "Kestrin32.HLP";
inline constexpr int kHelpContext = 10;
inline constexpr int kStatusBarHeight = 17;
inline constexpr int kTypeCount = 14;

enum class Kind { GroupBox, RadioButton, FileList, DirectoryList, DriveList, PushButton };

struct DesignControl {
    std::string_view name; // "GroupBox1", "RadioButton7", ...
    Kind kind;
    std::string_view parent; // empty for the window itself
    Rect place;              // in the parent's client area, at 96 dpi
    std::string_view caption;
};

// Every control but the status bar, in the design's declaration order.
std::span<const DesignControl> Controls();
// The control of that name; throws std::out_of_range for another name.
const DesignControl& Control(std::string_view name);
// "RadioButton1" ... "RadioButton14" for 1 ... 14.
std::string TypeButtonName(int type);

// The window's own controls in tab order, then within each picker group.
std::span<const std::string_view> TabOrder();
std::span<const std::string_view> PickerTabOrder(int picker); // 1 or 2

// A design figure at dpi, rounded as the system's MulDiv rounds.
int Scaled(int pixels, int dpi);
Rect Scaled(const Rect& place, int dpi);

// The outer size the window keeps: GroupBox1's and GroupBox2's widths as
// scaled at dpi plus 30, twice GroupBox2's height plus 60; the 30 and 60 do
// not scale. 426 x 384 at 96 dpi.
Size OuterSize(int dpi);

} // namespace kestrin::window
