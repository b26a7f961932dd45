#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The frame that the window manager puts around top-level windows, and where
// frames go on a screen. Sizes and places are about the frame (the outer
// size), as the design gives them.

// Asks the window manager, before the window is first shown, which frame it
// will give it (X11: _NET_REQUEST_FRAME_EXTENTS), waiting a moment for the
// answer. No margins without a window manager or off X11.
QMargins FrameBeforeShow(QWidget* window); // window must be created (winId)

// frame, moved just far enough to lie wholly inside available (where it fits).
QRect KeepInside(QRect frame, const QRect& available);

// The top left of a frame of size frame centred on area.
QPoint CentredTopLeft(const QSize& frame, const QRect& area);
