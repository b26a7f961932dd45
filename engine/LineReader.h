#pragma once

#include "BigArray.h"
#include "FileSystem.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrin {

// Cuts a file into lines: a line ends at CR, an LF right after that CR belongs
// to the same end, a lone LF is an ordinary character. The text ends at the
// end of the file or at the first Ctrl-Z; the last line needs no end. Lines
// have no length limit. Reads in large blocks; one line is held at a time.
class LineReader {
  public:
    static constexpr std::size_t kDefaultBufferSize = 1 << 20;

    LineReader(fs::Env& env, const std::string& path, std::size_t bufferSize = kDefaultBufferSize);
    // Reads an already opened file of env.
    LineReader(fs::Env& env, fs::FileDescriptor file, std::size_t bufferSize = kDefaultBufferSize);

    // True when no character is left before the end of the text.
    bool AtEnd();

    // The next line without its end. The view stays valid until the next call
    // on this reader. At the end of the text it is empty.
    std::string_view ReadLine();

    fs::FileIdentity Identity() const;
    void Close();

    // What writing the lines back with CR LF changes: a line end that was
    // not CR LF (a lone CR, a last line without end), a text cut at Ctrl-Z.
    bool LineEndsDiffer() const noexcept { return lineEndsDiffer_; }
    bool CutAtCtrlZ() const noexcept { return cutAtCtrlZ_; }
    // The text held LFs but no CR at all: LF line ends, read as one line.
    // Known once that line has been read.
    bool LineFeedsOnly() const noexcept { return lineFeedsOnly_; }

  private:
    bool Fill();
    void SkipPendingLineFeed();

    fs::Env& env_;
    fs::FileDescriptor file_;
    BigArray<char> buffer_; // in a large page: one fault instead of hundreds
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool textEnded_ = false;
    bool lineFeedPending_ = false;
    bool lineEndsDiffer_ = false;
    bool cutAtCtrlZ_ = false;
    bool lineFeedsOnly_ = false;
    std::size_t textRead_ = 0; // bytes of the text so far, counted a block at a time
    std::string longLine_;
};

} // namespace kestrin
