/*
 * With no X11 support, no display is reachable and no X11 window system is made.
 */
#include "X11WindowSystem.h"

bool XDisplayReachable() {
    return false;
}

std::unique_ptr<WindowSystem> MakeX11WindowSystem() {
    return nullptr;
}
