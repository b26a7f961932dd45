#pragma once

// What a screen reader makes of the window: the window is a frame, as every
// application's main window is, and a drive list is called by its accessible
// name (Qt would call it by the drive it shows), its drive being its value.
// Once is enough; later calls change nothing.
void InstallAccessibility();
