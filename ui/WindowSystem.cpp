#include "WindowSystem.h"

#include "NoWindowSystem.h"
#include "X11WindowSystem.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

WindowSystem*& StandIn() {
    static WindowSystem* standIn = nullptr;
    return standIn;
}

} // namespace

WindowSystem& WindowSystem::Current() {
    if (StandIn() != nullptr)
        return *StandIn();
    // Made with the application object and gone with it.
    static QPointer<WindowSystem> current;
    // QPointer turns null once the application object deletes its child, so the next call builds a
    // new one.
    if (!current) {
        std::unique_ptr<WindowSystem> made = MakeX11WindowSystem();
        if (!made)
            made = std::make_unique<NoWindowSystem>();
        current = made.release();
        current->setParent(qGuiApp);
    }
    return *current;
}

void WindowSystem::SetStandIn(WindowSystem* standIn) {
    StandIn() = standIn;
}
