#include "Application.h"
#include "Unit1.h"
#include "Version.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/Files.h"
#include "kestrin32/ProcessSetup.h"

#include <QIcon>

#include <cstring>
#include <iostream>
#include <string>

namespace {

const std::string kHelpText =
    "Aufruf: kestrin32 [Qt-Optionen] [--help | --version]\n"
    "\n"
    "Öffnet das Fenster von Kestrin32: oben die Symbolbibliothek wählen, unten\n"
    "die Datei mit den hinzuzufügenden Einträgen, einen Symboltyp ankreuzen und\n"
    "\"Kestrin\" drücken. Die Bibliothek wird über eine Arbeitsdatei im zuletzt\n"
    "geöffneten Verzeichnis neu geschrieben. \"Hilfe\" zeigt die Hilfedatei\n"
    "Kestrin32.HLP.\n"
    "\n"
    "Optionen:\n"
    "  --help      diese Hilfe anzeigen\n"
    "  --version   Versionsangabe anzeigen\n"
    "Die Optionen von Qt (etwa -platform, -display) gelten wie immer.\n"
    "Ohne Fenster arbeitet kestrin32-merge (siehe man kestrin32-merge).\n";

int Print(const std::string& text) {
    try {
        kestrin::files::WriteAll(1, text.data(), text.size());
    } catch (const kestrin::EngineError& error) {
        std::cerr << "kestrin32: " << kestrin::WithFullStop(error.what()) << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    kestrin::PrepareProcess();
    // Answered before Qt looks for a display: no window is needed for them.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return Print(std::string("Kestrin32 Version ") + KESTRIN32_VERSION + "\n");
        if (std::strcmp(argv[i], "--help") == 0)
            return Print(kHelpText);
    }

    Application app(argc, argv);
    // Qt has taken its own options; whatever is left is not the program's.
    const QStringList rest = app.arguments().mid(1);
    if (!rest.isEmpty()) {
        std::cerr << "kestrin32: Unbekanntes Argument '" << rest.first().toStdString() << "'.\n"
                  << "Aufruf: kestrin32 [Qt-Optionen] [--help | --version]\n";
        return 2;
    }
    app.SetTitle("Kestrin23");
    // The window manager and the software centre know the program by these.
    QGuiApplication::setDesktopFileName("org.example.kestrin32");
    QGuiApplication::setWindowIcon(QIcon::fromTheme("kestrin32", QIcon(":/kestrin32.png")));
    Form1 = new TForm1();
    Form1->show();
    const int result = app.exec();
    delete Form1;
    return result;
}
