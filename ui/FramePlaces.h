#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where frames go on a screen. Sizes and places are about the frame (the
// outer size), as the design gives them.

// frame, moved just far enough to lie wholly inside available (where it fits).
QRect KeepInside(QRect frame, const QRect& available);

// The top left of a frame of size frame centred on area.
QPoint CentredTopLeft(const QSize& frame, const QRect& area);

// Where a frame of size frame goes beside the frame main, inside available:
// right, left, below, above, whichever fits first; else as near the right as
// the screen allows, and no larger than it.
QRect Beside(const QRect& main, QSize frame, const QRect& available);
