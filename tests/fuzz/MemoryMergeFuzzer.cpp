// The engine over files in memory: the same comparison with the model, with
// no system call in the way.
#include "FuzzInput.h"
#include "MemoryEnv.h"
#include "ModelComparison.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Adapts a MemoryEnv to the files CompareWithModel takes: the engine runs on Env(), and the
// model's files are written and read back through the same store. A file that is not there reads
// as "<missing>", so its absence shows up in the comparison as that text.
struct MemoryFiles {
    testing_support::MemoryEnv& env;
    kestrin::fs::Env* Env() const { return &env; }
    void Write(const std::string& name, const std::string& bytes) const {
        env.PutFile(name, bytes);
    }
    std::string Read(const std::string& name) const {
        return env.GetFile(name).value_or("<missing>");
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
    testing_support::MemoryEnv env;
    const FuzzInput input = DecodeFuzzInput(data, size);
    const std::string difference =
        testing_support::CompareWithModel(input.library, input.add, input.type, MemoryFiles{env});
    if (!difference.empty())
        Differ(difference);
    // Every descriptor the engine opened must be closed by the end of the run; OpenCount counts
    // the ones the MemoryEnv still holds.
    if (env.OpenCount() != 0)
        Differ("a descriptor was left open");
    // The add file is only an input, so after the run the name it was stored under must still hold
    // exactly the fuzzer's bytes.
    if (env.GetFile("model-add.txt") != input.add)
        Differ("the add file changed");
    return 0;
}
