/*
 * Registers a named window class once per process, with the module's first icon, the arrow cursor,
 * the given procedure and a system colour as background.
 */
#include "WindowClass.h"

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, int background) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    if (GetClassInfoExW(instance, name, &type))
        return;
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    // Windows takes a system colour index plus one as a class background brush.
    type.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    type.lpszClassName = name;
    RegisterClassExW(&type);
}
