#include "LineWriter.h"

#include "EngineError.h"

#include <cstring>

namespace kestrin {
namespace {
constexpr off_t kWritebackStep = 8 << 20;
}

LineWriter::LineWriter(int fd, std::size_t bufferSize, std::string name)
    : fd_(fd), name_(std::move(name)), capacity_(bufferSize == 0 ? 1 : bufferSize) {
    buffer_.resize(capacity_);
}

void LineWriter::Put(std::string_view bytes) {
    // Filling the buffer to the brim keeps every write whole and page-aligned.
    while (bytes.size() > capacity_ - used_) {
        const std::size_t room = capacity_ - used_;
        std::memcpy(buffer_.data() + used_, bytes.data(), room);
        used_ += room;
        bytes.remove_prefix(room);
        Flush();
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
    if (fd_ < 0)
        return;
    AboutFile(name_, [&] { fs::WriteAll(fd_, buffer_.data(), n); });
    written_ += static_cast<off_t>(n);
    if (written_ - writebackFrom_ >= kWritebackStep) {
        fs::StartWriteback(fd_, writebackFrom_, written_ - writebackFrom_);
        writebackFrom_ = written_;
    }
}

} // namespace kestrin
