// The engine over real files, the replace on disk included. Slow (some
// hundred inputs a second); MemoryMergeFuzzer covers the rest faster.
#include "FuzzInput.h"
#include "ModelComparison.h"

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
    const FuzzInput input = DecodeFuzzInput(data, size);
    const std::string difference =
        testing_support::CompareWithModel(input.library, input.add, input.type);
    if (!difference.empty()) {
        std::fprintf(stderr, "engine and model differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
