/*
 * Checks the engine's error texts and its CP1252 helpers. IoError gives known codes their German
 * text and other codes a numbered text. WithFullStop appends a full stop only after a last byte
 * above '.'. Cp1252ToUtf8 decodes bytes to UTF-8. FoldCase lowers exactly the listed letter pairs,
 * both byte by byte and across whole texts.
 */
#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"

#include <gtest/gtest.h>

#include <random>

#include <cerrno>

using namespace kestrin;

TEST(IoErrorTest, TableCodesHaveTheirTexts) {
    EXPECT_STREQ(IoError(100).what(), "Versuch hinter dem Dateiende zu lesen");
    EXPECT_STREQ(IoError(106).what(), "Ungültige numerische Eingabe");
    EXPECT_STREQ(IoError(42).what(), "E/A-Fehler 42");
    EXPECT_EQ(IoError(42).Code(), 42);
}

// The rule traced through the cases: '/' (0x2F) lies above '.' (0x2E) and gets a stop, while '-'
// (0x2D) and '!' lie below and get none. The UTF-8 ending of "ü" compares above '.', so it gets
// one too. An empty text stays empty.
TEST(WithFullStopTest, AppendsAfterCharactersAboveTheFullStop) {
    EXPECT_EQ(WithFullStop("Datei nicht gefunden"), "Datei nicht gefunden.");
    EXPECT_EQ(WithFullStop("nicht vorhanden!"), "nicht vorhanden!");
    EXPECT_EQ(WithFullStop("Ende."), "Ende.");
    EXPECT_EQ(WithFullStop("E/A-Fehler 5"), "E/A-Fehler 5."); // '5' > '.'
    EXPECT_EQ(WithFullStop("a-"), "a-");                      // '-' < '.'
    EXPECT_EQ(WithFullStop("a/"), "a/.");
    EXPECT_EQ(WithFullStop("Größe ü"), "Größe ü.");
    EXPECT_EQ(WithFullStop(""), "");
}

TEST(Cp1252Test, DecodesToUtf8) {
    EXPECT_EQ(Cp1252ToUtf8("abc"), "abc");
    EXPECT_EQ(Cp1252ToUtf8("\xE4\xF6\xFC\xDF"), "äöüß");
    EXPECT_EQ(Cp1252ToUtf8("\x80\x8A\x9F"), "€ŠŸ");
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81"); // unassigned: the C1 control
    EXPECT_EQ(Cp1252ToUtf8(std::string("\0", 1)), std::string("\0", 1));
}

TEST(Cp1252Test, FoldsExactlyTheLetterPairs) {
    // The expected pairs are ASCII A to Z, 0xC0 to 0xDE without 0xD7, and four pairs in 0x80 to
    // 0x9F. Each of the 256 bytes is folded and counted if it changed, so the count at the end
    // proves no byte outside the pairs moves.
    std::vector<std::pair<int, int>> pairs;
    for (int c = 'A'; c <= 'Z'; ++c)
        pairs.emplace_back(c, c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            pairs.emplace_back(c, c + 0x20);
    pairs.insert(pairs.end(), {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}});

    int foldedCount = 0;
    for (int c = 0; c < 256; ++c) {
        const auto folded = FoldCase(static_cast<unsigned char>(c));
        if (folded != c)
            ++foldedCount;
        // Folding the result again must change nothing, so no byte folds to a byte that folds
        // further.
        EXPECT_EQ(FoldCase(folded), folded) << "fold is not idempotent at " << c;
    }
    for (const auto& [upper, lower] : pairs) {
        EXPECT_EQ(FoldCase(static_cast<unsigned char>(upper)), lower) << upper;
        EXPECT_EQ(FoldCase(static_cast<unsigned char>(lower)), lower) << lower;
    }
    EXPECT_EQ(foldedCount, static_cast<int>(pairs.size())); // nothing else is touched
    // These two sit in or beside the letter range, yet they belong to no pair and must stay as
    // they are.
    EXPECT_EQ(FoldCase(0xD7), 0xD7);
    EXPECT_EQ(FoldCase(0xDF), 0xDF);
}

// Texts fold as their bytes do, whatever their length and wherever a byte
// past ASCII stands (texts are folded several bytes at a time).
TEST(Cp1252Test, TextsFoldByteByByte) {
    // A fixed seed makes every run draw the same texts.
    std::mt19937 random(7);
    const std::string bytes = "@AZ[`az{\x7F\x80\xC0\xDE\xD7\x8A\x9F\xFF"
                              "0,";
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 50; ++round) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += bytes[random() % (round % 2 ? bytes.size() : 8)]; // ASCII alone, or not
            // folded starts non-empty, so the check also shows that FoldCase(text, folded)
            // replaces its output instead of appending to it.
            std::string want, folded = "old";
            for (const char c : text)
                want += static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
            FoldCase(text, folded);
            ASSERT_EQ(folded, want) << text;
        }
    }
}
