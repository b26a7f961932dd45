/*
 * Sets up the application object with a German locale and Qt's German translations, makes the help
 * viewer on first use, and runs the error display. Handle and notify both send an exception to
 * that display once it leaves a handler or an event.
 */
#include "Application.h"

#include "HelpViewer.h"
#include "ModalBox.h"
#include "kestrin32/window/Selection.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: Qt would append it to every window title.
    setApplicationName("kestrin32");
    LoadGermanTranslations();
}

Application::~Application() {
    delete viewer_;
}

HelpViewer* Application::Viewer() const {
    return viewer_;
}

Application* Application::Instance() {
    return qobject_cast<Application*>(QApplication::instance());
}

// A translator that finds no file is deleted; an installed one has the application as parent and
// lives as long as it does.
void Application::LoadGermanTranslations() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_de", "qt_de"}) {
        auto* translator = new QTranslator(this);
        if (translator->load(name, path))
            installTranslator(translator);
        else
            delete translator;
    }
}

void Application::HelpContext(int context) {
    if (!viewer_)
        viewer_ = new HelpViewer();
    viewer_->ShowTopic(helpFile_, context, mainWindow_);
}

void Application::ShowException(const std::exception& error) {
    // Boxes are centred on the main window while it shows, otherwise on the active window, which
    // may be null.
    QWidget* anchor = mainWindow_ && mainWindow_->isVisible() ? mainWindow_.data() : activeWindow();
    ShowModalBox(anchor, QMessageBox::Critical, title_,
                 QString::fromStdString(kestrin::window::ErrorDisplayText(error)));
}

void Application::Handle(const std::function<void()>& handler) {
    Application* app = Instance();
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    };
    try {
        // Depth is destroyed during unwinding, before the catch runs. With two nested calls the
        // depth is 2 at the throw, 1 in the inner catch, which rethrows, and 0 in the outer catch,
        // which shows the error.
        const Depth depth(app->handlerDepth_);
        handler();
    } catch (const std::exception& error) {
        if (app->handlerDepth_ > 0)
            throw;
        app->ShowException(error);
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
        // The event counts as handled once its error has been shown.
        return true;
    }
}
