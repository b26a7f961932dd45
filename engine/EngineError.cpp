#include "kestrin32/EngineError.h"

#include "kestrin32/Cp1252.h"

#include <cerrno>
#include <new>

namespace kestrin {
namespace {

// What the errors a run is likely to meet beyond the table mean, in German
// whatever the locale; the rest keep their number alone.
const char* ErrnoText(int errnoValue) {
    switch (errnoValue) {
    case EPIPE:
        return "Datenübergabe unterbrochen (broken pipe)";
    case ENXIO:
        return "Gerät oder Adresse nicht vorhanden";
    case ENODEV:
        return "Gerät nicht vorhanden";
    case EAGAIN:
        return "Betriebsmittel vorübergehend nicht verfügbar";
    case ENOMEM:
        return "Nicht genügend Hauptspeicher verfügbar";
    case EXDEV:
        return "Verschiedene Dateisysteme";
    case EEXIST:
        return "Die Datei existiert bereits";
    case ENOTEMPTY:
        return "Das Verzeichnis ist nicht leer";
    case ENOLCK:
        return "Keine Sperren verfügbar";
    case EOPNOTSUPP:
        return "Vom Dateisystem nicht unterstützt";
    case ETIMEDOUT:
        return "Zeitüberschreitung";
    case ESTALE:
        return "Veraltete Dateizugriffsnummer (NFS)";
    case ECONNRESET:
        return "Verbindung zurückgesetzt";
    case EINTR:
        return "Unterbrochener Systemaufruf";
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
    if (const char* what = ErrnoText(errnoValue))
        message += std::string(": ") + what;
    return IoError(errnoValue, errnoValue, message);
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
