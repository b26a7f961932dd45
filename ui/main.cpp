#include "Application.h"
#include "Unit1.h"
#include "Version.h"
#include "X11WindowSystem.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/ProcessSetup.h"
#include "kestrin32/StandardOutput.h"
#include "kestrin32/window/Design.h"

#include <QIcon>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

namespace {

const std::string kUsage = "Aufruf: kestrin32 [Qt-Optionen] [--help | --version]\n";

const char* const kHelpAfterUsage =
    "\n"
    "Öffnet das Fenster von Kestrin32: oben die Symbolbibliothek wählen, unten\n"
    "die Zusatzdatei mit den neuen Einträgen, einen Symboltyp auswählen und\n"
    "„Kestrin“ drücken. Die Bibliothek wird über eine Arbeitsdatei im zuletzt\n"
    "geöffneten Verzeichnis neu geschrieben. Fehler werden in einem Fehlerfenster\n"
    "gemeldet; danach arbeitet das Programm weiter. „Hilfe“ zeigt die Hilfedatei\n"
    "Kestrin32.HLP.\n"
    "\n"
    "Optionen:\n"
    "  --help      diese Hilfe anzeigen\n"
    "  --version   Versionsangabe anzeigen\n"
    "Die Optionen von Qt (etwa -platform, -display) gelten wie in jedem\n"
    "Qt-Programm.\n"
    "Ohne Fenster arbeitet kestrin32-merge (siehe man kestrin32-merge).\n";

int Print(const std::string& text) {
    return kestrin::PrintAskedFor(text, [](const kestrin::EngineError& error) {
        std::cerr << "kestrin32: " << kestrin::WithFullStop(error.what()) << '\n';
    });
}

// Qt's own options, as QGuiApplication and QApplication take them; the first
// ones take a value.
const std::set<std::string> kQtOptionsWithValue = {"platform",
                                                   "platformpluginpath",
                                                   "platformtheme",
                                                   "plugin",
                                                   "qwindowgeometry",
                                                   "geometry",
                                                   "qwindowicon",
                                                   "icon",
                                                   "qwindowtitle",
                                                   "title",
                                                   "session",
                                                   "display",
                                                   "name",
                                                   "style",
                                                   "stylesheet",
                                                   "qmljsdebugger",
                                                   "visual"};
const std::set<std::string> kQtOptions = {"reverse", "widgetcount", "nograb",
                                          "dograb",  "sync",        "testability"};

// The first argument that is neither the program's nor Qt's, or null.
const char* UnknownArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name.size() < 2 || name[0] != '-')
            return argv[i];
        name.erase(0, name[1] == '-' ? 2 : 1);
        const auto equals = name.find('=');
        const bool valueGiven = equals != std::string::npos;
        if (valueGiven)
            name.erase(equals);
        if (kQtOptionsWithValue.count(name) != 0) {
            if (!valueGiven)
                ++i;
        } else if (valueGiven || kQtOptions.count(name) == 0) {
            return argv[i];
        }
    }
    return nullptr;
}

bool PlatformChosen(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0 ||
            std::strncmp(argv[i], "--platform=", 11) == 0)
            return true;
    return false;
}

// Up to 128 pixels: Qt leaves out a window icon that does not fit one X
// request (256 kB where the server has no big requests), and the 256 one
// alone does not.
QIcon ProgramIcon() {
    QIcon icon;
    for (const char* size : {"16", "32", "48", "64", "128"})
        icon.addFile(QString(":/icons/%1.png").arg(size));
    return icon;
}

[[noreturn]] void NoDisplay() {
    std::cerr << "kestrin32: Keine grafische Anzeige gefunden.\n";
    std::_Exit(1);
}

// Qt ends the process when its platform cannot start; the user hears why in
// German, and no core is dumped.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        NoDisplay();
    std::cerr << message.toLocal8Bit().constData() << '\n';
}

} // namespace

int main(int argc, char** argv) {
    kestrin::PrepareProcess();
    // Answered before Qt looks for a display: no window is needed for them.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return Print(KESTRIN32_VERSION_TEXT "\n");
        if (std::strcmp(argv[i], "--help") == 0)
            return Print(kUsage + kHelpAfterUsage);
    }

    if (const char* unknown = UnknownArgument(argc, argv)) {
        std::cerr << "kestrin32: Unbekanntes Argument „" << unknown << "“.\n" << kUsage;
        return 2;
    }
    // A window placed where the design puts it needs X: under Wayland a
    // client cannot place its window, but Xwayland is there for that. The
    // user's own choice of platform stands.
    bool onWayland = false;
    const bool chosen = PlatformChosen(argc, argv);
    if (!chosen) {
        if (XDisplayReachable()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "wayland");
            onWayland = true;
        } else {
            NoDisplay();
        }
    }
    const QtMessageHandler usual = qInstallMessageHandler(StartupMessages);
    Application app(argc, argv);
    qInstallMessageHandler(usual);
    if (!chosen)
        qunsetenv("QT_QPA_PLATFORM"); // not for the programs it starts
    if (onWayland)
        std::cerr << "kestrin32: Ohne X-Anzeige läuft das Fenster unter Wayland; wo es steht, "
                     "bestimmt dort der Compositor.\n";
    // Qt has taken its own options; whatever is left is not the program's.
    const QStringList rest = app.arguments().mid(1);
    if (!rest.isEmpty()) {
        std::cerr << "kestrin32: Unbekanntes Argument „" << rest.first().toStdString() << "“.\n"
                  << kUsage;
        return 2;
    }
    app.SetTitle(QString::fromUtf8(kestrin::window::kTitle.data(),
                                   static_cast<qsizetype>(kestrin::window::kTitle.size())));
    // The window manager and the software centre know the program by these.
    QGuiApplication::setDesktopFileName("org.example.kestrin32");
    // The window library's resources come from a static library, which the
    // linker would leave out unless asked for.
    Q_INIT_RESOURCE(kestrin32);
    // The program's own icon in every size, whatever icon theme is set.
    QGuiApplication::setWindowIcon(ProgramIcon());
    Form1 = new TForm1();
    Form1->show();
    const int result = app.exec();
    delete Form1;
    return result;
}
