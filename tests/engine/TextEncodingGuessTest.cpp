/*
 * Writes a library and an add file under fixed names for each row of a table, runs one merge
 * engine over them, and compares the notices it records with the ones the row expects. The add
 * file carries the bytes under test: Windows-1252, UTF-8, UTF-16 with or without a mark, NUL bytes
 * or LF line ends. The library stays the default one except in the rows about its own line ends.
 * Two helpers build the inputs: UTF-16 bytes from Latin-1 text, and long runs of repeated text.
 */
#include "RecordingServices.h"
#include "TestFiles.h"
#include "kestrin32/MergeEngine.h"

#include <gtest/gtest.h>

using namespace kestrin;
using testing_support::CurrentDirectory;
using testing_support::RecordingServices;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

// The default library has CR LF on every line, so no library line-end notice comes from it.
const std::string kLibrary =
    "  SYMBOLTYP,3\r\n  DIALOG,101,Alpha,b\r\n  DIALOG,102,20000,c\r\nNAME\r\n";

// Latin-1 text as UTF-16, as PowerShell's ">" writes it (little endian).
std::string Utf16(std::string_view latin1, bool bigEndian = false) {
    // Each Latin-1 character becomes one two-byte code unit with the character byte first for
    // little endian, so "Ab" gives 'A',0,'b',0, and second for big endian, giving 0,'A',0,'b';
    // this holds because Latin-1 maps one to one onto U+0000 to U+00FF.
    std::string bytes;
    for (const char c : latin1)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// Appends text times over; zero times gives an empty string.
std::string Repeated(std::string_view text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

} // namespace

// Any bytes are Windows-1252, so a run only hints at another encoding on
// clear signs, and at LF line ends where no CR came at all; the bytes go in
// as they are all the same. One engine takes every row, as the window's
// does, so no hint outlives its run.
TEST(TextEncodingGuessTest, HintsOnlyAtClearSigns) {
    using enum RunNotice;
    // The notices are listed in the order the run reports them; library defaults to kLibrary, so
    // only the rows about the library's line ends name one.
    const struct {
        const char* what;
        std::string add;
        std::vector<RunNotice> notices;
        std::string library = kLibrary;
    } cases[] = {
        {"Windows-1252 with umlauts",
         "Gr\xF6\xDF"
         "e,Ma\xDF,B\xE4r,\x80\r\n",
         {}},
        {"pure ASCII", "Gamma,@Alpha,1@,x\r\n\r\nDelta,y\r\n", {}},
        {"UTF-8 umlauts, which Windows-1252 reads as \"GrÃ¶ÃŸe\"",
         "Gr\xC3\xB6\xC3\x9F"
         "e,x\r\n",
         {AddFileUtf8}},
        {"UTF-8 with a euro sign alone", "Preis,5 \xE2\x82\xAC\r\n", {AddFileUtf8}},
        {"UTF-8 umlauts far into a long line",
         Repeated("Alpha,", 40) + "B\xC3\xA4r" + Repeated("x", 9) + "\r\n",
         {AddFileUtf8}},
        // "ß“" is DF 93, U+07D3: a pair that no Windows-1252 character makes
        // in UTF-8, so it proves nothing.
        {"Windows-1252 whose only pair is valid UTF-8 of no Windows-1252 character",
         "Ma\xDF\x93,x\r\n",
         {}},
        {"UTF-8 followed by Windows-1252 far behind",
         "B\xC3\xA4r" + Repeated("x", 20) + "\xE4x\r\n",
         {}},
        {"a UTF-8 sequence cut by a line end",
         "Gr\xC3\r\n\xB6"
         "e\r\n",
         {}},
        {"an overlong form", "B\xC3\xA4r,\xC0\xBC\r\n", {}},
        {"a surrogate", "B\xC3\xA4r,\xED\xA0\x80\r\n", {}},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBFGamma,x\r\n", {AddFileUtf8Mark}},
        {"a UTF-8 byte order mark and umlauts, as Notepad writes them",
         "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
         "e\r\n",
         {AddFileUtf8Mark, AddFileUtf8}},
        {"the mark's bytes later on are no mark", "Gamma,\xEF\xBB\xBF\r\n", {}},
        {"UTF-8 with LF line ends, as a Linux editor writes it",
         "Gr\xC3\xB6\xC3\x9F"
         "e,x\nDelta,y\n",
         {AddFileUtf8, BareLineFeeds}},
        {"LF line ends alone", "Gamma,x\nDelta,y\n", {BareLineFeeds}},
        {"UTF-16LE with a mark and CR LF, as PowerShell writes it",
         "\xFF\xFE" + Utf16("Gr\xF6\xDF"
                            "e,x\r\nDelta,y\r\n"),
         {AddFileUtf16}},
        {"UTF-16BE with a mark", "\xFE\xFF" + Utf16("Gamma,x\r\n", true), {AddFileUtf16}},
        {"UTF-16LE without a mark",
         Utf16("Gr\xF6\xDF"
               "e,x\r\nDelta,y\r\n"),
         {AddFileUtf16LE}},
        {"UTF-16BE without a mark", Utf16("Gamma,x\r\nDelta,y\r\n", true), {AddFileUtf16BE}},
        {"a NUL byte here and there", std::string("N,\0b\0\tc,x\0\r\n", 12), {}},
        {"a library with LF line ends",
         "Gamma,x\r\n",
         {NothingInserted, LibraryLineFeedsOnly},
         "Symbole\n  SYMBOLTYP,3\n  DIALOG,102,20000,c\nNAME\n"},
        {"a library with LF line ends larger than a block read at once",
         "Gamma,x\r\n",
         {NothingInserted, LibraryLineFeedsOnly},
         "Symbole\n" + Repeated("  DIALOG,1,a,\n", 100000)},
        {"a library with one CR, its last line holding LFs",
         "Gamma,x\r\n",
         {NothingInserted},
         "  SYMBOLTYP,3\r\nSymbole\n  DIALOG,102,20000,c\n"},
    };
    // The scratch directory is made before it becomes the current one, so the relative names "lib"
    // and "add" land inside it; members are destroyed in reverse order, so the old current
    // directory comes back before the scratch directory goes.
    ScratchDirectory dir;
    CurrentDirectory cwd(dir.Path());
    RecordingServices services;
    // A single engine over all rows means a hint left over from one row would show up in the next
    // row's notices.
    MergeEngine engine(services);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("lib", c.library);
        WriteFile("add", c.add);
        // Cleared before each run, so only this run's notices are compared.
        services.notices.clear();
        engine.Run("lib", "add", 3);
        EXPECT_EQ(services.notices, c.notices);
    }
}
