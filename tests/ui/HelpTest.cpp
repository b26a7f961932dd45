#include "Application.h"
#include "HelpViewer.h"
#include "OpenWindow.h"

#include <QPushButton>

// The help button, F1 and the small viewer.
class HelpTest : public QObject {
    Q_OBJECT

    testing_support::ScratchDirectory dir;
    std::unique_ptr<OpenWindow> window;

  private slots:
    void init() { window = std::make_unique<OpenWindow>(Q(dir.Path())); }
    void cleanup() { window.reset(); }

    void f1WaitsForTheFirstClickThenShowsTopic10() {
        Application* app = Application::Instance();
        Form1->Button3->setFocus();
        QTest::keyClick(Form1->Button3, Qt::Key_F1);
        QVERIFY(app->Viewer() == nullptr || !app->Viewer()->isVisible());

        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        QCOMPARE(app->HelpFile(), QString("Kestrin32.HLP"));
        QVERIFY(app->Viewer()->isVisible());
        QVERIFY(app->Viewer()->Text().contains("neue Einträge in eine Symbolbibliothek"));
        QVERIFY(app->Viewer()->Text().contains("Fehler : Codenummer Name,n nicht vorhanden!"));

        app->Viewer()->close();
        Form1->Button3->setFocus();
        QTest::keyClick(Form1->Button3, Qt::Key_F1);
        QVERIFY(app->Viewer()->isVisible());
        app->Viewer()->close();

        Form1->Button1->setFocus(); // F1 elsewhere does nothing
        QTest::keyClick(Form1->Button1, Qt::Key_F1);
        QVERIFY(!app->Viewer()->isVisible());
    }

    void missingFileOrTopicIsSaidInTheViewer() {
        HelpViewer viewer;
        viewer.ShowTopic("Fehlt.HLP", 10);
        QCOMPARE(viewer.Text(), QString("Die Hilfedatei „Fehlt.HLP“ wurde nicht gefunden."));
        viewer.ShowTopic("Kestrin32.HLP", 11);
        QCOMPARE(viewer.Text(), QString("Die Hilfedatei „Kestrin32.HLP“ enthält kein Thema 11."));
    }

    void theCurrentDirectoryIsSearchedLast() {
        testing_support::WriteFile(dir / "Eigene.HLP", "<!-- topic 10 -->hier");
        QCOMPARE(HelpViewer::FindHelpFile("Eigene.HLP"), Q(dir / "Eigene.HLP"));
        QCOMPARE(HelpViewer::FindHelpFile("Kestrin32.HLP"),
                 QCoreApplication::applicationDirPath() + "/Kestrin32.HLP");
    }

    void topicsRunFromTheirMarkerToTheNext() {
        const QString html =
            "<head>H</head><!-- topic 10 -->zehn<!--topic 2-->zwei<!-- topic 100 -->";
        QCOMPARE(HelpViewer::ExtractTopic(html, 10), QString("<head>H</head>zehn"));
        QCOMPARE(HelpViewer::ExtractTopic(html, 2), QString("<head>H</head>zwei"));
        QCOMPARE(HelpViewer::ExtractTopic(html, 100), QString("<head>H</head>"));
        QVERIFY(HelpViewer::ExtractTopic(html, 1).isEmpty());
        QVERIFY(HelpViewer::ExtractTopic("no markers", 10).isEmpty());
    }
};

QObject* MakeHelpTest() {
    return new HelpTest;
}

#include "HelpTest.moc"
