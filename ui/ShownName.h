#pragma once

#include <QString>

#include <string>

// A name or path as the file system has it (bytes), as the window shows it: a
// name that is not UTF-8 shows as Latin-1, which every byte is.
QString ShownName(const std::string& bytes);
