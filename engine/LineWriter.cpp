#include "LineWriter.h"

#include "kestrin32/EngineError.h"

#include <cstdint>
#include <cstring>
#include <system_error>

namespace kestrin {
namespace {
constexpr fs::Offset kWritebackStep = 8 << 20;
} // namespace

LineWriter::LineWriter(fs::Env& env, int fd, Options options)
    : env_(env), fd_(fd), name_(std::move(options.name)),
      capacity_(options.bufferSize == 0 ? 1 : options.bufferSize),
      writeBehind_(options.writeBehind) {
    buffer_.resize(capacity_);
}

LineWriter::~LineWriter() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LineWriter::Put(std::string_view bytes) {
    // Filling the buffer to the brim keeps every write whole and page-aligned.
    while (bytes.size() > capacity_ - used_) {
        const std::size_t room = capacity_ - used_;
        std::memcpy(buffer_.data() + used_, bytes.data(), room);
        used_ += room;
        bytes.remove_prefix(room);
        HandOver(false);
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void LineWriter::WriteLine(std::string_view line) {
    Put(line);
    Put("\r\n");
}

void LineWriter::Flush() {
    HandOver(true);
    WaitForWrites();
}

void LineWriter::WaitForWrites() {
    if (!thread_.joinable())
        return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (error_)
        std::rethrow_exception(error_);
}

void LineWriter::HandOver(bool last) {
    if (used_ == 0)
        return;
    const std::size_t n = used_;
    used_ = 0;
    if (fd_ < 0)
        return;
    WaitForWrites();
    if (!thread_.joinable()) {
        if (last || !writeBehind_) { // all of it, or a file that gains nothing from a thread
            Write(buffer_.data(), n);
            return;
        }
        writing_.resize(capacity_);
        // Nothing is written yet, and the thread hides the wait of writing
        // past the page cache.
        direct_ = fs::SetDirect(env_, fd_, true);
        if (!StartThread()) {
            // A process limit allows no second thread: the run goes on without.
            if (direct_)
                direct_ = !fs::SetDirect(env_, fd_, false);
            writeBehind_ = false;
            Write(buffer_.data(), n);
            return;
        }
    }
    std::swap(buffer_, writing_);
    {
        const std::lock_guard lock(mutex_);
        toWrite_ = n;
        busy_ = true;
    }
    changed_.notify_all();
}

bool LineWriter::StartThread() {
    // Signals are for the thread that runs the run.
    const fs::SignalsHeld held;
    try {
        thread_ = std::thread([this] { WriteBehind(); });
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::resource_unavailable_try_again)
            throw;
        return false;
    }
    return true;
}

void LineWriter::WriteBehind() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_)
            return;
        const std::size_t n = toWrite_;
        lock.unlock();
        std::exception_ptr error;
        try {
            Write(writing_.data(), n);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        busy_ = false;
        changed_.notify_all();
    }
}

void LineWriter::Write(const char* data, std::size_t size) {
    constexpr std::size_t kUnit = fs::kDirectAlignment;
    const bool aligned = reinterpret_cast<std::uintptr_t>(data) % kUnit == 0 && size % kUnit == 0 &&
                         written_ % kUnit == 0;
    AboutFile(name_, [&] {
        const std::size_t done = direct_ && aligned ? fs::WriteDirect(env_, fd_, data, size) : 0;
        if (done < size && direct_) {
            // The last, unaligned piece, or a write refused or cut short: the
            // usual way from here, which says why a write fails.
            fs::SetDirect(env_, fd_, false);
            direct_ = false;
        }
        fs::WriteAll(env_, fd_, data + done, size - done);
    });
    written_ += static_cast<fs::Offset>(size);
    if (!direct_ && written_ - writebackFrom_ >= kWritebackStep) {
        fs::StartWriteback(env_, fd_, writebackFrom_, written_ - writebackFrom_);
        writebackFrom_ = written_;
    }
}

} // namespace kestrin
