/*
 * Tests runs started from the main window. A library is picked in FileListBox1 and an add file in
 * FileListBox2; Button1 then starts the run, and RadioButton3 picks the type the new entries join.
 * Each test writes a fresh scratch directory holding Beispiel.lib and three add files, then opens
 * the window there. Checks read the library's bytes afterwards and the boxes a ModalWatcher
 * caught. Reread reopens the window, so files written after init are listed.
 */
#include "ModalWatcher.h"
#include "OpenWindow.h"

#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {
// Holds a type 2 and a type 3 section, both naming Alpha (at 40 and 101). The last entry, "20000"
// at 102, is taken over by the first entry a type 3 run adds.
const std::string kLibrary = "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n  SYMBOLTYP,3\r\n"
                             "  DIALOG,101,Alpha,b\r\n  DIALOG,102,20000,c\r\nNAME\r\n";

// The lines of after that before does not hold.
std::vector<std::string> NewLines(const std::string& before, const std::string& after) {
    // Splits only at CRLF. Text after the last CRLF is not returned.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
             at = end + 2)
            all.push_back(text.substr(at, end - at));
        return all;
    };
    // A line that already occurs in before is never reported, even if after holds it again.
    const std::vector<std::string> old = lines(before);
    std::vector<std::string> added;
    for (const std::string& line : lines(after))
        if (std::find(old.begin(), old.end(), line) == old.end())
            added.push_back(line);
    return added;
}

} // namespace

// Runs started from the window, as a user starts them.
class RunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::ScratchDirectory> dir;
    std::unique_ptr<OpenWindow> window;
    std::string library;

    // Each click selects one file in its list, which is what a run needs.
    void Select(const QString& libraryName, const QString& addName) {
        ClickItem(Form1->FileListBox1, libraryName);
        ClickItem(Form1->FileListBox2, addName);
    }

    // Opened again, the window shows the files written since it opened.
    void Reread() {
        // Resetting first matters because the OpenWindow destructor deletes the global Form1 and
        // nulls it. If the new window were made first, that destructor would delete the new
        // window.
        window.reset();
        window = std::make_unique<OpenWindow>(Q(dir->Path()));
    }

  private slots:
    void init() {
        // A new directory per test keeps the files of one test from leaking into the next. Cleanup
        // drops the window before removing the directory.
        dir = std::make_unique<testing_support::ScratchDirectory>();
        library = *dir / "Beispiel.lib";
        WriteFile(library, kLibrary);
        // The first add file plants a new marker for the second run.
        WriteFile(*dir / "erste.add", "Gamma,@Alpha,1@,x\r\n\r\nDelta,y\r\n20000,z\r\n");
        WriteFile(*dir / "zweite.add", "Epsilon,@alpha,1@\r\n");
        // Holds four references: Beta,1 and Omega,2 are missing, the empty one is missing, and
        // Alpha,1 exists.
        WriteFile(*dir / "offen.add", "Zeta,@Beta,1@,@@,@Alpha,1@,@Omega,2@\r\n");
        window = std::make_unique<OpenWindow>(Q(dir->Path()));
    }
    void cleanup() {
        window.reset();
        dir.reset();
    }

    void aRunThroughTheWidgetsThenASecondOne() {
        Select("Beispiel.lib", "erste.add");
        // Without this radio button, a run only rewrites the library (see
        // withoutATypeTheLibraryIsOnlyRewritten).
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        // Alpha,1 resolves to 101 in type 3. Gamma takes 102 from "20000". The blank line uses up
        // 103, so Delta lands at 104 and 20000,z at 105.
        QCOMPARE(ReadFile(library), "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n  SYMBOLTYP,3\r\n"
                                    "  DIALOG,101,Alpha,b\r\n  DIALOG,102,Gamma,101,x\r\n"
                                    "  DIALOG,104,Delta,y\r\n  DIALOG,105,20000,z\r\nNAME\r\n");
        // The busy cursor from the run is gone once it ends.
        QCOMPARE(Form1->cursor().shape(), Qt::ArrowCursor);
        const std::string first = ReadFile(library);

        ClickItem(Form1->FileListBox2, "zweite.add"); // the pickers were not refreshed
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        // Epsilon takes 105 from "20000,z". The lower-case alpha,1 still resolves to 101.
        QCOMPARE(ReadFile(library), "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n  SYMBOLTYP,3\r\n"
                                    "  DIALOG,101,Alpha,b\r\n  DIALOG,102,Gamma,101,x\r\n"
                                    "  DIALOG,104,Delta,y\r\n  DIALOG,105,Epsilon,101\r\nNAME\r\n");
        // The window's engine holds the second add file's lines alone.
        QCOMPARE(NewLines(first, ReadFile(library)),
                 std::vector<std::string>{"  DIALOG,105,Epsilon,101"});
        // A run leaves no extra files behind in the directory.
        QCOMPARE(
            testing_support::ListDirectory(dir->Path()),
            (std::vector<std::string>{"Beispiel.lib", "erste.add", "offen.add", "zweite.add"}));
    }

    void nothingSelectedDoesNothing() {
        ModalWatcher watcher;
        // The first click has no file selected at all; the second has only the library.
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        ClickItem(Form1->FileListBox1, "Beispiel.lib");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        // Lets a deferred box show before the test checks that none came.
        QTest::qWait(20);
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(ReadFile(library), kLibrary);
    }

    void withoutATypeTheLibraryIsOnlyRewritten() {
        // The output shows the rules: a lone CR ends a line and gains an LF, a lone LF stays
        // inside its line, and 0x1A ends the text, so "rest" is dropped.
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
        // One box per unresolved reference, in file order. The empty reference leaves a gap of two
        // spaces in its message.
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
            // Each box shows while the run is still busy.
            QCOMPARE(seen.mainWindowCursor, Qt::WaitCursor);
            QVERIFY(qAbs(seen.frame.center().x() - 640) <= 1);
            QVERIFY(qAbs(seen.frame.center().y() - 400) <= 1);
            QVERIFY(seen.flags & Qt::WindowCloseButtonHint);
            QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QCOMPARE(seen.parent, Form1);
        }
        // A box made native must not make the window's controls native
        // windows of their own, which paint apart from it.
        for (const QWidget* child : Form1->findChildren<QWidget*>())
            QVERIFY2(child->isWindow() || child->internalWinId() == 0,
                     qPrintable(child->objectName()));
        QCOMPARE(Form1->cursor().shape(), Qt::ArrowCursor);
        // Each missing reference is written as ERROR, and the found one as 101. Zeta takes 102.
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

        // With the file back, the second run succeeds and adds no box, so the count stays 1.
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
        // The library is left byte for byte as it was.
        QCOMPARE(watcher.seen[0].text, QString("'ä' ist kein gültiger Integerwert."));
        QCOMPARE(ReadFile(library), "  SYMBOLTYP,\xE4\r\n");
    }

    // The whole message can be read, however long the name, and as it is:
    // no markup.
    void longMessagesWrap() {
        // A 400-letter name with no break point, wrapped in tags that must show as plain text.
        const std::string name = "<b>" + std::string(400, 'S') + "</b>";
        WriteFile(*dir / "lang.add", "Lang,@" + name + ",1@\r\n");
        // The window was opened before lang.add existed, so it must be reopened to list it.
        Reread();
        ClickItem(Form1->FileListBox2, "lang.add");
        ClickItem(Form1->FileListBox1, "Beispiel.lib");
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        ModalWatcher watcher;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(watcher.seen.size(), 1);
        const QString text = "Fehler : Codenummer " + Q(name) + ",1 nicht vorhanden!";
        QCOMPARE(watcher.seen[0].text, text);
        QString shown = watcher.seen[0].shownText;
        // Zero-width spaces give the long name places where it may wrap.
        QVERIFY(shown.contains(QChar(0x200B)));
        // Every run between places to break fits a line of the box.
        const QFontMetrics metrics(watcher.seen[0].textFont);
        for (const QString& run :
             shown.split(QRegularExpression("[\\s\\x{200B}]"), Qt::SkipEmptyParts))
            QVERIFY2(metrics.horizontalAdvance(run) <= watcher.seen[0].size.width(),
                     qPrintable(QString("%1 characters, %2 px")
                                    .arg(run.size())
                                    .arg(metrics.horizontalAdvance(run))));
        // Apart from those break points, the shown text is exactly the message.
        QCOMPARE(shown.remove(QChar(0x200B)), text);
        // The box stays within three quarters of a 1280-pixel width, which is 960 pixels.
        QVERIFY2(watcher.seen[0].frame.width() <= 1280 * 3 / 4,
                 qPrintable(QString::number(watcher.seen[0].frame.width())));
        QVERIFY(watcher.seen[0].size.height() > 3 * QFontMetrics(Form1->font()).height());
    }

    // A name that is not UTF-8 is the file's own: the run gets its bytes.
    void aLatin1NameIsUsedAsItIs() {
        // The name holds a byte that is not valid UTF-8. The list shows it as Müll.lib, but the
        // run must open the file by its original bytes.
        const std::string latin1 = *dir / "M\xfcll.lib";
        WriteFile(latin1, kLibrary);
        Reread();
        QVERIFY(Texts(Form1->FileListBox1).contains(QString::fromUtf8("Müll.lib")));
        Select(QString::fromUtf8("Müll.lib"), "erste.add");
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        ModalWatcher watcher;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(watcher.seen.isEmpty());
        QVERIFY(ReadFile(latin1).find("Gamma,101,x") != std::string::npos);
    }

    // While another run holds the library, this one waits: the window goes
    // on painting and its timers tick, the busy cursor shows, and input
    // waits for the run's end.
    void waitingForTheLockKeepsTheWindowAlive() {
        // The test takes an exclusive flock on the library, as another run would. The thread
        // closes the descriptor after 600 ms, and that releases the lock.
        const int held = ::open(library.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);
        Select("Beispiel.lib", "erste.add");
        QTest::mouseClick(Form1->RadioButton3, Qt::LeftButton);
        std::thread other([held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            ::close(held);
        });
        int ticks = 0;
        int busy = 0;
        QTimer ticker;
        // The timer fires every 20 ms, giving about 30 ticks over the 600 ms wait. This shows the
        // event loop keeps running, and how many ticks saw the wait cursor.
        connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            busy += Form1->cursor().shape() == Qt::WaitCursor;
        });
        ticker.start(20);
        // Returns only after the run has got the lock and finished.
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        other.join();
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY2(busy >= 5, qPrintable(QString::number(busy)));
        QCOMPARE(Form1->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(ReadFile(library).find("Gamma,101,x") != std::string::npos);
    }

    // The window was started as the program starts it (SIGXFSZ ignored).
    void aFileSizeLimitIsAnErrorNotTheEndOfTheWindow() {
        // Files may grow to 32 bytes only, so rewriting the longer library fails.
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
        // After the failed write, the library and the directory are unchanged.
        QCOMPARE(ReadFile(library), kLibrary);
        QCOMPARE(
            testing_support::ListDirectory(dir->Path()),
            (std::vector<std::string>{"Beispiel.lib", "erste.add", "offen.add", "zweite.add"}));

        // The selections are still in place, so the same run now succeeds.
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(ReadFile(library) != kLibrary);
    }
};

// Returns a new test object that the caller owns.
QObject* MakeRunTest() {
    return new RunTest;
}

#include "RunTest.moc"
