#include "ModalWatcher.h"
#include "OpenWindow.h"

#include <sys/resource.h>

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {
const std::string kLibrary = "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n  SYMBOLTYP,3\r\n"
                             "  DIALOG,101,Alpha,b\r\n  DIALOG,102,20000,c\r\nNAME\r\n";
} // namespace

// Runs started from the window, as a user starts them.
class RunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::ScratchDirectory> dir;
    std::unique_ptr<OpenWindow> window;
    std::string library;

    void Select(const QString& libraryName, const QString& addName) {
        ClickItem(Form1->FileListBox1, libraryName);
        ClickItem(Form1->FileListBox2, addName);
    }

  private slots:
    void init() {
        dir = std::make_unique<testing_support::ScratchDirectory>();
        library = *dir / "Beispiel.lib";
        WriteFile(library, kLibrary);
        // The first add file plants a new marker for the second run.
        WriteFile(*dir / "erste.add", "Gamma,@Alpha,1@,x\r\n\r\nDelta,y\r\n20000,z\r\n");
        WriteFile(*dir / "zweite.add", "Epsilon,@alpha,1@\r\n");
        WriteFile(*dir / "offen.add", "Zeta,@Beta,1@,@@,@Alpha,1@,@Omega,2@\r\n");
        window = std::make_unique<OpenWindow>(Q(dir->Path()));
    }
    void cleanup() {
        window.reset();
        dir.reset();
    }

    void aRunThroughTheWidgetsThenASecondOne() {
        Select("Beispiel.lib", "erste.add");
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(ReadFile(library), "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n  SYMBOLTYP,3\r\n"
                                    "  DIALOG,101,Alpha,b\r\n  DIALOG,102,Gamma,101,x\r\n"
                                    "  DIALOG,104,Delta,y\r\n  DIALOG,105,20000,z\r\nNAME\r\n");
        QCOMPARE(Form1->cursor().shape(), Qt::ArrowCursor);

        ClickItem(Form1->FileListBox2, "zweite.add"); // the pickers were not refreshed
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(ReadFile(library), "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n  SYMBOLTYP,3\r\n"
                                    "  DIALOG,101,Alpha,b\r\n  DIALOG,102,Gamma,101,x\r\n"
                                    "  DIALOG,104,Delta,y\r\n  DIALOG,105,Epsilon,101\r\nNAME\r\n");
        QCOMPARE(testing_support::AllOf(Form1->Engine().AddLines()),
                 std::vector<std::string>{"Epsilon,@alpha,1@"});
        QCOMPARE(
            testing_support::ListDirectory(dir->Path()),
            (std::vector<std::string>{"Beispiel.lib", "erste.add", "offen.add", "zweite.add"}));
    }

    void nothingSelectedDoesNothing() {
        ModalWatcher watcher;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        ClickItem(Form1->FileListBox1, "Beispiel.lib");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(ReadFile(library), kLibrary);
    }

    void withoutATypeTheLibraryIsOnlyRewritten() {
        WriteFile(library, "  SYMBOLTYP,3\r  DIALOG,7,20000,\nNAME\x1Arest");
        Select("Beispiel.lib", "erste.add");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(ReadFile(library), "  SYMBOLTYP,3\r\n  DIALOG,7,20000,\nNAME\r\n");
    }

    void unresolvedReferencesAreAnsweredOneByOne() {
        Select("Beispiel.lib", "offen.add");
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        ModalWatcher watcher;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(watcher.seen.size(), 3);
        const QString texts[] = {"Fehler : Codenummer Beta,1 nicht vorhanden!",
                                 "Fehler : Codenummer  nicht vorhanden!",
                                 "Fehler : Codenummer Omega,2 nicht vorhanden!"};
        for (int i = 0; i < 3; ++i) {
            const auto& seen = watcher.seen[i];
            QCOMPARE(seen.text, texts[i]);
            QCOMPARE(seen.title, QString("Kestrin23"));
            QCOMPARE(seen.icon, QMessageBox::NoIcon);
            QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(seen.modality, Qt::ApplicationModal);
            QCOMPARE(seen.mainWindowCursor, Qt::WaitCursor);
            QVERIFY(qAbs(seen.frame.center().x() - 640) <= 1);
            QVERIFY(qAbs(seen.frame.center().y() - 400) <= 1);
            QVERIFY(seen.flags & Qt::WindowCloseButtonHint);
            QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        }
        QCOMPARE(Form1->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(ReadFile(library).find("  DIALOG,102,Zeta,ERROR,ERROR,101,ERROR\r\n") !=
                std::string::npos);
    }

    void aLibraryDeletedAfterListingIsReportedAndTheWindowGoesOn() {
        Select("Beispiel.lib", "erste.add");
        ::unlink(library.c_str());
        ModalWatcher watcher;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].title, QString("Kestrin23"));
        QCOMPARE(watcher.seen[0].text, QString("Datei nicht gefunden."));
        QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(watcher.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!(watcher.seen[0].flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(qAbs(watcher.seen[0].frame.center().y() - 400) <= 1);
        QCOMPARE(Form1->cursor().shape(), Qt::ArrowCursor);

        WriteFile(library, kLibrary);
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY(ReadFile(library).find("Gamma,101,x") != std::string::npos);
    }

    void conversionErrorsKeepTheirOwnEnding() {
        WriteFile(library, "  SYMBOLTYP,\xE4\r\n");
        Select("Beispiel.lib", "erste.add");
        ModalWatcher watcher;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].text, QString("'ä' ist kein gültiger Integerwert."));
        QCOMPARE(ReadFile(library), "  SYMBOLTYP,\xE4\r\n");
    }

    // The window was started as the program starts it (SIGXFSZ ignored).
    void aFileSizeLimitIsAnErrorNotTheEndOfTheWindow() {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 32;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        Select("Beispiel.lib", "erste.add");
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        {
            ModalWatcher watcher;
            QTest::mouseClick(Form1->Button1, Qt::LeftButton);
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.seen[0].text, QString("Zu wenig Speicherplatz."));
            QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
        }
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        QCOMPARE(ReadFile(library), kLibrary);
        QCOMPARE(
            testing_support::ListDirectory(dir->Path()),
            (std::vector<std::string>{"Beispiel.lib", "erste.add", "offen.add", "zweite.add"}));

        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(ReadFile(library) != kLibrary);
    }
};

QObject* MakeRunTest() {
    return new RunTest;
}

#include "RunTest.moc"
