#pragma once

#include <QString>

// A modal message window for the user to acknowledge: the application's
// title, the text, one OK button, no icon, centred on the screen. The other
// windows take no input until it is closed.
void ShowMessageWindow(const QString& text);
