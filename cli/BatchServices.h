#pragma once

#include "kestrin32/RunServices.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>

// One line of the front's on standard error, GNU style: the program, the
// file it is about (none when path is empty), what it says.
std::string MessageLine(const std::string& path, const std::string& text);

// A run without a window: there is no cursor to change, and every unresolved
// reference or notice becomes one line on the given stream, named after the
// file it is about. A stream that cannot be written (a full disk, a closed
// pipe) does not stop the run.
class BatchServices : public kestrin::RunServices {
  public:
    // The files as the user named them (destination: the file the result
    // replaces, the library or the output); the type of the run.
    BatchServices(std::ostream& messages, std::string library, std::string addFile,
                  std::string destination, int type)
        : messages_(messages), library_(std::move(library)), addFile_(std::move(addFile)),
          destination_(std::move(destination)), type_(type) {}
    void SetBusyCursor(bool) override {}
    void ShowMessage(const std::string& text) override;
    void ShowUnresolved(const std::string& text, std::size_t addLine) override;
    void Notice(kestrin::RunNotice notice) override;
    std::size_t MessageCount() const noexcept { return count_; }
    // What a notice that comes before the run's error says about it, for
    // the line after that error.
    void PrintAfterError();

  private:
    void Print(const std::string& line);
    void PrintUtf16(const std::string& encoding); // the hint for an add file so encoded

    std::ostream& messages_;
    std::string library_, addFile_, destination_; // for messages
    int type_;
    std::size_t count_ = 0;
    std::string afterError_;
};
