#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"

#include <gtest/gtest.h>

#include <random>

#include <cerrno>

using namespace kestrin;

TEST(IoErrorTest, MapsErrnoToTheMessageTable) {
    const std::pair<int, std::string> cases[] = {
        {ENOENT, "Datei nicht gefunden"},
        {ENOTDIR, "Ungültiger Dateiname"},
        {ENAMETOOLONG, "Ungültiger Dateiname"},
        {ELOOP, "Ungültiger Dateiname"},
        {EINVAL, "Ungültiger Dateiname"},
        {EMFILE, "Zu viele geöffnete Dateien"},
        {ENFILE, "Zu viele geöffnete Dateien"},
        {EACCES, "Dateizugriff verweigert"},
        {EPERM, "Dateizugriff verweigert"},
        {EROFS, "Dateizugriff verweigert"},
        {EISDIR, "Dateizugriff verweigert"},
        {ETXTBSY, "Dateizugriff verweigert"},
        {EBUSY, "Dateizugriff verweigert"},
        {ENOSPC, "Zu wenig Speicherplatz"},
        {EDQUOT, "Zu wenig Speicherplatz"},
        {EFBIG, "Zu wenig Speicherplatz"},
        // Linux numbers that equal table codes must not borrow their texts.
        {EIO, "E/A-Fehler 5: Lese- oder Schreibfehler des Datenträgers"},
        {ENXIO, "E/A-Fehler 6: Gerät oder Adresse nicht vorhanden"},
        {EXDEV, "E/A-Fehler 18: Verschiedene Dateisysteme"},
        // Others the run is likely to meet say what happened, number kept.
        {EPIPE, "E/A-Fehler 32: Datenübergabe unterbrochen (broken pipe)"},
        {EAGAIN, "E/A-Fehler 11: Betriebsmittel vorübergehend nicht verfügbar"},
        {ENOTEMPTY, "E/A-Fehler 39: Das Verzeichnis ist nicht leer"},
        // What sticks, shares and FUSE answer.
        {ENOSYS, "E/A-Fehler 38: Vom System oder Dateisystem nicht unterstützt (Funktion nicht "
                 "implementiert)"},
        {EOPNOTSUPP, "E/A-Fehler 95: Vom Dateisystem nicht unterstützt"},
        {ENOTCONN, "E/A-Fehler 107: Keine Verbindung zum Dateisystem (Transportendpunkt nicht "
                   "verbunden)"},
        {ESTALE, "E/A-Fehler 116: Veraltete Dateizugriffsnummer (die Datei auf dem Netzlaufwerk "
                 "ist fort)"},
        {ENOMEDIUM, "E/A-Fehler 123: Kein Datenträger eingelegt"},
        {ECHILD, "E/A-Fehler 10: Keine Kindprozesse"},
    };
    for (const auto& [errnoValue, message] : cases)
        EXPECT_EQ(IoError::FromErrno(errnoValue).what(), message) << errnoValue;
}

// A system without German messages of its own still gives no bare number,
// and what a file call can answer says what it means.
TEST(IoErrorTest, NoErrnoIsABareNumber) {
    for (int errnoValue = 1; errnoValue < 134; ++errnoValue) {
        const std::string message = IoError::FromErrno(errnoValue).what();
        EXPECT_NE(message, "E/A-Fehler " + std::to_string(errnoValue)) << errnoValue;
    }
    for (const int errnoValue :
         {EPERM,     ENOENT,      EINTR,      EIO,          ENXIO,     EBADF,   EAGAIN,    ENOMEM,
          EACCES,    EFAULT,      EBUSY,      EEXIST,       EXDEV,     ENODEV,  ENOTDIR,   EISDIR,
          EINVAL,    ENFILE,      EMFILE,     ETXTBSY,      EFBIG,     ENOSPC,  ESPIPE,    EROFS,
          EMLINK,    EPIPE,       EDEADLK,    ENAMETOOLONG, ENOLCK,    ENOSYS,  ENOTEMPTY, ELOOP,
          EOVERFLOW, EILSEQ,      EOPNOTSUPP, ENOTCONN,     ETIMEDOUT, ESTALE,  EREMOTEIO, EDQUOT,
          ENOMEDIUM, EMEDIUMTYPE, ECANCELED,  EUCLEAN,      EBADMSG,   ENODATA, EPROTO,    ECOMM,
          ENOLINK,   EHWPOISON,   ECONNRESET, EHOSTUNREACH})
        EXPECT_EQ(std::string(IoError::FromErrno(errnoValue).what()).find("Unbekannter"),
                  std::string::npos)
            << errnoValue;
}

TEST(IoErrorTest, TableCodesHaveTheirTexts) {
    EXPECT_STREQ(IoError(100).what(), "Versuch hinter dem Dateiende zu lesen");
    EXPECT_STREQ(IoError(106).what(), "Ungültige numerische Eingabe");
    EXPECT_STREQ(IoError(42).what(), "E/A-Fehler 42");
    EXPECT_EQ(IoError(42).Code(), 42);
}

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
        EXPECT_EQ(FoldCase(folded), folded) << "fold is not idempotent at " << c;
    }
    for (const auto& [upper, lower] : pairs) {
        EXPECT_EQ(FoldCase(static_cast<unsigned char>(upper)), lower) << upper;
        EXPECT_EQ(FoldCase(static_cast<unsigned char>(lower)), lower) << lower;
    }
    EXPECT_EQ(foldedCount, static_cast<int>(pairs.size())); // nothing else is touched
    EXPECT_EQ(FoldCase(0xD7), 0xD7);
    EXPECT_EQ(FoldCase(0xDF), 0xDF);
}

// Texts fold as their bytes do, whatever their length and wherever a byte
// past ASCII stands (texts are folded several bytes at a time).
TEST(Cp1252Test, TextsFoldByteByByte) {
    std::mt19937 random(7);
    const std::string bytes = "@AZ[`az{\x7F\x80\xC0\xDE\xD7\x8A\x9F\xFF"
                              "0,";
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 50; ++round) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += bytes[random() % (round % 2 ? bytes.size() : 8)]; // ASCII alone, or not
            std::string want, folded = "old";
            for (const char c : text)
                want += static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
            FoldCase(text, folded);
            ASSERT_EQ(folded, want) << text;
        }
    }
}
