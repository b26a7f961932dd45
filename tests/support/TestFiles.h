#pragma once

#include "StringList.h"

#include <string>
#include <vector>

namespace testing_support {

// Every string of a list, for comparing it whole.
inline std::vector<std::string> AllOf(const kestrin::StringList& list) {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < list.Count(); ++i)
        all.emplace_back(list.At(i));
    return all;
}

// Names as the tests spell them: bytes on POSIX, UTF-8 on Windows
// (PosixTestFiles.cpp, WindowsTestFiles.cpp).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);
// A second name for the file.
void MakeHardLink(const std::string& existing, const std::string& name);
// A new directory (0755 on POSIX); throws where it cannot be made.
void MakeDirectory(const std::string& path);
// Removes the name of a file, where there is one.
void RemoveFile(const std::string& path);
// Of this process; on Windows its handles, which hold files open there.
int OpenDescriptorCount();
// Whether files have POSIX modes and /dev names; false on Windows.
bool PosixSystem();
// A base for ScratchDirectory whose files are held in memory (/dev/shm);
// on Windows none, the system's own.
inline std::string MemoryBackedBase() {
    return PosixSystem() ? "/dev/shm" : "";
}

// A fresh directory, removed with everything in it at the end of the test;
// in base, or without one in the system's (/tmp, or Windows's own).
class ScratchDirectory {
  public:
    explicit ScratchDirectory(const std::string& base = "");
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory();
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Makes a directory the current one for its lifetime.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::string& path);
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory();

  private:
    std::string previous_;
};

} // namespace testing_support
