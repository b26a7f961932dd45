// Input: one byte for the symbol type (-1 to 15), then the library, then
// optionally the bytes FF FE and the add file.
#include "ModelComparison.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

std::string scratch;

void RemoveScratch() {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

bool EnterScratch() {
    std::string pattern = "/dev/shm/kestrin32-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0)
        std::abort();
    scratch = pattern;
    std::atexit(RemoveScratch);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = EnterScratch();
    (void)ready;
    if (size == 0)
        return 0;
    const int type = static_cast<int>(data[0] % 17) - 1;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t separator = rest.find("\xFF\xFE");
    const std::string library = rest.substr(0, separator);
    const std::string add = separator == std::string::npos ? "" : rest.substr(separator + 2);

    const std::string difference = testing_support::CompareWithModel(library, add, type);
    if (!difference.empty()) {
        std::fprintf(stderr, "engine and model differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
