// What POSIX's errno values say (PosixErrors.cpp); Windows has texts of its
// own for its numbers (WindowsErrors.cpp), and its C runtime lacks many of
// these names.
#include "kestrin32/EngineError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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
