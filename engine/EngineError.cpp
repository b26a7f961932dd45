/*
 * Builds the German texts of the engine's errors. An IoError carries a table code and an errno
 * value: mapped errno values take the table's message, unmapped ones the system's own number and
 * text. ConversionError quotes a CP1252 text as UTF-8, MessageOf gives std::bad_alloc the
 * out-of-memory text, and WithFullStop ends a message with a full stop.
 */
#include "kestrin32/EngineError.h"

#include "SystemErrors.h"
#include "kestrin32/Cp1252.h"

#include <cerrno>
#include <new>

namespace kestrin {

IoError::IoError(int code) : EngineError(IoErrorMessage(code)), code_(code) {}

IoError::IoError(int code, int errnoValue, const std::string& message)
    : EngineError(message), code_(code), errno_(errnoValue) {}

IoError IoError::FromErrno(int errnoValue) {
    // A mapped errno takes the table code and its fixed message; IoCodeForErrno gives 0 for an
    // unmapped one.
    if (const int code = IoCodeForErrno(errnoValue))
        return IoError(code, errnoValue, IoErrorMessage(code));
    // Linux numbers collide with the table (EIO is 5): an unmapped number must
    // not read as a table entry of another meaning.
    const int number = system_errors::Number(errnoValue);
    std::string message = "E/A-Fehler " + std::to_string(number);
    const char* what = system_errors::Text(errnoValue);
    message += std::string(": ") + (what ? what : "Unbekannter Systemfehler");
    return IoError(number, errnoValue, message);
}

IoError IoError::WithText(int errnoValue, const std::string& message) {
    // The code is 0 here when errnoValue has no table entry, while message is kept as given.
    return IoError(IoCodeForErrno(errnoValue), errnoValue, message);
}

namespace {

// Appended rather than "'" + text: GCC 12 at -O3 warns of an overlapping copy
// inside the string it prepends to, which cannot happen.
std::string NotAnInteger(const std::string& text) {
    std::string message = "'";
    // The rejected text's bytes are CP1252 and shown as UTF-8.
    message += Cp1252ToUtf8(text);
    message += "' ist kein gültiger Integerwert";
    return message;
}

} // namespace

ConversionError::ConversionError(const std::string& text)
    : EngineError(NotAnInteger(text)), text_(text) {}

OutOfMemoryError::OutOfMemoryError() : EngineError("Zu wenig Arbeitsspeicher") {}

std::string MessageOf(const std::exception& error) {
    // Out of memory gets the same text as an OutOfMemoryError, whatever bad_alloc's own what()
    // says.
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
        // Codes without a text of their own show their number, as "E/A-Fehler 7".
        return "E/A-Fehler " + std::to_string(code);
    }
}

int IoCodeForErrno(int errnoValue) {
    return system_errors::TableCode(errnoValue);
}

std::string WithFullStop(const std::string& message) {
    // Only a last byte above '.' gets one: "Datei nicht gefunden" ends with ".", while "nicht
    // vorhanden!" and an empty message stay as they are; a UTF-8 byte counts as above.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace kestrin
