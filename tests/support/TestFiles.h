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

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);
int OpenDescriptorCount();

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDirectory {
  public:
    explicit ScratchDirectory(const std::string& base = "/tmp");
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
