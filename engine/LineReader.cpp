/*
 * Cuts a file into lines block by block: Fill loads the next block into buffer_ and cuts it at
 * Ctrl-Z, and ReadLine returns a view into buffer_ or, for a line spanning blocks, into longLine_.
 * A CR at a block's end sets lineFeedPending_, and SkipPendingLineFeed on the next call consumes
 * an LF opening the next block. The flags gathered on the way tell whether writing back with CR LF
 * changes the text.
 */
#include "LineReader.h"

#include <algorithm>
#include <cstring>

namespace kestrin {
namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';
} // namespace

LineReader::LineReader(fs::Env& env, const std::string& path, std::size_t bufferSize)
    : LineReader(env, fs::OpenForReading(env, path), bufferSize) {}

LineReader::LineReader(fs::Env& env, fs::FileDescriptor file, std::size_t bufferSize)
    : env_(env), file_(std::move(file)), capacity_(std::max<std::size_t>(bufferSize, 1)) {
    // A small file needs no large block (one more byte sees the end at once).
    const std::optional<std::size_t> size = fs::SizeOf(env_, file_.Get());
    // Example: a 100-byte file gets 4096 bytes, a 10000-byte one 10001; pipes and devices keep the
    // requested size.
    if (size && *size < capacity_)
        capacity_ = std::max<std::size_t>(*size + 1, 4096);
    buffer_.resize(capacity_);
}

bool LineReader::Fill() {
    // Resetting pos_ and end_ invalidates the old block's bytes, so a spanning line is copied
    // before this is called.
    pos_ = end_ = 0;
    if (textEnded_)
        return false;
    const std::size_t n = fs::ReadSome(env_, file_.Get(), buffer_.data(), capacity_);
    if (n == 0) {
        textEnded_ = true;
        return false;
    }
    // Cutting at Ctrl-Z once per block keeps the per-line scan a single memchr.
    if (const void* z = std::memchr(buffer_.data(), kCtrlZ, n)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
        textEnded_ = true;
        cutAtCtrlZ_ = true;
        // A Ctrl-Z as the block's first byte leaves no data.
        return end_ > 0;
    }
    end_ = n;
    return true;
}

void LineReader::SkipPendingLineFeed() {
    if (!lineFeedPending_)
        return;
    lineFeedPending_ = false;
    // An LF opening the next block completes the CR LF; anything else, or the text's end, makes
    // the line ends differ.
    if ((pos_ < end_ || Fill()) && buffer_[pos_] == kLf)
        ++pos_;
    else
        lineEndsDiffer_ = true;
}

bool LineReader::AtEnd() {
    SkipPendingLineFeed();
    // A pending LF is dropped first, so a CR LF split across blocks does not look like one more
    // line.
    return pos_ >= end_ && !Fill();
}

std::string_view LineReader::ReadLine() {
    SkipPendingLineFeed();
    longLine_.clear();
    bool spansBlocks = false;
    while (pos_ < end_ || Fill()) {
        const char* start = buffer_.data() + pos_;
        const std::size_t available = end_ - pos_;
        const auto* cr = static_cast<const char*>(std::memchr(start, kCr, available));
        // No CR left in this block: the bytes are saved before Fill overwrites them.
        if (cr == nullptr) {
            longLine_.append(start, available);
            spansBlocks = true;
            pos_ = end_;
            continue;
        }
        const auto length = static_cast<std::size_t>(cr - start);
        pos_ += length + 1;
        if (pos_ < end_) {
            if (buffer_[pos_] == kLf)
                ++pos_;
            else
                lineEndsDiffer_ = true;
        } else {
            lineFeedPending_ = true;
        }
        if (!spansBlocks)
            return Counted({start, length});
        longLine_.append(start, length);
        return Counted(longLine_);
    }
    // The text ended inside this line: it had no line end.
    lineEndsDiffer_ = true;
    return Counted(longLine_);
}

std::string_view LineReader::Counted(std::string_view line) noexcept {
    // Only the first line is searched: LF line ends make the text one line.
    if (lines_++ == 0)
        firstLineHasLf_ = line.find(kLf) != std::string_view::npos;
    return line;
}

fs::FileIdentity LineReader::Identity() const {
    return fs::IdentityOf(env_, file_.Get());
}

void LineReader::Close() {
    file_.Close();
}

} // namespace kestrin
