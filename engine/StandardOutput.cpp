/*
 * Writes text to standard output; PrintAskedFor reports a failure through a callback and returns 1
 * instead of throwing.
 */
#include "kestrin32/StandardOutput.h"

#include "FileSystem.h"

namespace kestrin {

void WriteStandardOutput(std::string_view text) {
    AboutFile("Standardausgabe",
              [&] { fs::WriteAll(fs::SystemEnv(), 1, text.data(), text.size()); });
}

int PrintAskedFor(std::string_view text, const std::function<void(const EngineError&)>& report) {
    try {
        WriteStandardOutput(text);
    } catch (const EngineError& error) {
        report(error);
        return 1;
    }
    return 0;
}

} // namespace kestrin
