#include "kestrin32/EngineError.h"

#include "kestrin32/Cp1252.h"

#include <cerrno>
#include <new>

namespace kestrin {
namespace {

// What the errors a run can meet beyond the table mean, in German whatever
// the locale: no message is a bare number to a user whose system speaks no
// German.
const char* ErrnoText(int errnoValue) {
    switch (errnoValue) {
    case EIO:
        return "Ein-/Ausgabefehler des Geräts";
    case ENXIO:
        return "Gerät oder Adresse nicht vorhanden";
    case ENODEV:
        return "Gerät nicht vorhanden";
    case ENOMEDIUM:
        return "Kein Datenträger eingelegt";
    case EMEDIUMTYPE:
        return "Falscher Datenträgertyp";
    case EBADF:
        return "Ungültige Dateizugriffsnummer";
    case EAGAIN:
        return "Betriebsmittel vorübergehend nicht verfügbar";
    case ENOMEM:
        return "Nicht genügend Hauptspeicher verfügbar";
    case ENOBUFS:
        return "Kein Pufferspeicher verfügbar";
    case EFAULT:
        return "Ungültige Adresse";
    case EXDEV:
        return "Verschiedene Dateisysteme";
    case EEXIST:
        return "Die Datei existiert bereits";
    case ENOTEMPTY:
        return "Das Verzeichnis ist nicht leer";
    case EMLINK:
        return "Zu viele Links";
    case ESPIPE:
        return "Die Datei erlaubt kein Positionieren";
    case EPIPE:
        return "Datenübergabe unterbrochen (broken pipe)";
    case ENOLCK:
        return "Keine Sperren verfügbar";
    case ENOSYS:
        return "Vom Dateisystem nicht unterstützt (Funktion nicht implementiert)";
    case EOPNOTSUPP:
        return "Vom Dateisystem nicht unterstützt";
    case EOVERFLOW:
        return "Wert zu groß für den Datentyp";
    case EILSEQ:
        return "Ungültige Byte-Folge im Dateinamen";
    case ENOTTY:
        return "Unpassender Ein-/Ausgabesteuerbefehl";
    case ECHILD:
        return "Keine Kindprozesse";
    case ESRCH:
        return "Prozess nicht gefunden";
    case ETIMEDOUT:
        return "Zeitüberschreitung";
    case ESTALE:
        return "Veraltete Dateizugriffsnummer (die Datei auf dem Netzlaufwerk ist fort)";
    case EREMOTEIO:
        return "Ein-/Ausgabefehler auf der Gegenseite";
    case ENOTCONN:
        return "Keine Verbindung zum Dateisystem (Transportendpunkt nicht verbunden)";
    case ECONNRESET:
        return "Verbindung zurückgesetzt";
    case ECONNABORTED:
        return "Verbindung abgebrochen";
    case ECONNREFUSED:
        return "Verbindung verweigert";
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return "Rechner nicht erreichbar";
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
        return "Netzwerk nicht erreichbar";
    case ENOLINK:
        return "Verbindung zum Netzlaufwerk getrennt";
    case EUCLEAN:
        return "Das Dateisystem ist beschädigt und muss geprüft werden";
    case EBADMSG:
        return "Ungültige Daten auf dem Datenträger";
    case ENODATA:
        return "Keine Daten verfügbar";
    case ECANCELED:
        return "Vorgang abgebrochen";
    case EINTR:
        return "Unterbrochener Systemaufruf";
    case EKEYEXPIRED:
    case EKEYREVOKED:
    case EKEYREJECTED:
    case ENOKEY:
        return "Der Schlüssel für das Dateisystem fehlt oder ist abgelaufen";
    default:
        return nullptr;
    }
}

} // namespace

IoError::IoError(int code) : EngineError(IoErrorMessage(code)), code_(code) {}

IoError::IoError(int code, int errnoValue, const std::string& message)
    : EngineError(message), code_(code), errno_(errnoValue) {}

IoError IoError::FromErrno(int errnoValue) {
    if (const int code = IoCodeForErrno(errnoValue))
        return IoError(code, errnoValue, IoErrorMessage(code));
    // Linux numbers collide with the table (EIO is 5): an unmapped number must
    // not read as a table entry of another meaning.
    std::string message = "E/A-Fehler " + std::to_string(errnoValue);
    const char* what = ErrnoText(errnoValue);
    message += std::string(": ") + (what ? what : "Unbekannter Systemfehler");
    return IoError(errnoValue, errnoValue, message);
}

IoError IoError::WithText(int errnoValue, const std::string& message) {
    return IoError(IoCodeForErrno(errnoValue), errnoValue, message);
}

ConversionError::ConversionError(const std::string& text)
    : EngineError("'" + Cp1252ToUtf8(text) + "' ist kein gültiger Integerwert"), text_(text) {}

OutOfMemoryError::OutOfMemoryError() : EngineError("Zu wenig Arbeitsspeicher") {}

std::string MessageOf(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return OutOfMemoryError().what();
    return error.what();
}

std::string IoErrorMessage(int code) {
    switch (code) {
    case 2:
        return "Datei nicht gefunden";
    case 3:
        return "Ungültiger Dateiname";
    case 4:
        return "Zu viele geöffnete Dateien";
    case 5:
        return "Dateizugriff verweigert";
    case 100:
        return "Versuch hinter dem Dateiende zu lesen";
    case 101:
        return "Zu wenig Speicherplatz";
    case 106:
        return "Ungültige numerische Eingabe";
    default:
        return "E/A-Fehler " + std::to_string(code);
    }
}

int IoCodeForErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    default:
        return 0;
    }
}

std::string WithFullStop(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace kestrin
