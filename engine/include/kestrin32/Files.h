#pragma once

#include <string>
#include <vector>

// What the fronts need of the engine's file layer (kestrin::fs, which is
// the engine's own): the pickers list and change directories (standard
// output is StandardOutput.h's). Failures are IoErrors, as in a run.
namespace kestrin {

// The names in a directory (no "." or ".." and no hidden names) that are
// directories or, with directories false, regular files, links followed.
std::vector<std::string> ListDirectory(const std::string& path, bool directories);
void ChangeDirectory(const std::string& path);

} // namespace kestrin
