#include "ByteSearch.h"
#include "IntegerConversion.h"
#include "LibraryLine.h"
#include "LineReader.h"
#include "LineWriter.h"
#include "TestFiles.h"
#include "kestrin32/EngineError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace kestrin;
using testing_support::ScratchDirectory;

namespace {

std::vector<std::string> ReadLines(const std::string& path, std::size_t bufferSize) {
    LineReader reader(fs::SystemEnv(), path, bufferSize);
    std::vector<std::string> lines;
    while (!reader.AtEnd())
        lines.emplace_back(reader.ReadLine());
    reader.Close();
    return lines;
}

// A new, empty file open for writing, numbered as the system's Env numbers
// its descriptors (on Windows its own, not the C runtime's); -1 on failure.
int CreateForWriting(const std::string& path) {
#ifdef _WIN32
    testing_support::WriteFile(path, "");
    int fd = -1;
    return fs::SystemEnv().Open(path, fs::kForWriting, fd) == 0 ? fd : -1;
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
#endif
}

void CloseFile(int fd) {
#ifdef _WIN32
    (void)fs::SystemEnv().Close(fd);
#else
    ::close(fd);
#endif
}

std::string AllBytes() {
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        if (c != '\r' && c != 0x1A)
            bytes += static_cast<char>(c);
    return bytes;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

const ReadCase kReadCases[] = {
    {"empty file has no lines", "", {}},
    {"last line without end", "a\r\nbc", {"a", "bc"}},
    {"final line end adds no empty line", "a\r\n", {"a"}},
    {"two ends enclose an empty line", "a\r\n\r\nb", {"a", "", "b"}},
    {"lone CR ends a line", "a\rb\r", {"a", "b"}},
    {"CR CR LF is two ends", "a\r\r\nb", {"a", "", "b"}},
    {"lone LF is ordinary", "a\nb\r\n\nc", {"a\nb", "\nc"}},
    {"LF CR", "\n\r", {"\n"}},
    {"Ctrl-Z ends the text",
     "a\r\nb\x1A"
     "c\r\nd",
     {"a", "b"}},
    {"Ctrl-Z right after CR", "a\r\x1A\n", {"a"}},
    {"Ctrl-Z first",
     "\x1A"
     "abc",
     {}},
    {"blanks kept", "  x  \r\n", {"  x  "}},
    {"every other byte passes", AllBytes() + "\r\n", {AllBytes()}},
};

} // namespace

// Every case is read with blocks so small that each line end and Ctrl-Z falls
// on a block boundary somewhere.
TEST(LineReaderTest, CutsLinesAtEveryBlockSize) {
    ScratchDirectory dir;
    for (const auto& c : kReadCases) {
        testing_support::WriteFile(dir / "f", c.bytes);
        for (const std::size_t size : {1u, 2u, 3u, 7u, 1u << 20}) {
            EXPECT_EQ(ReadLines(dir / "f", size), c.lines) << c.name << ", block " << size;
        }
    }
}

TEST(LineReaderTest, LongLineHasNoLimit) {
    ScratchDirectory dir;
    const std::string line(3'000'000, 'x');
    testing_support::WriteFile(dir / "f", line + "\r\n" + line);
    EXPECT_EQ(ReadLines(dir / "f", 4096), (std::vector<std::string>{line, line}));
}

TEST(LineReaderTest, OpenFailuresAreIoErrors) {
    ScratchDirectory dir;
    try {
        LineReader reader(fs::SystemEnv(), dir / "missing");
        FAIL() << "opened a missing file";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Code(), 2);
        EXPECT_STREQ(error.what(), "Datei nicht gefunden");
    }
    // A directory opens but cannot be read.
    LineReader reader(fs::SystemEnv(), dir.Path());
    try {
        reader.AtEnd();
        FAIL() << "read a directory";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Code(), 5);
    }
}

TEST(LineWriterTest, EndsEveryLineWithCrLfAcrossBufferSizes) {
    ScratchDirectory dir;
    const std::vector<std::string> lines = {"a", "", "  DIALOG,1,x", std::string(100, 'y'),
                                            AllBytes()};
    std::string expected;
    for (const auto& line : lines)
        expected += line + "\r\n";
    for (const std::size_t size : {1u, 5u, 64u, 1u << 20}) {
        const int fd = CreateForWriting(dir / "out");
        ASSERT_GE(fd, 0);
        LineWriter writer(fs::SystemEnv(), fd, {.bufferSize = size});
        for (const auto& line : lines)
            writer.WriteLine(line);
        writer.Flush();
        CloseFile(fd);
        EXPECT_EQ(testing_support::ReadFile(dir / "out"), expected) << "buffer " << size;
    }
}

// Files larger than the buffer are written by a second thread, past the page
// cache where the file system allows it; the last, unaligned piece the usual
// way. Every byte must arrive, in order, on each kind of file system.
TEST(LineWriterTest, WritesBehindLargeFilesByteForByte) {
    // On Windows the system's own directory alone.
    const std::vector<std::string> bases = testing_support::PosixSystem()
                                               ? std::vector<std::string>{"/tmp", "/dev/shm"}
                                               : std::vector<std::string>{""};
    for (const std::string& base : bases) {
        ScratchDirectory dir(base);
        std::string expected;
        const int fd = CreateForWriting(dir / "out");
        ASSERT_GE(fd, 0);
        {
            LineWriter writer(fs::SystemEnv(), fd, {.writeBehind = true});
            for (int i = 0; expected.size() < 5 * LineWriter::kDefaultBufferSize + 777; ++i) {
                const std::string line = "  DIALOG," + std::to_string(i) + ",Name" +
                                         std::to_string(i % 97) + std::string(i % 61, 'x');
                writer.WriteLine(line);
                expected += line + "\r\n";
            }
            writer.Flush();
        }
        CloseFile(fd);
        EXPECT_EQ(testing_support::ReadFile(dir / "out"), expected) << base;
    }
}

// A failed write of the second thread ends the writing with its error, and
// every later call reports it again.
TEST(LineWriterTest, ReportsAFailedWriteBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full, a file whose writes fail with ENOSPC: POSIX only";
#else
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    LineWriter writer(fs::SystemEnv(), fd, {.writeBehind = true, .name = "voll"});
    const std::string line(1000, 'z');
    int code = 0;
    try {
        for (int i = 0; i < 5000; ++i)
            writer.WriteLine(line);
        writer.Flush();
    } catch (const IoError& error) {
        code = error.Code();
        EXPECT_EQ(error.Path(), "voll");
    }
    EXPECT_EQ(code, IoError::FromErrno(ENOSPC).Code());
    EXPECT_THROW(writer.WaitForWrites(), IoError);
    EXPECT_THROW(writer.Flush(), IoError);
    ::close(fd);
#endif
}

TEST(LineKindTest, RecognisesExactPrefixesOnly) {
    struct Case {
        std::string line;
        bool symbolType, terminator, entry, marker;
    };
    const Case cases[] = {
        {"  SYMBOLTYP,3", true, false, false, false},
        {"  symboltyp,3", false, false, false, false},
        {" SYMBOLTYP,3", false, false, false, false},
        {"  SYMBOLTYP", false, false, false, false},
        {"NAME", false, true, false, false},
        {"NAME,", false, false, false, false},
        {" NAME", false, false, false, false},
        {"name", false, false, false, false},
        {"  DIALOG,1,a,b", false, false, true, false},
        {"  DIALOG,", false, false, true, false},
        {"  dialog,1,a,b", false, false, false, false},
        {"  DIALOG,250,20000,", false, false, true, true},
        {"  DIALOG,250,20000", false, false, true, false},
        {"  DIALOG,250,20000 ,x", false, false, true, false},
        {"  DIALOG,,20000,x", false, false, true, true}, // the code's comma opens the name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSymbolTypeLine(c.line), c.symbolType) << c.line;
        EXPECT_EQ(IsBlockTerminator(c.line), c.terminator) << c.line;
        EXPECT_EQ(IsEntryLine(c.line), c.entry) << c.line;
        EXPECT_EQ(IsEntryLine(c.line) && IsMarkerName(NameField(c.line)), c.marker) << c.line;
    }
}

TEST(FieldAfterTest, TakesTextBetweenTheNextTwoCommas) {
    struct Case {
        std::string line;
        std::size_t start;
        std::string field;
    };
    const Case cases[] = {
        {"  DIALOG,101,Alpha,p", 7, "101"},
        {"  DIALOG,101,Alpha,p", 10, "Alpha"},
        {"  DIALOG,101,Alpha", 10, ""},   // no comma after the name
        {"  DIALOG,101", 7, ""},          // no comma after the code
        {"  DIALOG,,Beta,x", 7, ""},      // empty code
        {"  DIALOG,,Beta,x", 10, "Beta"}, // its comma begins the name
        {"  DIALOG,1,,x", 10, ""},
        {"a,b,c", 1, "b"},
        {"a,b,c", 2, "b"},
        {"a,b,c", 3, ""}, // first comma at 4, no second
        {"a,b,c", 5, ""},
        {"a,b,c", 6, ""}, // past the end
        {",,", 1, ""},
        {"", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldAfter(c.line, c.start), c.field) << c.line << " @" << c.start;
}

// The pass cuts an entry line's code and name in one scan, as the two
// fields would be cut one by one; fields of up to and past a word's eight
// bytes, a missing comma before and after.
TEST(FieldsOfEntryTest, CutsAsCodeFieldAndNameField) {
    const std::string cases[] = {"  DIALOG,101,Alpha,p",
                                 "  DIALOG,101,Alpha",
                                 "  DIALOG,101",
                                 "  DIALOG,",
                                 "  DIALOG,,Beta,x",
                                 "  DIALOG,1,,x",
                                 "  DIALOG,,,",
                                 "  DIALOG,1234567,Name1234,Text",
                                 "  DIALOG,12345678,Name12345,Text des Eintrags",
                                 "  DIALOG,123456789012345678,Ein langer Name, fast ohne Ende,x",
                                 "  DIALOG,1,Name ohne Komma am Ende der Zeile"};
    for (const std::string& line : cases) {
        const EntryFields fields = FieldsOfEntry(line);
        EXPECT_EQ(fields.code, CodeField(line)) << line;
        EXPECT_EQ(fields.name, NameField(line)) << line;
    }
}

// The eight-byte search against a byte-wise scan: every length around the
// word size, the byte sought among bytes that differ from it in one bit
// (0xC0 for "@") and zeros, from every place and one past the end.
TEST(ByteSearchTest, FindsWhatAByteWiseScanFinds) {
    std::mt19937 random(29);
    for (const char byte : {'@', ',', '\0'}) {
        const std::string others{'a', static_cast<char>(byte ^ 0x80), static_cast<char>(byte ^ 1),
                                 '\0', static_cast<char>(0xFF)};
        for (std::size_t length = 0; length <= 40; ++length) {
            for (int round = 0; round < 50; ++round) {
                std::string text(length, ' ');
                for (char& c : text)
                    c = random() % 3 == 0 ? byte : others[random() % others.size()];
                for (std::size_t from = 0; from <= length + 1; ++from)
                    ASSERT_EQ(NextByte(text, from, byte), std::min(text.find(byte, from), length))
                        << "byte " << int(byte) << ", length " << length << ", from " << from;
            }
        }
    }
}

TEST(StrToIntTest, AcceptsTheStandardForms) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"3", 3},
        {" 3", 3},
        {"   -17", -17},
        {"+5", 5},
        {"-0", 0},
        {"0000000007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"$ff", 255},
        {"x1A", 26},
        {"X1a", 26},
        {"0x10", 16},
        {"0X7fffffff", 2147483647},
        {"$80000000", -2147483647 - 1},
        {"$000000000001", 1}, // leading zeros do not count
        {" $1", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(StrToInt(text), value) << text;
}

TEST(StrToIntTest, RejectsEverythingElseNamingTheText) {
    const std::string cases[] = {
        "", " ", "3 ", "3,x", "abc", "+", "-", "- 3", "\t3", "2147483648", "-2147483649",
        "99999999999", "$", "0x", "$123456789", "-$1", "$-1", "$1g", "00x1", "1x1", "+0x1", "3\r",
        // wrap to 1 and to small values when overflow is checked after the loop
        "18446744073709551617", "4294967297", "-18446744073709551615", "$100000001"};
    for (const auto& text : cases) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.Text(), text);
            EXPECT_EQ(std::string(error.what()), "'" + text + "' ist kein gültiger Integerwert");
        }
    }
}

TEST(SymbolTypeOfTest, ReadsAtMostTenCharactersAfterThePrefix) {
    EXPECT_EQ(SymbolTypeOf("  SYMBOLTYP,3"), 3);
    EXPECT_EQ(SymbolTypeOf("  SYMBOLTYP, 3"), 3);
    EXPECT_EQ(SymbolTypeOf("  SYMBOLTYP,00000000007"), 0); // the 7 is the 11th character
    EXPECT_EQ(SymbolTypeOf("  SYMBOLTYP,$FFFFFFFF"), -1);
    EXPECT_EQ(SymbolTypeOf("  SYMBOLTYP,12345678901"), 1234567890);

    const std::pair<std::string, std::string> failures[] = {
        {"  SYMBOLTYP,3 ", "3 "},
        {"  SYMBOLTYP,3,x", "3,x"},
        {"  SYMBOLTYP,", ""},
        {"  SYMBOLTYP,22222222222", "2222222222"}, // ten digits, too large
    };
    for (const auto& [line, text] : failures) {
        try {
            SymbolTypeOf(line);
            ADD_FAILURE() << "accepted " << line;
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.Text(), text) << line;
        }
    }
}

TEST(MarkerCodeTest, ConvertsTheCodeFieldWithoutCut) {
    EXPECT_EQ(MarkerCode("  DIALOG,250,20000,"), 250);
    EXPECT_EQ(MarkerCode("  DIALOG,   00000000000250,20000,"), 250);
    EXPECT_EQ(MarkerCode("  DIALOG,$10,20000,x"), 16);
    EXPECT_THROW(MarkerCode("  DIALOG,,20000,"), ConversionError);
    EXPECT_THROW(MarkerCode("  DIALOG,25 0,20000,"), ConversionError);
}
