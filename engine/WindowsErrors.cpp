/*
 * Maps the engine's error values to Windows error numbers, to the small codes of the error table
 * and to German messages. A value at or above fs::kSystemError holds a Windows number offset by
 * that constant, and anything lower is an errno value. WindowsNumber separates the two. TableCode
 * sorts errno values into table codes, Number gives the Windows number of either kind, and Text
 * gives a message or nullptr.
 */
#include "Env.h"
#include "SystemErrors.h"

#include <cerrno>

// WindowsEnv answers with errno values where the engine needs the meaning,
// and with Windows' own numbers above fs::kSystemError otherwise. The error
// table was written for Windows' numbers: 2, 3, 4 and 5 are theirs.
namespace kestrin::system_errors {
namespace {

constexpr int kSharingViolation = 32;

// For example, fs::kSystemError + 32 gives 32. Every value below fs::kSystemError gives 0, which
// the callers read as not a Windows number.
int WindowsNumber(int error) {
    return error >= fs::kSystemError ? error - fs::kSystemError : 0;
}

} // namespace

// Only errno values can match here, so a value carrying a Windows number, or an unlisted errno
// value, gives 0.
int TableCode(int error) {
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR: // a missing directory on the way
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
    case EBUSY:
        return 5;
    case ENOSPC:
        return 101;
    default:
        return 0;
    }
}

int Number(int error) {
    // A Windows number is returned as it is. Only errno values go on to the switch.
    if (const int number = WindowsNumber(error))
        return number;
    // The Windows numbers of what WindowsEnv gives as errno values.
    switch (error) {
    case EXDEV:
        return 17; // ERROR_NOT_SAME_DEVICE
    case EEXIST:
        return 80; // ERROR_FILE_EXISTS
    case ENOTEMPTY:
        return 145; // ERROR_DIR_NOT_EMPTY
    case EWOULDBLOCK:
        return 33; // ERROR_LOCK_VIOLATION
    case EOPNOTSUPP:
    case ENOTSUP:
    case ENOSYS:
        return 50; // ERROR_NOT_SUPPORTED
    default:
        // Any errno value not listed comes back unchanged, so the result is not always a Windows
        // number.
        return error;
    }
}

const char* Text(int error) {
    // Windows numbers are tried first. Case 0 breaks out to the errno switch below.
    switch (WindowsNumber(error)) {
    case 0:
        break;
    case 1:
        return "Vom Dateisystem nicht unterstützte Funktion";
    case kSharingViolation:
        return "Die Datei wird von einem anderen Programm verwendet";
    case 33:
        return "Ein Teil der Datei ist von einem anderen Programm gesperrt";
    case 21:
        return "Das Gerät ist nicht bereit";
    case 23:
        return "Datenfehler auf dem Datenträger (CRC)";
    case 31:
        return "Ein an das System angeschlossenes Gerät funktioniert nicht";
    case 53:
        return "Der Netzwerkpfad wurde nicht gefunden";
    case 59:
        return "Unerwarteter Netzwerkfehler";
    case 64:
        return "Der Netzwerkname ist nicht mehr verfügbar";
    case 67:
        return "Der Netzwerkname wurde nicht gefunden";
    case 87:
        return "Ungültiger Parameter";
    case 1117:
        return "Lese- oder Schreibfehler des Geräts";
    case 1224:
        return "Ein Bereich der Datei ist einem anderen Programm zugeordnet";
    case 1231:
        return "Das Netzwerk ist nicht erreichbar";
    case 1392:
        return "Die Datei oder das Verzeichnis ist beschädigt";
    case 1920:
        return "Auf die Datei kann das System nicht zugreifen";
    // An unlisted Windows number still gets a general message and never nullptr.
    default:
        return "Systemfehler von Windows";
    }
    switch (error) {
    case EXDEV:
        return "Verschiedene Laufwerke";
    case EEXIST:
        return "Die Datei existiert bereits";
    case ENOTEMPTY:
        return "Das Verzeichnis ist nicht leer";
    case EWOULDBLOCK:
        return "Die Datei ist von einem anderen Programm gesperrt";
    case EOPNOTSUPP:
    case ENOTSUP:
    case ENOSYS:
        return "Vom Dateisystem nicht unterstützt";
    case EIO:
        return "Lese- oder Schreibfehler des Datenträgers";
    case EBADF:
        return "Ungültiges Dateihandle";
    case EPIPE:
        return "Datenübergabe unterbrochen (die Gegenseite ist fort)";
    case ENOMEM:
        return "Nicht genügend Hauptspeicher verfügbar";
    case EINTR:
        return "Unterbrochener Systemaufruf";
    default:
        // Only an errno value that is not listed gives nullptr.
        return nullptr;
    }
}

} // namespace kestrin::system_errors
