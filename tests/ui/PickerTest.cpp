#include "kestrin32/window/Picker.h"
#include "CollatedOrder.h"
#include "DirectoryListBox.h"
#include "DriveComboBox.h"
#include "FileListBox.h"
#include "ModalWatcher.h"
#include "OpenWindow.h"
#include "ReadableRows.h"
#include "SystemPickers.h"
#include "kestrin32/window/DriveTable.h"

#include <QDir>

#include <filesystem>

using testing_support::WriteFile;
namespace kw = kestrin::window;

namespace {

// The highlighted row's directory.
QString DirectoryOf(const DirectoryListBox* list) {
    return RowPath(list, list->currentRow());
}

} // namespace

// The drive, directory and file lists on a tree of the test's, with two
// drives made of two of its directories.
class PickerTest : public QObject {
    Q_OBJECT

    testing_support::ScratchDirectory scratch;
    QString d1, d2, start;
    std::unique_ptr<OpenWindow> window;

  private slots:
    void init() {
        d1 = Q(scratch / "d1");
        d2 = Q(scratch / "d2");
        start = d1 + "/start";
        for (const QString& d :
             {start + "/sub", start + "/Zeta", start + "/.versteckt", d2 + "/tief"})
            QDir().mkpath(d);
        for (const QString& f : {start + "/b.lib", start + "/A.add", start + "/.hidden",
                                 start + "/ohne_punkt", start + "/sub/innen.txt", d2 + "/z.txt"})
            WriteFile(f.toStdString(), "x");
        auto drives = std::make_unique<kw::DriveTable>(
            std::vector<kw::DriveTable::Drive>{{d1.toStdString(), "Eins", {}},
                                               {d2.toStdString(), "Zwei", {}}},
            start.toStdString(), kPosixPaths);
        window = std::make_unique<OpenWindow>(start, std::move(drives));
    }
    void cleanup() {
        window.reset();
        std::filesystem::remove_all(scratch.Path());
        std::filesystem::create_directory(scratch.Path());
    }

    void opensOnTheStartDirectory() {
        for (auto [drive, directory, files] :
             {std::tuple{Form1->DriveComboBox1, Form1->DirectoryListBox1, Form1->FileListBox1},
              std::tuple{Form1->DriveComboBox2, Form1->DirectoryListBox2, Form1->FileListBox2}}) {
            QCOMPARE(drive->currentText(), d1 + "  [Eins]");
            QCOMPARE(drive->count(), 2);
            QCOMPARE(OpenDirectory(directory), start);
            QCOMPARE(Texts(directory), (QStringList{d1, "start", "sub", "Zeta"}));
            QCOMPARE(DirectoryOf(directory), start); // the current one is highlighted
            QCOMPARE(Texts(files), (QStringList{"A.add", "b.lib", "ohne_punkt"}));
            QVERIFY(files->selectedItems().isEmpty());
        }
        QCOMPARE(CurrentDirectoryPath(), start);
    }

    void namesSortAsAGermanUserReadsThem() {
        const QString german = start + "/deutsch";
        for (const char* d : {"Zweig", "Ähre", "ahorn", "Öse"})
            QDir().mkpath(german + "/" + QString::fromUtf8(d));
        for (const char* f : {"Zebra.lib", "Öl.lib", "Äpfel.lib", "apfel2.lib", "Apfel.lib"})
            WriteFile((german + "/" + QString::fromUtf8(f)).toStdString(), "x");
        DoubleClickItem(Form1->DirectoryListBox1, "start"); // read again: "deutsch" is new
        DoubleClickItem(Form1->DirectoryListBox1, "deutsch");
        QCOMPARE(Texts(Form1->FileListBox1),
                 (QStringList{"Apfel.lib", "Äpfel.lib", "apfel2.lib", "Öl.lib", "Zebra.lib"}));
        // Below the chain down to the directory.
        QCOMPARE(Texts(Form1->DirectoryListBox1).mid(3),
                 (QStringList{"ahorn", "Ähre", "Öse", "Zweig"}));
    }

    // The order of the window's lists at the collation's edges: marks among
    // themselves, names alike but for case or dots, letters beyond Latin-1,
    // digits, and a name that is not UTF-8 (shown as Latin-1).
    void namesKeepTheWindowsOrderAtTheEdges() {
        const QString edges = start + "/kanten";
        const QStringList files = {"1.lib",   "10.lib", "2.lib", "a_b.lib", "a-b.lib",
                                   "a.b.lib", "ab.lib", "Apfel", "apfel",   "Äpfel",
                                   "äpfel",   "Apfel2", "ärger", "Capek",   "Čapek",
                                   "Lodz",    "Łódź",   "Ore",   "Øre",     "Zebra"};
        const QStringList directories = {"_intern", "-strich", "10ter", "9ter",     "ahorn",
                                         "Ähre",    "Čech",    "Łąka",  "Ødegaard", "Odin"};
        // Made in an order of their own: the list's order is not the disk's.
        for (const QString& d : QStringList(directories.rbegin(), directories.rend()))
            QDir().mkpath(edges + "/" + d);
        for (const QString& f : QStringList(files.rbegin(), files.rend()))
            WriteFile((edges + "/").toStdString() +
                          (f == "ärger" ? f.toLatin1() : f.toUtf8()).toStdString(),
                      "x");
        DoubleClickItem(Form1->DirectoryListBox1, "start"); // read again: "kanten" is new
        DoubleClickItem(Form1->DirectoryListBox1, "kanten");
        QCOMPARE(Texts(Form1->FileListBox1), files);
        QCOMPARE(Texts(Form1->DirectoryListBox1).mid(3), directories);
    }

    // Rows as tall as the font's line and its capitals with diacritics.
    void listRowsHoldTheirText() {
        for (QListWidget* list :
             std::initializer_list<QListWidget*>{Form1->FileListBox1, Form1->DirectoryListBox1,
                                                 Form1->FileListBox2, Form1->DirectoryListBox2}) {
            const QFontMetrics metrics(list->font());
            QVERIFY(list->count() > 0);
            const int row = list->visualItemRect(list->item(0)).height();
            QVERIFY2(row >= metrics.lineSpacing(), qPrintable(QString::number(row)));
            QVERIFY(row >= metrics.boundingRect("ÄÖÜ").height());
        }
    }

    // "Äpfel.lib" keeps its dots: its row looks unlike that of "Apfel.lib",
    // above the letters too.
    void capitalUmlautsKeepTheirDots() {
        const QString german = start + "/umlaut";
        QDir().mkpath(german);
        for (const char* f : {"Apfel.lib", "Äpfel.lib", "Öl.lib", "Ol.lib"})
            WriteFile((german + "/" + QString::fromUtf8(f)).toStdString(), "x");
        FileListBox* list = Form1->FileListBox1;
        DoubleClickItem(Form1->DirectoryListBox1, "start"); // read again: "umlaut" is new
        DoubleClickItem(Form1->DirectoryListBox1, "umlaut");
        const QFontMetrics metrics(list->font());
        for (const auto& [plain, dotted] :
             {std::pair{"Apfel.lib", "Äpfel.lib"}, {"Ol.lib", "Öl.lib"}}) {
            const QRect a = list->visualItemRect(ItemNamed(list, plain));
            const QRect b = list->visualItemRect(ItemNamed(list, QString::fromUtf8(dotted)));
            QVERIFY(a.height() >= ReadableRows::MinimumHeight(metrics));
            // The part of each row above the capital's ascent.
            const int above =
                (a.height() - metrics.height()) / 2 + metrics.ascent() - metrics.capHeight();
            const QImage rowA =
                list->viewport()->grab(a.adjusted(0, 0, 0, above - a.height())).toImage();
            const QImage rowB =
                list->viewport()->grab(b.adjusted(0, 0, 0, above - b.height())).toImage();
            QVERIFY2(rowA != rowB, dotted);
        }
        if (!qEnvironmentVariableIsEmpty("KEEP_SHOTS"))
            Form1->grab().save(qEnvironmentVariable("KEEP_SHOTS") + "/umlaut-rows.png");
    }

    // A click beside the entries changes nothing: the chosen file stays
    // chosen, the open directory highlighted.
    void aClickOnNoItemChangesNothing() {
        ClickItem(Form1->FileListBox1, "b.lib");
        for (QListWidget* list :
             std::initializer_list<QListWidget*>{Form1->FileListBox1, Form1->DirectoryListBox1}) {
            const QPoint below(10, list->viewport()->height() - 3);
            QVERIFY(!list->indexAt(below).isValid());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
        }
        QCOMPARE(SelectedPath(Form1->FileListBox1), start + "/b.lib");
        QCOMPARE(DirectoryOf(Form1->DirectoryListBox1), start);
        QCOMPARE(Form1->DirectoryListBox1->currentItem()->isSelected(), true);
    }

    // A directory that cannot be opened is not highlighted: the highlight
    // names the directory whose files the list shows.
    void aFailedOpenLeavesTheHighlightOnTheShownDirectory() {
        std::filesystem::remove_all((start + "/Zeta").toStdString());
        ModalWatcher watcher;
        DoubleClickItem(Form1->DirectoryListBox1, "Zeta");
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(DirectoryOf(Form1->DirectoryListBox1), start);
        // The files shown are still the ones a run gets.
        ClickItem(Form1->FileListBox1, "b.lib");
        QCOMPARE(SelectedPath(Form1->FileListBox1), start + "/b.lib");
    }

    void openingADirectoryMovesThatPickerAndTheWorkingDirectory() {
        ClickItem(Form1->FileListBox1, "b.lib");
        ClickItem(Form1->DirectoryListBox2, "sub"); // a click only highlights
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox2), start);
        DoubleClickItem(Form1->DirectoryListBox2, "sub");
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox2), start + "/sub");
        QCOMPARE(Texts(Form1->FileListBox2), QStringList{"innen.txt"});
        QCOMPARE(CurrentDirectoryPath(), start + "/sub");
        // The other picker and its selection are untouched.
        QCOMPARE(SelectedPath(Form1->FileListBox1), start + "/b.lib");

        // Enter opens too: up to the drive's root.
        Form1->DirectoryListBox2->setCurrentRow(0);
        QTest::keyClick(Form1->DirectoryListBox2, Qt::Key_Return);
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox2), d1);
        QCOMPARE(Texts(Form1->DirectoryListBox2), (QStringList{d1, "start"}));
        QCOMPARE(CurrentDirectoryPath(), d1);
    }

    void aNewDirectoryClearsTheSelectionTheSameOneKeepsIt() {
        ClickItem(Form1->FileListBox1, "A.add");
        DoubleClickItem(Form1->DirectoryListBox1, "start"); // the directory it shows
        QCOMPARE(SelectedPath(Form1->FileListBox1), start + "/A.add");
        DoubleClickItem(Form1->DirectoryListBox1, "sub");
        QVERIFY(SelectedPath(Form1->FileListBox1).isEmpty());
    }

    // The file list on this system's directories.
    void theSameDirectoryLeavesTheWorkingDirectoryAlone() {
        SystemPickers system;
        kw::FileList list(system, kPosixPaths, SortCollated);
        list.PointAt(start.toStdString());
        list.Select(1);
        QDir::setCurrent(d2);
        list.PointAt(start.toStdString());
        QCOMPARE(CurrentDirectoryPath(), d2);
        QCOMPARE(Q(list.SelectedPath()), start + "/b.lib");
        list.PointAt((start + "/sub").toStdString());
        QCOMPARE(CurrentDirectoryPath(), start + "/sub");
    }

    void eachDriveRemembersItsDirectory() {
        Form1->DriveComboBox1->setCurrentIndex(1);
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox1), d2);
        QCOMPARE(Texts(Form1->FileListBox1), QStringList{"z.txt"});
        QCOMPARE(CurrentDirectoryPath(), d2);
        DoubleClickItem(Form1->DirectoryListBox1, "tief");
        // The other picker finds the drive where this one left it.
        Form1->DriveComboBox2->setCurrentIndex(1);
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox2), d2 + "/tief");
        Form1->DriveComboBox1->setCurrentIndex(0);
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox1), start);
        QCOMPARE(CurrentDirectoryPath(), start);
    }

    void aDriveThatCannotBeEnteredChangesNothingElse() {
        ClickItem(Form1->FileListBox1, "b.lib");
        std::filesystem::remove_all(d2.toStdString());
        ModalWatcher watcher;
        Form1->DriveComboBox1->setCurrentIndex(1);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].title, QString("Kestrin23"));
        QCOMPARE(watcher.seen[0].text, QString("Datei nicht gefunden."));
        QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(Form1->DriveComboBox1->currentIndex(), 1);
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox1), start);
        QCOMPARE(SelectedPath(Form1->FileListBox1), start + "/b.lib");
        QCOMPARE(CurrentDirectoryPath(), start);
    }

    void aDirectoryRemovedUnderTheListChangesNothing() {
        std::filesystem::remove_all((start + "/Zeta").toStdString());
        ModalWatcher watcher;
        DoubleClickItem(Form1->DirectoryListBox1, "Zeta");
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].text, QString("Datei nicht gefunden."));
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox1), start);
        QCOMPARE(Texts(Form1->DirectoryListBox1), (QStringList{d1, "start", "sub", "Zeta"}));
        QCOMPARE(CurrentDirectoryPath(), start);
        // And the window goes on working.
        DoubleClickItem(Form1->DirectoryListBox1, "sub");
        QCOMPARE(CurrentDirectoryPath(), start + "/sub");
    }

    // A stick unmounted since the start is gone when the list opens; one
    // mounted since is there, and the others keep their directory.
    void theDriveListReadsTheMountsAsItOpens() {
        window.reset();
        std::vector<kw::DriveTable::Drive> mounted{{d1.toStdString(), "Eins", {}},
                                                   {d2.toStdString(), "Stick", {}}};
        auto drives = std::make_unique<kw::DriveTable>([&mounted] { return mounted; },
                                                       start.toStdString(), kPosixPaths);
        window = std::make_unique<OpenWindow>(start, std::move(drives));
        QCOMPARE(Form1->DriveComboBox1->count(), 2);
        mounted = {{d1.toStdString(), "Eins", {}}, {scratch.Path(), "Neu", {}}};
        Form1->DriveComboBox2->showPopup();
        Form1->DriveComboBox2->hidePopup();
        QStringList captions;
        for (int i = 0; i < Form1->DriveComboBox2->count(); ++i)
            captions << Form1->DriveComboBox2->itemText(i);
        QCOMPARE(captions, (QStringList{Q(scratch.Path()) + "  [Neu]", d1 + "  [Eins]"}));
        QCOMPARE(Form1->DriveComboBox2->currentText(), d1 + "  [Eins]");
        // The other list reads them as it opens too, and its drive still
        // opens where it was.
        Form1->DriveComboBox1->showPopup();
        Form1->DriveComboBox1->hidePopup();
        Form1->DriveComboBox1->setCurrentIndex(1);
        Form1->DriveComboBox1->setCurrentIndex(Form1->DriveComboBox1->findText(d1 + "  [Eins]"));
        QCOMPARE(OpenDirectory(Form1->DirectoryListBox1), start);
    }

    void systemDrivesHoldEveryPath() {
        const kw::DriveTable table(MountedDrives, start.toStdString(), kPosixPaths);
        QVERIFY(table.Count() >= 1);
        const int drive = table.IndexOf(start.toStdString());
        QVERIFY(drive >= 0);
        QCOMPARE(Q(table.At(drive).directory), start);
        for (int i = 0; i < table.Count(); ++i) {
            QVERIFY2(!table.At(i).root.starts_with("/proc"), table.At(i).root.c_str());
            QVERIFY2(!table.At(i).root.starts_with("/sys"), table.At(i).root.c_str());
        }
    }
};

QObject* MakePickerTest() {
    return new PickerTest;
}

#include "PickerTest.moc"
