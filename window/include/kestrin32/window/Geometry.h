#pragma once

// Places and sizes in pixels, the way both fronts hand them around: a frame
// is the outer rectangle of a window, title bar included.
namespace kestrin::window {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int Right() const { return left + width; } // one past the last column
    int Bottom() const { return top + height; }
    bool operator==(const Rect&) const = default;
};

// frame, moved just far enough to lie wholly inside available (where it fits;
// where it does not, its top left stays inside).
Rect KeepInside(Rect frame, const Rect& available);

// The top left of a frame of size frame centred on area.
Point CentredTopLeft(Size frame, const Rect& area);

// Where a frame of size frame goes beside the frame main, inside available:
// right, left, below, above, whichever fits first; else narrower on the wider
// side if that leaves a readable width; else as near the right as the screen
// allows. Never larger than available.
Rect Beside(const Rect& main, Size frame, const Rect& available);

} // namespace kestrin::window
