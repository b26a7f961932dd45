/*
 * Tests the free functions behind the window's choices: which symbol-type button counts, joining a
 * directory and a file name, the chain of directories from a root, the text an error shows, and
 * names sorted in German order.
 */
#include "kestrin32/window/Selection.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/window/GermanOrder.h"

#include <gtest/gtest.h>

#include <array>

namespace kw = kestrin::window;

TEST(SelectionTest, TheLastCheckedTypeButtonCounts) {
    // None checked gives -1; otherwise the result is the one-based number of the last checked
    // button, so index 2 alone gives 3 and indices 2 and 13 together give 14.
    std::array<bool, 14> checked{};
    EXPECT_EQ(kw::SelectedSymbolType(checked), -1);
    checked[2] = true;
    EXPECT_EQ(kw::SelectedSymbolType(checked), 3);
    checked[13] = true; // the group holds one; the order decides if not
    EXPECT_EQ(kw::SelectedSymbolType(checked), 14);
}

TEST(SelectionTest, SelectedPathJoinsWithOneSeparator) {
    struct Case {
        const char* directory;
        const char* name;
        char separator;
        const char* path;
    };
    // A root already ends in its separator and gets no second one; an empty name, meaning no
    // selection, gives an empty path.
    const Case cases[] = {
        {"C:\\", "a.lib", '\\', "C:\\a.lib"}, {"C:\\Daten", "a.lib", '\\', "C:\\Daten\\a.lib"},
        {"/", "a.lib", '/', "/a.lib"},        {"/home/u", "a.lib", '/', "/home/u/a.lib"},
        {"C:\\Daten", "", '\\', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::SelectedPath(c.directory, c.name, c.separator), c.path)
            << c.directory << " " << c.name;
}

TEST(SelectionTest, DirectoryChainRunsFromTheRootDown) {
    // Each entry is one separator further down, starting at the root as given.
    EXPECT_EQ(kw::DirectoryChain("C:\\", "C:\\a\\b", '\\'),
              (std::vector<std::string>{"C:\\", "C:\\a", "C:\\a\\b"}));
    EXPECT_EQ(kw::DirectoryChain("/", "/", '/'), (std::vector<std::string>{"/"}));
    EXPECT_EQ(kw::DirectoryChain("/home", "/home/u", '/'),
              (std::vector<std::string>{"/home", "/home/u"}));
}

TEST(SelectionTest, ErrorDisplayAddsAFullStopAfterCharactersAboveIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
    // A full stop follows only when the last byte lies above '.' (0x2E): ')' (0x29) and '!' stay
    // as they are, while '/' (0x2F), digits and the last UTF-8 byte of ä, above 0x7F, get one.
    const Case cases[] = {
        {"Datei nicht gefunden", "Datei nicht gefunden."},
        {"Fehler!", "Fehler!"},
        {"", ""},
        {"endet.", "endet."},
        {"Klammer)", "Klammer)"}, // ")" lies below "."
        {"Pfad/", "Pfad/."},      // "/" lies above it
        {"E/A-Fehler 21", "E/A-Fehler 21."},
        {"gültig ä", "gültig ä."}, // a byte of UTF-8 beyond ASCII too
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::ErrorDisplayText(kestrin::EngineError(c.message)), c.shown) << c.message;
    // Out of memory has a fixed text of its own.
    EXPECT_EQ(kw::ErrorDisplayText(std::bad_alloc()), "Zu wenig Arbeitsspeicher.");
}

TEST(SelectionTest, NamesInGermanOrder) {
    std::vector<std::string> names = {
        "Zebra", "birne",  "Äpfel",   "Apfel", "apfel",   "1.lib",
        "_x",    "Straße", "Strasse", "Ähre",  "\xC4rger"}; // Latin-1 "Ärger", no UTF-8
    kw::SortGerman(names);
    // Umlauts sort as their base letter, also when written as a Latin-1 byte; equal words put
    // lower case first, then upper case, then the umlaut; ss comes before ß, and _ and digits come
    // before letters.
    EXPECT_EQ(names, (std::vector<std::string>{"_x", "1.lib", "Ähre", "apfel", "Apfel", "Äpfel",
                                               "\xC4rger", "birne", "Strasse", "Straße", "Zebra"}));
}

TEST(SelectionTest, PosixPathsJoinWithOneSlash) {
    EXPECT_EQ(kw::JoinPath("/", "f", '/'), "/f");
    EXPECT_EQ(kw::JoinPath("/a", "f", '/'), "/a/f");
    EXPECT_EQ(kw::DirectoryChain("/", "/a/b", '/'), (std::vector<std::string>{"/", "/a", "/a/b"}));
    EXPECT_EQ(kw::DirectoryChain("/m", "/m", '/'), std::vector<std::string>{"/m"});
}
