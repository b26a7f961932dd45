#pragma once

#include <exception>
#include <span>
#include <string>
#include <vector>

// What the window's handlers take from their controls, and the text the error
// display shows.
namespace kestrin::window {

// The number of the last checked of the type buttons 1 to 14 (checked[k] for
// button k + 1), or -1 when none is checked.
int SelectedSymbolType(std::span<const bool> checked);

// A file list's selected path: directory and name joined by separator, unless
// the directory ends in one already (a drive's root). Empty while no name is
// selected.
std::string SelectedPath(const std::string& directory, const std::string& name, char separator);

// directory and name joined by one separator.
std::string JoinPath(const std::string& directory, const std::string& name, char separator);

// The directories from root down to directory, both included; directory must
// lie below root or be it.
std::vector<std::string> DirectoryChain(const std::string& root, const std::string& directory,
                                        char separator);

// The error display's text: the error's German message with a full stop after
// it when its last character's code is greater than that of ".".
std::string ErrorDisplayText(const std::exception& error);

} // namespace kestrin::window
