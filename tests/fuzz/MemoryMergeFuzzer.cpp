// The engine over files in memory: the same comparison with the model, with
// no system call in the way.
#include "FuzzInput.h"
#include "MemoryFiles.h"
#include "ModelComparison.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct MemoryFiles {
    static void Write(const std::string& name, const std::string& bytes) {
        kestrin::fs::memory::Put(name, bytes);
    }
    static std::string Read(const std::string& name) {
        return kestrin::fs::memory::Get(name).value_or("<missing>");
    }
};

[[noreturn]] void Differ(const std::string& what) {
    std::fprintf(stderr, "engine and model differ: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    kestrin::fs::memory::Clear();
    const FuzzInput input = DecodeFuzzInput(data, size);
    const std::string difference =
        testing_support::CompareWithModel<MemoryFiles>(input.library, input.add, input.type);
    if (!difference.empty())
        Differ(difference);
    if (kestrin::fs::memory::OpenCount() != 0)
        Differ("a descriptor was left open");
    if (kestrin::fs::memory::Get("model-add.txt") != input.add)
        Differ("the add file changed");
    return 0;
}
