/*
 * Tests two file pickers that share one in-memory directory tree and one drive table, and then the
 * drive table on its own. TreeSystem answers directory and file queries from maps. It throws
 * IoError 21 for an unreadable directory and 3 for one it does not know, and Enter makes a
 * directory current and counts the call. The fixture starts both pickers in C:\Start and then
 * zeroes that count, so each test sees only the Enter calls its own steps make. The DriveTable
 * tests check matching by the longest root, captions, and which remembered directories a refresh
 * keeps.
 */
#include "kestrin32/window/Picker.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/window/DriveTable.h"
#include "kestrin32/window/GermanOrder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kw = kestrin::window;

namespace {

// Directories in memory, Windows style; the working directory as a string.
class TreeSystem : public kw::PickerSystem {
  public:
    // A directory exists only as a key here; its value lists the names of its subdirectories in no
    // particular order, so any sorting is the picker's.
    std::map<std::string, std::vector<std::string>> subdirectories;
    std::map<std::string, std::vector<std::string>> files;
    std::set<std::string> unreadable; // no medium: error 21
    std::string current = "C:\\Start";
    int entered = 0;

    std::vector<std::string> Subdirectories(const std::string& directory) override {
        Check(directory);
        // Check has already thrown for a missing key, so operator[] adds nothing here; in Files
        // below, a known directory without files, such as C:\Daten\Neu, gets an empty list.
        return subdirectories[directory];
    }
    std::vector<std::string> Files(const std::string& directory) override {
        Check(directory);
        return files[directory];
    }
    void Enter(const std::string& directory) override {
        Check(directory);
        current = directory;
        ++entered;
    }

  private:
    // Unreadable is tested first, so D:\, which is also a known directory, fails with 21 rather
    // than passing.
    void Check(const std::string& directory) {
        if (unreadable.contains(directory))
            throw kestrin::IoError(21);
        // Erasing a key, as the vanished-directory test does, makes every call on that directory
        // throw code 3.
        if (!subdirectories.contains(directory))
            throw kestrin::IoError(3);
    }
};

class PickerTest : public testing::Test {
  protected:
    PickerTest() {
        system.subdirectories = {{"C:\\", {"Start", "Daten"}},  {"C:\\Start", {}},
                                 {"C:\\Daten", {"Neu", "alt"}}, {"C:\\Daten\\Neu", {}},
                                 {"C:\\Daten\\alt", {}},        {"D:\\", {}}};
        system.files = {
            {"C:\\", {"wurzel.lib"}}, {"C:\\Start", {"b.add", "A.lib"}}, {"C:\\Daten", {"x.lib"}}};
        system.unreadable = {"D:\\"};
        for (auto& picker : pickers) {
            picker.Start("C:\\Start");
        }
        system.entered = 0;
    }

    TreeSystem system;
    kw::DriveTable drives{
        std::vector<kw::DriveTable::Drive>{{"D:\\", "", ""}, {"C:\\", "System", ""}},
        "C:\\Start",
        {'\\', true}};
    // Both pickers share system and drives, so a directory one picker leaves on a drive is what
    // the other finds there.
    kw::Picker pickers[2] = {kw::Picker(system, drives, kw::SortGerman),
                             kw::Picker(system, drives, kw::SortGerman)};
};

} // namespace

TEST_F(PickerTest, StartShowsTheStartDirectoryOnItsDrive) {
    const kw::Picker& picker = pickers[0];
    // The caption is the root without its backslash, two spaces, and the label in brackets.
    EXPECT_EQ(drives.Caption(picker.Drive()), "C:  [System]");
    EXPECT_EQ(picker.Directories().Directory(), "C:\\Start");
    ASSERT_EQ(picker.Directories().Rows().size(), 2u);
    EXPECT_EQ(picker.Directories().Rows()[0].name, "C:\\");
    // Rows run from the drive's root down to the current directory, whose row is the open one.
    EXPECT_EQ(picker.Directories().Rows()[1].name, "Start");
    EXPECT_EQ(picker.Directories().OpenRow(), 1);
    // Given as b.add, A.lib, the names come back in German order, which here ignores case.
    EXPECT_EQ(picker.Files().Names(), (std::vector<std::string>{"A.lib", "b.add"}));
    EXPECT_EQ(picker.Files().SelectedPath(), "");
}

TEST_F(PickerTest, OpeningADirectoryMakesItCurrentAndTheFilesFollow) {
    kw::Picker& lower = pickers[1];
    // A selection made before opening: opening another directory clears it.
    lower.Files().Select(0);
    lower.OpenRow(0); // the root
    EXPECT_EQ(system.current, "C:\\");
    EXPECT_EQ(lower.Files().Directory(), "C:\\");
    EXPECT_EQ(lower.Files().SelectedPath(), "");
    // The subdirectories in German order, one level down.
    const auto& rows = lower.Directories().Rows();
    // Three rows: the root, then its subdirectories sorted as Daten and Start, each one level
    // below it.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].name, "Daten");
    EXPECT_EQ(rows[1].path, "C:\\Daten");
    EXPECT_EQ(rows[1].level, 1);
    EXPECT_FALSE(rows[1].open);
    lower.Files().Select(0);
    // A file in a drive's root has one backslash.
    EXPECT_EQ(lower.Files().SelectedPath(), "C:\\wurzel.lib");
    // The upper picker is untouched.
    EXPECT_EQ(pickers[0].Files().Directory(), "C:\\Start");
}

TEST_F(PickerTest, TheDirectoryShownAlreadyKeepsTheSelectionAndTheWorkingDirectory) {
    kw::Picker& upper = pickers[0];
    // Index 1 after sorting is b.add.
    upper.Files().Select(1);
    pickers[1].OpenRow(0);
    ASSERT_EQ(system.current, "C:\\");
    // Pointing at the directory already shown returns false, keeps the selection and enters
    // nothing, so the working directory the lower picker set stays.
    EXPECT_FALSE(upper.Files().PointAt("C:\\Start"));
    EXPECT_EQ(upper.Files().SelectedPath(), "C:\\Start\\b.add");
    EXPECT_EQ(system.current, "C:\\");
}

TEST_F(PickerTest, ADriveWithoutAMediumFailsAndChangesNothingButTheDriveList) {
    kw::Picker& upper = pickers[0];
    upper.Files().Select(0);
    const int d = drives.IndexOf("d:\\");
    ASSERT_GE(d, 0);
    try {
        upper.ChooseDrive(d);
        FAIL() << "no error";
    } catch (const kestrin::IoError& error) {
        EXPECT_EQ(error.Code(), 21);
    }
    // The failed drive stays chosen while the lists and the system's working directory keep their
    // old state; entered shows that no Enter reached the system.
    EXPECT_EQ(upper.Drive(), d);
    EXPECT_EQ(upper.Directories().Directory(), "C:\\Start");
    EXPECT_EQ(upper.Files().SelectedPath(), "C:\\Start\\A.lib");
    EXPECT_EQ(system.current, "C:\\Start");
    EXPECT_EQ(system.entered, 0);
}

TEST_F(PickerTest, ADriveKeepsTheDirectoryEitherPickerLeftOnIt) {
    pickers[1].OpenRow(0);
    // With the root open, the rows are C:\, Daten, Start.
    pickers[1].OpenRow(1); // C:\Daten
    // The upper picker last stood in C:\Start on C:, yet it finds C:\Daten, which the shared drive
    // table now holds for C:.
    pickers[0].ChooseDrive(drives.IndexOf("C:\\"));
    EXPECT_EQ(pickers[0].Directories().Directory(), "C:\\Daten");
    EXPECT_EQ(pickers[0].Files().Names(), (std::vector<std::string>{"x.lib"}));
    EXPECT_EQ(system.current, "C:\\Daten");
}

TEST_F(PickerTest, ADirectoryThatWentFailsAndChangesNothing) {
    kw::Picker& upper = pickers[0];
    upper.OpenRow(0);
    // Daten vanishes after the rows were built, so its row still stands at index 1.
    system.subdirectories.erase("C:\\Daten");
    // Check throws code 3 for the erased directory.
    EXPECT_THROW(upper.OpenRow(1), kestrin::IoError);
    EXPECT_EQ(upper.Directories().Directory(), "C:\\");
    EXPECT_EQ(system.current, "C:\\");
}

TEST(DriveTableTest, TheLongestRootHoldsAPath) {
    const kw::PathRules posix{'/', false};
    kw::DriveTable table(std::vector<kw::DriveTable::Drive>{{"/", "", ""}, {"/home", "Daten", ""}},
                         "/home/u", posix);
    // /home/u lies under both roots; the longer one, /home, wins.
    EXPECT_EQ(table.At(table.IndexOf("/home/u")).root, "/home");
    // /homes shares the characters /home but has no separator after them, so it falls to /.
    EXPECT_EQ(table.At(table.IndexOf("/homes")).root, "/");
    // The start directory /home/u is remembered as the directory of its drive.
    EXPECT_EQ(table.At(table.IndexOf("/home/u")).directory, "/home/u");
    EXPECT_EQ(table.Caption(table.IndexOf("/home")), "/home  [Daten]");
    EXPECT_EQ(table.Caption(table.IndexOf("/")), "/");
    const kw::PathRules windows{'\\', true};
    kw::DriveTable letters(std::vector<kw::DriveTable::Drive>{{"C:\\", "", ""}}, "c:\\x", windows);
    // A drive letter without its trailing backslash still matches C:\.
    EXPECT_EQ(letters.IndexOf("C:"), 0);
    EXPECT_EQ(letters.IndexOf("D:\\"), -1);
    // Without a label the caption is the root with its backslash dropped.
    EXPECT_EQ(letters.Caption(0), "C:");
}

TEST(DriveTableTest, RefreshKeepsTheDirectoriesOfTheDrivesThatStay) {
    std::vector<kw::DriveTable::Drive> mounted = {{"C:\\", "", ""}, {"E:\\", "Stick", ""}};
    // The table reads its drives through this function on each Refresh, so changing mounted
    // changes the next read.
    kw::DriveTable table([&] { return mounted; }, "C:\\Start", {'\\', true});
    table.Remember(table.IndexOf("E:\\"), "E:\\Fotos");
    // The same drives as before: Refresh reports no change.
    EXPECT_FALSE(table.Refresh());
    mounted = {{"C:\\", "", ""}, {"F:\\", "", ""}};
    EXPECT_TRUE(table.Refresh());
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.At(0).directory, "C:\\Start");
    EXPECT_EQ(table.At(1).root, "F:\\");
    EXPECT_EQ(table.At(1).directory, "F:\\");
}
