#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The batch front's arguments and standard streams as the system has them
// (PosixConsole.cpp, WindowsConsole.cpp); the rest of the front sees UTF-8
// text and bytes only.
namespace console {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Before anything is read or written: every byte on the standard streams
// passes as it is, so that the result and the diff are the files' bytes.
void PrepareStreams();

// Standard error, for the front's messages in UTF-8.
std::ostream& Messages();

// The front's own text (the help, the version) where standard output is a
// console that takes characters: true when it took all of it. False leaves
// the bytes to the caller, whose write says what went wrong.
bool WriteToConsole(std::string_view utf8);

// The characters a backup suffix may not hold, since with them the backup
// would leave the library's directory (or name a part of the file).
extern const std::string_view kSuffixForbidden;

} // namespace console
