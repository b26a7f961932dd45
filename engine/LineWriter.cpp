#include "LineWriter.h"

#include <cstring>

namespace kestrin {

LineWriter::LineWriter(int fd, std::size_t bufferSize)
    : fd_(fd), buffer_(bufferSize == 0 ? 1 : bufferSize) {}

void LineWriter::Put(std::string_view bytes) {
    if (bytes.size() > buffer_.size() - used_) {
        Flush();
        if (bytes.size() > buffer_.size()) {
            fs::WriteAll(fd_, bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void LineWriter::WriteLine(std::string_view line) {
    Put(line);
    Put("\r\n");
}

void LineWriter::Flush() {
    if (used_ == 0)
        return;
    const std::size_t n = used_;
    used_ = 0;
    fs::WriteAll(fd_, buffer_.data(), n);
}

} // namespace kestrin
