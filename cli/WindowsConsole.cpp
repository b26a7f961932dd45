#include "Console.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <streambuf>
#include <windows.h>

#include <shellapi.h>

namespace console {

// "\\" separates directories as "/" does; "lib:x" would be a stream of lib.
const std::string_view kSuffixForbidden = "/\\:";

namespace {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

std::string Utf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back(); // the NUL
    return text;
}

// The console behind a standard descriptor; none for a file or a pipe.
HANDLE ConsoleOf(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// A console shows UTF-16 in any code page; a file or a pipe gets UTF-8.
bool WriteText(int fd, HANDLE console, std::string_view utf8) {
    if (console == nullptr) {
        while (!utf8.empty()) {
            const auto piece = static_cast<unsigned>(std::min<std::size_t>(utf8.size(), 1 << 20));
            const int written = _write(fd, utf8.data(), piece);
            if (written <= 0)
                return false;
            utf8.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    const std::wstring wide = Wide(utf8);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        // Older consoles refuse a single write of more than about 64 KiB.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        DWORD written = 0;
        if (!WriteConsoleW(console, rest.data(), piece, &written, nullptr) || written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

// Each flush hands the text on whole, as std::cerr does, unit-buffered.
class MessageBuffer : public std::streambuf {
  public:
    MessageBuffer() : console_(ConsoleOf(2)) {}

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            pending_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        pending_.append(text, static_cast<std::size_t>(size));
        return size;
    }
    int sync() override {
        const bool written = WriteText(2, console_, pending_);
        pending_.clear();
        return written ? 0 : -1;
    }

  private:
    HANDLE console_;
    std::string pending_;
};

class MessageStream : private MessageBuffer, public std::ostream {
  public:
    MessageStream() : std::ostream(static_cast<MessageBuffer*>(this)) { setf(std::ios::unitbuf); }
};

} // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    // argv is in the ANSI code page, which has no room for most names.
    int count = 0;
    wchar_t** const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(Utf8(words[i]));
    LocalFree(words);
    return args;
}

void PrepareStreams() {
    // Text mode would write "\n" as CR LF and end reading at a Ctrl-Z.
    for (const int fd : {0, 1, 2})
        _setmode(fd, _O_BINARY);
}

std::ostream& Messages() {
    static MessageStream stream;
    return stream;
}

bool WriteToConsole(std::string_view utf8) {
    const HANDLE console = ConsoleOf(1);
    return console != nullptr && WriteText(1, console, utf8);
}

} // namespace console
