/*
 * Translates errno values on POSIX systems. TableCode sorts the errors that the error table covers
 * into its codes. Number passes the value through unchanged. Text gives German words for other
 * errors a run can meet. The two sets of values never overlap, so an error has a table code or
 * possibly a text, but never both.
 */
#include "SystemErrors.h"

#include <cerrno>

namespace kestrin::system_errors {

// Several values share one code; for example, EACCES, EPERM and EROFS all give 5.
int TableCode(int errnoValue) {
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
    // The only code outside 2 to 5: running out of space, out of quota or past the allowed file
    // size all land here.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    // 0 means no table code; Text may still know the value.
    default:
        return 0;
    }
}

// Every error here is already an errno value, so nothing needs converting.
int Number(int errnoValue) {
    return errnoValue;
}

// What the errors a run can meet beyond the table mean, in German whatever
// the locale: no message is a bare number to a user whose system speaks no
// German.
const char* Text(int errnoValue) {
    // Each result is a string literal, so it lives for the whole run and the caller frees nothing.
    switch (errnoValue) {
    case EIO:
        return "Lese- oder Schreibfehler des Datenträgers";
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
        return "Vom System oder Dateisystem nicht unterstützt (Funktion nicht implementiert)";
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
    // Related values share one text: both host errors here, the three network ones below and the
    // four key errors at the end.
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
    case EDEADLK:
        return "Eine Sperre würde sich selbst blockieren";
    case EPROTO:
    case ECOMM:
        return "Fehler im Protokoll zum Netzlaufwerk";
    case EHWPOISON:
        return "Der Speicher des Datenträgers ist beschädigt";
    case ECANCELED:
        return "Vorgang abgebrochen";
    case EINTR:
        return "Unterbrochener Systemaufruf";
    case EKEYEXPIRED:
    case EKEYREVOKED:
    case EKEYREJECTED:
    case ENOKEY:
        return "Der Schlüssel für das Dateisystem fehlt oder ist abgelaufen";
    // Null for any value not listed, including every one that TableCode covers.
    default:
        return nullptr;
    }
}

} // namespace kestrin::system_errors
