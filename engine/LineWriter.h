#pragma once

#include "BigArray.h"
#include "FileSystem.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrin {

// Writes lines, each followed by CR LF, through a large buffer. Written data
// is handed to the disk as it goes, so that the final flush is short.
class LineWriter {
  public:
    static constexpr std::size_t kDefaultBufferSize = 1 << 20;

    // fd below 0: the lines go nowhere (a run that only shows what it does).
    // name: the file, for the errors of writing it.
    explicit LineWriter(int fd, std::size_t bufferSize = kDefaultBufferSize, std::string name = {});

    void WriteLine(std::string_view line);
    // Hands every buffered byte to the file.
    void Flush();

  private:
    void Put(std::string_view bytes);

    int fd_;
    std::string name_;
    BigArray<char> buffer_; // in a large page: one fault instead of hundreds
    std::size_t capacity_;
    std::size_t used_ = 0;
    off_t written_ = 0;
    off_t writebackFrom_ = 0;
};

} // namespace kestrin
