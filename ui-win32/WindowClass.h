#pragma once

#include <windows.h>

// The program's own kind of top-level window: its icon, the arrow cursor,
// that background and that procedure, registered once for the process
// (a second call for the same name does nothing).
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, int background);
