#include "Console.h"

#include <iostream>

namespace console {

const std::string_view kSuffixForbidden = "/";

std::vector<std::string> Arguments(int argc, char** argv) {
    // The bytes as the shell passed them; names need not be UTF-8.
    return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareStreams() {}

std::ostream& Messages() {
    return std::cerr;
}

bool WriteToConsole(std::string_view) {
    return false; // a terminal takes the bytes
}

} // namespace console
