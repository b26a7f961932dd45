/*
 * Places windows on the screen by rectangle arithmetic. A frame can be pushed back into an area or
 * centred on one. A second window can be put beside a main one: right, left, below and above are
 * tried in that order, and when none has room the frame is squeezed into the wider side. All
 * placements end with the same keep-inside step.
 */
#include "kestrin32/window/Geometry.h"

#include <algorithm>

namespace kestrin::window {

namespace {
// Narrower than this a help text is hard to read.
constexpr int kLeastWidth = 300;
} // namespace

Rect KeepInside(Rect frame, const Rect& available) {
    // Right and bottom are corrected first, then left and top. A frame larger than the area
    // therefore ends flush with the top-left and overhangs the right and bottom.
    if (frame.Right() > available.Right())
        frame.left = available.Right() - frame.width;
    if (frame.Bottom() > available.Bottom())
        frame.top = available.Bottom() - frame.height;
    frame.left = std::max(frame.left, available.left);
    frame.top = std::max(frame.top, available.top);
    return frame;
}

Point CentredTopLeft(Size frame, const Rect& area) {
    // A frame larger than the area gives a top-left before the area's start, and odd differences
    // are halved with truncation.
    return {area.left + (area.width - frame.width) / 2,
            area.top + (area.height - frame.height) / 2};
}

Rect Beside(const Rect& main, Size frame, const Rect& available) {
    // Clamped first, so no side test fails only because the frame exceeds the whole area.
    frame.width = std::min(frame.width, available.width);
    frame.height = std::min(frame.height, available.height);
    // The room on each side: right, left, below, above.
    const Rect sides[] = {
        {main.Right(), available.top, available.Right() - main.Right(), available.height},
        {available.left, available.top, main.left - available.left, available.height},
        {available.left, main.Bottom(), available.width, available.Bottom() - main.Bottom()},
        {available.left, available.top, available.width, main.top - available.top},
    };
    const Point nextTo[] = {
        {main.Right(), main.top},
        {main.left - frame.width, main.top},
        {main.left, main.Bottom()},
        {main.left, main.top - frame.height},
    };
    // The first side that fits the whole frame wins. The frame touches main and is shifted only
    // within that side.
    for (int k = 0; k < 4; ++k)
        if (sides[k].width >= frame.width && sides[k].height >= frame.height)
            return KeepInside({nextTo[k].x, nextTo[k].y, frame.width, frame.height}, sides[k]);
    // Ties go to the right. When even the wider side is narrower than 300, the frame is put right
    // of main and kept inside the whole area, where it may cover main.
    const Rect& wider = sides[0].width >= sides[1].width ? sides[0] : sides[1];
    if (wider.width >= kLeastWidth)
        return KeepInside({wider.left, main.top, wider.width, frame.height}, wider);
    return KeepInside({main.Right(), main.top, frame.width, frame.height}, available);
}

} // namespace kestrin::window
