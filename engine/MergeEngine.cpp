/*
 * MergeEngine hands each Run to a MergeRun it owns, made with the given services, which keeps its
 * lists between runs.
 */
#include "kestrin32/MergeEngine.h"

#include "MergeRun.h"

namespace kestrin {

MergeEngine::MergeEngine(RunServices& services) : run_(std::make_unique<MergeRun>(services)) {}

MergeEngine::~MergeEngine() = default;

void MergeEngine::Run(const std::string& libraryPath, const std::string& addPath, int symbolType,
                      const RunOptions& options) {
    run_->Run(libraryPath, addPath, symbolType, options);
}

} // namespace kestrin
