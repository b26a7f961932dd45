#pragma once

#include <optional>
#include <string>

// Fuzzing builds only (kestrin32-engine-memory): the file layer keeps every
// file in memory, in one flat directory that is the current one, so that a
// run costs no system call. What a real disk adds (flushes, links, owners) is
// not there; the real layer has its own tests.
namespace kestrin::fs::memory {

void Put(const std::string& name, std::string bytes);
std::optional<std::string> Get(const std::string& name);
// Forgets every file and every open descriptor.
void Clear();
// How many descriptors are open: a run must leave none.
int OpenCount();

} // namespace kestrin::fs::memory
