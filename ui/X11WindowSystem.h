#pragma once

#include "WindowSystem.h"

#include <memory>

// The program's side of X. Built with xcb; without it there is no X here:
// no display is reachable and no X window system is made.

// An X display is set and takes a connection (Xwayland counts): the start-up
// then runs Qt on X, where a window may be placed.
bool XDisplayReachable();

// The window system over Qt's own X connection: frame extents by property,
// sizes by geometry, the pointer by query, and the property's changes seen as
// they arrive. Null when Qt does not run on X.
std::unique_ptr<WindowSystem> MakeX11WindowSystem();
