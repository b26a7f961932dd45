#pragma once

#include <windows.h>

#include <string>

// The program's modal boxes: the message window for an unresolved reference
// (no icon) and the error display (the error icon). Each has the
// application's title, the text and one OK button, its frame centred on the
// screen of the anchor window, and every other window of the program takes
// no input until it is closed.
enum class BoxIcon { None, Error };
void ShowModalBox(HWND anchor, BoxIcon icon, const std::string& text);
