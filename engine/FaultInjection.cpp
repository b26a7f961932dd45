/*
 * Counts each operation's calls since the last Reset and keeps a map of planned failures keyed by
 * operation and call number; Take advances the count and returns that call's planned errno.
 */
#include "FaultInjection.h"

#include <array>
#include <map>

namespace kestrin::fs::faults {
namespace {

constexpr auto kOperations = static_cast<std::size_t>(Operation::Count);
std::array<int, kOperations> calls{};
std::map<std::pair<Operation, int>, int> planned;

} // namespace

void Plan(Operation operation, int nth, int errnoValue) {
    planned[{operation, nth}] = errnoValue;
}

void Reset() {
    calls.fill(0);
    planned.clear();
}

int Calls(Operation operation) {
    return calls[static_cast<std::size_t>(operation)];
}

int Take(Operation operation) {
    // Pre-increment makes counting 1-based: the first call after Reset is nth 1.
    const int nth = ++calls[static_cast<std::size_t>(operation)];
    const auto it = planned.find({operation, nth});
    return it == planned.end() ? 0 : it->second;
}

} // namespace kestrin::fs::faults
