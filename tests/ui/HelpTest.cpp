/*
 * Tests the help feature through the real main window. A click on Button3, or F1 once help has
 * been opened, shows a HelpViewer that Application keeps. The viewer lives on after the main
 * window that opened it. Each test gets a fresh OpenWindow in a scratch directory, and cleanup
 * deletes it, so Form1 exists only during a test.
 */
#include "Application.h"
#include "HelpViewer.h"
#include "OpenWindow.h"

#include <QPushButton>
#include <QTextBrowser>

namespace {

// The text as the viewer shows it.
QString Shown(const HelpViewer* viewer) {
    // Uses the first QTextBrowser child and expects the viewer to have one.
    return viewer->findChild<QTextBrowser*>()->toPlainText();
}

} // namespace

// The help button, F1 and the small viewer.
class HelpTest : public QObject {
    Q_OBJECT

    testing_support::ScratchDirectory dir;
    std::unique_ptr<OpenWindow> window;

  private slots:
    // OpenWindow sets the global Form1 that every test here uses.
    void init() { window = std::make_unique<OpenWindow>(Q(dir.Path())); }
    void cleanup() { window.reset(); }

    void f1WaitsForTheFirstClickThenShowsTopic10() {
        Application* app = Application::Instance();
        Form1->Button3->setFocus();
        QTest::keyClick(Form1->Button3, Qt::Key_F1);
        // Before the first click, F1 shows nothing, whether or not a viewer exists yet.
        QVERIFY(app->Viewer() == nullptr || !app->Viewer()->isVisible());

        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        // The first click makes Kestrin32.HLP the help file.
        QCOMPARE(app->HelpFile(), QString("Kestrin32.HLP"));
        QVERIFY(app->Viewer()->isVisible());
        QVERIFY(Shown(app->Viewer()).contains("neue Einträge in eine Symbolbibliothek"));
        QVERIFY(Shown(app->Viewer()).contains("Fehler : Codenummer Name,n nicht vorhanden!"));

        app->Viewer()->close();
        Form1->Button3->setFocus();
        QTest::keyClick(Form1->Button3, Qt::Key_F1);
        QVERIFY(app->Viewer()->isVisible());
        app->Viewer()->close();

        Form1->Button1->setFocus(); // F1 elsewhere does nothing
        QTest::keyClick(Form1->Button1, Qt::Key_F1);
        QVERIFY(!app->Viewer()->isVisible());
    }

    // Closing the main window ends the program: the help window goes too.
    void theHelpWindowClosesWithTheMainWindow() {
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        HelpViewer* viewer = Application::Instance()->Viewer();
        QVERIFY(viewer->isVisible());
        // Beside the main window, not over its buttons.
        QVERIFY(!viewer->frameGeometry().intersects(Form1->frameGeometry()));
        QTest::mouseClick(Form1->Button2, Qt::LeftButton);
        QVERIFY(!Form1->isVisible());
        QVERIFY(!viewer->isVisible());
    }

    void escapeAndCtrlWCloseTheHelpWindow() {
        for (const QKeyCombination key :
             {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
            QTest::mouseClick(Form1->Button3, Qt::LeftButton);
            HelpViewer* viewer = Application::Instance()->Viewer();
            // The key must reach the viewer, so the test waits until the viewer is the active
            // window.
            QVERIFY(QTest::qWaitForWindowActive(viewer));
            QTest::keyClick(viewer, key.key(), key.keyboardModifiers());
            QVERIFY(!viewer->isVisible());
        }
    }

    // The help window stands beside the main window the first time only:
    // where the user moves it, there it shows again on every Hilfe, open or
    // closed meanwhile.
    void theHelpWindowStaysWhereTheUserMovedIt() {
        // Deleting the kept viewer makes the next click build a new one, placed beside Form1 as on
        // a first start.
        delete Application::Instance()->Viewer(); // a program that starts now
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        HelpViewer* viewer = Application::Instance()->Viewer();
        QVERIFY(!viewer->frameGeometry().intersects(Form1->frameGeometry()));
        viewer->move(20, 30);
        // The window system applies moves asynchronously, so the position is polled until it
        // settles.
        QTRY_COMPARE(viewer->frameGeometry().topLeft(), QPoint(20, 30));
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        // Gives any repositioning from the second click time to happen before the position is
        // checked.
        QTest::qWait(50);
        QCOMPARE(viewer->frameGeometry().topLeft(), QPoint(20, 30));
        viewer->close();
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        // A closed window is shown again asynchronously, so the test waits for it before reading
        // its frame.
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QCOMPARE(viewer->frameGeometry().topLeft(), QPoint(20, 30));
    }

    void missingFileOrTopicIsSaidInTheViewer() {
        HelpViewer viewer;
        // A missing file or topic is reported as text in the browser, not as a failure.
        viewer.ShowTopic("Fehlt.HLP", 10);
        QCOMPARE(Shown(&viewer), QString("Die Hilfedatei „Fehlt.HLP“ wurde nicht gefunden."));
        viewer.ShowTopic("Kestrin32.HLP", 11);
        QCOMPARE(Shown(&viewer), QString("Die Hilfedatei „Kestrin32.HLP“ enthält kein Thema 11."));
    }

    void theCurrentDirectoryIsSearchedLast() {
        // The marker line makes the file hold topic 10. It lives only in the current directory,
        // while Kestrin32.HLP is found beside the executable.
        testing_support::WriteFile(dir / "Eigene.HLP", "<!-- topic 10 -->hier");
        QCOMPARE(HelpViewer::FindHelpFile("Eigene.HLP"), Q(dir / "Eigene.HLP"));
        QCOMPARE(HelpViewer::FindHelpFile("Kestrin32.HLP"),
                 QCoreApplication::applicationDirPath() + "/Kestrin32.HLP");
    }
};

// Returns a new test object that the caller owns.
QObject* MakeHelpTest() {
    return new HelpTest;
}

#include "HelpTest.moc"
