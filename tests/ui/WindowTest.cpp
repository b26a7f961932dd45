#include "FrameKeeper.h"
#include "ModalBox.h"
#include "OpenWindow.h"
#include "StandInSystem.h"
#include "kestrin32/window/Geometry.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QWindow>

// The window's structure as the form draws it.
class WindowTest : public QObject {
    Q_OBJECT

    testing_support::ScratchDirectory dir;
    std::unique_ptr<OpenWindow> window;

    QList<QRadioButton*> TypeButtons() {
        QList<QRadioButton*> buttons;
        for (int k = 1; k <= 14; ++k)
            buttons << Form1->findChild<QRadioButton*>(QString("RadioButton%1").arg(k));
        return buttons;
    }

    QList<QWidget*> TabCycle() {
        QList<QWidget*> cycle;
        Form1->FileListBox1->setFocus();
        QWidget* start = QApplication::focusWidget();
        QWidget* w = start;
        do {
            cycle << w;
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        } while (w != start && cycle.size() < 40);
        return cycle;
    }

  private slots:
    void init() { window = std::make_unique<OpenWindow>(Q(dir.Path())); }
    void cleanup() { window.reset(); }

    void captionsAreTheFormsOwn() {
        QCOMPARE(Form1->windowTitle(), QString("Kestrin32 Version 1.0.1.1   Torvel"));
        // Qt would append a display name to every title.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        QCOMPARE(Form1->GroupBox1->title(), QString("Symbol Typ"));
        QCOMPARE(Form1->GroupBox2->title(), QString("Symbolbibliothek"));
        QCOMPARE(Form1->GroupBox3->title(), QString("Hinzuzufüegende Datei"));
        QCOMPARE(Form1->Button1->text(), QString("Kestrin"));
        QCOMPARE(Form1->Button2->text(), QString("&Beenden"));
        QCOMPARE(Form1->Button3->text(), QString("Hilfe"));
        const auto buttons = TypeButtons();
        for (int k = 0; k < 14; ++k)
            QCOMPARE(buttons[k]->text(), QString::number(k + 1));
        QVERIFY(Form1->StatusBar1->currentMessage().isEmpty());
        QVERIFY(Form1->StatusBar1->isSizeGripEnabled());
    }

    void controlsStandWhereTheFormPutsThem() {
        const std::pair<const char*, QRect> controls[] = {
            {"GroupBox1", {8, 8, 72, 226}},          {"GroupBox2", {85, 7, 324, 162}},
            {"FileListBox1", {7, 20, 138, 133}},     {"DirectoryListBox1", {152, 20, 161, 109}},
            {"DriveComboBox1", {154, 136, 159, 19}}, {"GroupBox3", {85, 175, 324, 162}},
            {"FileListBox2", {7, 24, 138, 124}},     {"DirectoryListBox2", {152, 24, 161, 98}},
            {"DriveComboBox2", {154, 128, 159, 19}}, {"Button1", {7, 240, 72, 27}},
            {"Button2", {7, 279, 72, 27}},           {"Button3", {8, 312, 73, 25}},
        };
        for (const auto& [name, rect] : controls)
            QCOMPARE(Form1->findChild<QWidget*>(name)->geometry(), rect);
        const int tops[] = {16, 31, 46, 60, 75, 90, 105, 119, 134, 149, 164, 178, 193, 208};
        const auto buttons = TypeButtons();
        for (int k = 0; k < 14; ++k) {
            QCOMPARE(buttons[k]->parentWidget(), Form1->GroupBox1);
            QCOMPARE(buttons[k]->geometry(), QRect(8, tops[k], 33, 13));
        }
        QCOMPARE(Form1->FileListBox1->parentWidget(), Form1->GroupBox2);
        QCOMPARE(Form1->DriveComboBox2->parentWidget(), Form1->GroupBox3);
        QCOMPARE(Form1->StatusBar1->geometry(), QRect(0, Form1->height() - 17, Form1->width(), 17));
    }

    void outerSizeAndPositionAreKept() {
        QCOMPARE(Form1->frameGeometry().size(), QSize(426, 384));
        QCOMPARE(Form1->frameGeometry().topLeft(), QPoint(485, 109));
        for (const QSize attempt : {QSize(600, 500), QSize(200, 100), QSize(426, 900)}) {
            Form1->resize(attempt);
            QCOMPARE(Form1->frameGeometry().size(), QSize(426, 384));
        }
    }

    // The frame line runs through the middle of each group box's title, so
    // the first type button lies inside the frame, below the title.
    void groupBoxesDrawTheirFrameThroughTheTitle() {
        for (QGroupBox* box : {Form1->GroupBox1, Form1->GroupBox2, Form1->GroupBox3}) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            option.lineWidth = 1;
            const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, box);
            const QRect frame = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxFrame, box);
            QVERIFY2(frame.top() > label.top() && frame.top() < label.bottom(),
                     qPrintable(box->objectName()));
        }
        const auto buttons = TypeButtons();
        const QFontMetrics metrics(Form1->GroupBox1->font());
        QVERIFY(buttons[0]->geometry().top() >= metrics.height() / 2);
        // Each circle fits its 13 pixels, so neighbours do not touch.
        for (QRadioButton* b : buttons)
            QVERIFY(b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, b) <= 13);
    }

    // A window manager that never answers leaves the window alive: painting
    // and timers go on while the frame is awaited, and the wait ends.
    void aFrameThatNeverComesDoesNotStopTheWindow() {
        StandInSystem silent;
        QWidget other;
        other.winId();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        const QMargins frame = AwaitFrame(&other, std::chrono::milliseconds(300));
        QVERIFY(frame.isNull());
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(silent.requests, 1);

        // One that answers ends the wait at once, with its answer.
        QTimer::singleShot(20, [&] { silent.Announce(&other, {2, 25, 2, 2}); });
        QCOMPARE(AwaitFrame(&other, std::chrono::milliseconds(60000)), QMargins(2, 25, 2, 2));
    }

    // The window manager holds the pointer while the user drags a corner and
    // ignores sizes meanwhile; once it lets go the size is asked again, also
    // when Qt believes the window has it already.
    void aDragIsAnsweredOnceItIsOver() {
        StandInSystem wm;
        const QSize inside = Form1->size();
        wm.held = true;
        Form1->resize(inside + QSize(90, 70));
        QTest::qWait(500); // longer than the settle time: a pause in the drag
        QCOMPARE(Form1->size(), inside + QSize(90, 70));
        wm.held = false;
        QTRY_COMPARE(Form1->size(), inside);

        wm.reported = inside + QSize(40, 30); // the server kept the dragged size
        Form1->resize(inside);                // a resize event that changes nothing in Qt
        QTRY_COMPARE(wm.asked, QList<QSize>{inside});
    }

    // A frame that comes once the window is up (a window manager that starts
    // later): the outer size and the place hold by the new frame.
    void aLateFrameGivesTheSameSizeAndPlace() {
        window.reset();
        StandInSystem wm;
        wm.manager = false; // none yet
        window = std::make_unique<OpenWindow>(Q(dir.Path()));
        QCOMPARE(Form1->frameGeometry(), QRect(485, 109, 426, 384));
        wm.Announce(Form1, {1, 20, 1, 1});
        QTRY_COMPARE(Form1->size(), QSize(424, 363));
        QTRY_COMPARE(Form1->geometry().topLeft(), QPoint(486, 129));
        QCOMPARE(Form1->StatusBar1->geometry().bottom(), 362);
    }

    // A box that the window manager hides and shows again (minimised and
    // restored, another workspace and back) keeps its frame and its centre:
    // the frame is asked for once, before the box first shows, and what the
    // window manager announces later is followed.
    void aBoxShownAgainKeepsItsFrameAndItsCentre() {
        StandInSystem wm;
        wm.frame = QMargins(4, 24, 4, 4);
        QList<std::pair<QPoint, QPoint>> insides; // where it stands, where it belongs
        int requests = 0;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            const auto look = [&] {
                QTest::qWait(50);
                const QMargins& f = *wm.frame;
                const QSize outer = box->size().grownBy(f);
                const kestrin::window::Point centred = kestrin::window::CentredTopLeft(
                    {outer.width(), outer.height()}, {0, 0, 1280, 800});
                insides.append(
                    {box->geometry().topLeft(), QPoint(centred.x + f.left(), centred.y + f.top())});
            };
            look();
            box->setWindowState(Qt::WindowMinimized);
            QTest::qWait(50);
            box->setWindowState(Qt::WindowNoState);
            look();
            requests = wm.requests;
            wm.Announce(box, {2, 30, 2, 2}); // another theme
            look();
            box->close();
        });
        ShowModalBox(Form1, QMessageBox::NoIcon, "Kestrin23",
                     "Fehler : Codenummer Beta,1 nicht vorhanden!");
        QCOMPARE(requests, 1);
        QCOMPARE(insides.size(), 3);
        for (const auto& [stands, belongs] : insides)
            QCOMPARE(stands, belongs);
    }

    // A screen reader tells the lists apart by their names and calls the
    // window a frame.
    void aScreenReaderNamesEveryList() {
        const std::pair<QWidget*, const char*> named[] = {
            {Form1->FileListBox1, "Dateien der Symbolbibliothek"},
            {Form1->DirectoryListBox1, "Verzeichnisse der Symbolbibliothek"},
            {Form1->DriveComboBox1, "Laufwerk der Symbolbibliothek"},
            {Form1->FileListBox2, "Dateien der Zusatzdatei"},
            {Form1->DirectoryListBox2, "Verzeichnisse der Zusatzdatei"},
            {Form1->DriveComboBox2, "Laufwerk der Zusatzdatei"},
        };
        for (const auto& [control, name] : named)
            QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name),
                     QString::fromUtf8(name));
        QCOMPARE(QAccessible::queryAccessibleInterface(Form1)->role(), QAccessible::Window);
    }

    void typeButtonsCheckOneAndNeverNone() {
        const auto buttons = TypeButtons();
        for (auto* b : buttons)
            QVERIFY(!b->isChecked());
        QCOMPARE(Form1->SelectedSymbolType(), -1);
        QTest::mouseClick(buttons[2], Qt::LeftButton);
        QCOMPARE(Form1->SelectedSymbolType(), 3);
        QTest::mouseClick(buttons[13], Qt::LeftButton);
        QVERIFY(!buttons[2]->isChecked());
        QCOMPARE(Form1->SelectedSymbolType(), 14);
        QTest::mouseClick(buttons[13], Qt::LeftButton); // no way back to none
        QVERIFY(buttons[13]->isChecked());
    }

    void tabOrderSkipsUncheckedTypeButtons() {
        QCOMPARE(QApplication::focusWidget(), Form1->FileListBox1);
        const QList<QWidget*> order = {
            Form1->FileListBox1, Form1->DirectoryListBox1, Form1->DriveComboBox1,
            Form1->FileListBox2, Form1->DirectoryListBox2, Form1->DriveComboBox2,
            Form1->Button1,      Form1->Button2,           Form1->Button3};
        QCOMPARE(TabCycle(), order);
        Form1->RadioButton5->setChecked(true);
        QCOMPARE(TabCycle(), order + QList<QWidget*>{Form1->RadioButton5});
    }

    void enterAndEscapeDoNothingAltBCloses() {
        for (auto* b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
        }
        Form1->Button2->setFocus();
        QTest::keyClick(Form1->Button2, Qt::Key_Return);
        QTest::keyClick(Form1->Button2, Qt::Key_Enter);
        QTest::keyClick(Form1->Button2, Qt::Key_Escape);
        QTest::qWait(200);
        QVERIFY(Form1->isVisible());
        QTest::keyClick(Form1->Button2, Qt::Key_B, Qt::AltModifier);
        QTRY_VERIFY(!Form1->isVisible()); // the button's shortcut clicks after a flash
    }
};

QObject* MakeWindowTest() {
    return new WindowTest;
}

#include "WindowTest.moc"
