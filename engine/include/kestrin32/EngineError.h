#pragma once

#include <stdexcept>
#include <string>

namespace kestrin {

// Every failure that ends a run. what() is the German message, UTF-8 encoded.
// Path() names the file the error is about, as the caller gave it, where the
// run knows one; the message itself never holds it.
class EngineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    const std::string& Path() const noexcept { return path_; }
    // Names the file, unless a nearer place named one already.
    void SetPathIfNone(const std::string& path) {
        if (path_.empty())
            path_ = path;
    }

  private:
    std::string path_;
};

// Runs step; an EngineError that leaves it is about path.
template <class Step> decltype(auto) AboutFile(const std::string& path, Step&& step) {
    try {
        return step();
    } catch (EngineError& error) {
        error.SetPathIfNone(path);
        throw;
    }
}

// A failed file operation. Code() is the number its message shows: the
// table's code (below), or the operating system's error number where the
// table has none for it. Errno() is the error number of the failed system
// call, 0 for an error of the text-file layer itself.
class IoError : public EngineError {
  public:
    explicit IoError(int code);
    static IoError FromErrno(int errnoValue);
    // The failure errnoValue, with a message that says more than the
    // table's (why a name cannot be replaced); errnoValue must be one the
    // table has a code for.
    static IoError WithText(int errnoValue, const std::string& message);
    int Code() const noexcept { return code_; }
    int Errno() const noexcept { return errno_; }

  private:
    IoError(int code, int errnoValue, const std::string& message);
    int code_;
    int errno_ = 0;
};

// A text that is not a valid integer; Text() holds its bytes as read.
class ConversionError : public EngineError {
  public:
    explicit ConversionError(const std::string& text);
    const std::string& Text() const noexcept { return text_; }

  private:
    std::string text_;
};

// Memory ran out during a run: "Zu wenig Arbeitsspeicher".
class OutOfMemoryError : public EngineError {
  public:
    OutOfMemoryError();
};

// A file holds more than the run's own lists can count; neither disk nor
// memory ran short. The message says which file and what limit.
class TooLargeError : public EngineError {
  public:
    using EngineError::EngineError;
};

// The German message of any error that ends a handler or a run; for errors
// of the standard library that have no German text of their own as well.
std::string MessageOf(const std::exception& error);

// "Datei nicht gefunden" for 2, ..., "E/A-Fehler N" for codes without a text.
std::string IoErrorMessage(int code);

// The table code for an errno value, or 0 when the table has none for it.
int IoCodeForErrno(int errnoValue);

// The message as the error display shows it: a full stop is appended when the
// last character's code is greater than that of ".".
std::string WithFullStop(const std::string& message);

} // namespace kestrin
