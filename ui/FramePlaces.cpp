/*
 * Works out where frames go on a screen. KeepInside slides a rectangle into an area, and
 * CentredTopLeft centres a size on an area. Beside tries the four sides of another frame in a
 * fixed order, then a narrowed frame on the wider of left and right, and last the right of it,
 * pushed inside the area.
 */
#include "FramePlaces.h"

namespace {

// Narrower than this a window beside another is hard to read.
constexpr int kLeastWidth = 300;

} // namespace

// Right and bottom are pulled in before left and top, so a frame larger than available ends up on
// its top left. For example, a frame spanning 0..999 in 0..799 first moves to -200..799, then back
// to 0..999.
QRect KeepInside(QRect frame, const QRect& available) {
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return frame;
}

// Odd differences round toward zero, and a frame larger than the area gets a negative offset: 900
// wide on 800 gives area.left() - 50.
QPoint CentredTopLeft(const QSize& frame, const QRect& area) {
    return area.topLeft() +
           QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
}

QRect Beside(const QRect& main, QSize frame, const QRect& available) {
    // The size is capped first, so a side as large as the whole screen can always take the frame.
    frame = frame.boundedTo(available.size());
    // The room on each side: right, left, below, above.
    const QRect sides[] = {
        QRect(QPoint(main.right() + 1, available.top()), available.bottomRight()),
        QRect(available.topLeft(), QPoint(main.left() - 1, available.bottom())),
        QRect(QPoint(available.left(), main.bottom() + 1), available.bottomRight()),
        QRect(available.topLeft(), QPoint(available.right(), main.top() - 1)),
    };
    // Each candidate touches main: right and left share its top edge, below and above share its
    // left edge.
    const QPoint nextTo[] = {
        {main.right() + 1, main.top()},
        {main.left() - frame.width(), main.top()},
        {main.left(), main.bottom() + 1},
        {main.left(), main.top() - frame.height()},
    };
    // The first side with room for the whole frame wins, and KeepInside slides the frame along
    // that side until it lies within it.
    for (int k = 0; k < 4; ++k)
        if (sides[k].width() >= frame.width() && sides[k].height() >= frame.height())
            return KeepInside(QRect(nextTo[k], frame), sides[k]);
    // Nowhere whole: narrower beside it, on the wider side, if that leaves
    // a readable window.
    const QRect& wider = sides[0].width() >= sides[1].width() ? sides[0] : sides[1];
    // For example, a frame 800 wide with 720 to the right and less to the left becomes 720 wide,
    // keeping its height.
    if (wider.width() >= kLeastWidth)
        return KeepInside(
            QRect(QPoint(wider.left(), main.top()), QSize(wider.width(), frame.height())), wider);
    // Here the frame may overlap main, since only the screen bounds it.
    return KeepInside(QRect(QPoint(main.right() + 1, main.top()), frame), available);
}
