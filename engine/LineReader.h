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
    // The text was one line with LFs in it: LF line ends, read as one line
    // (also once a run has given that line a CR LF at its end). Known once
    // the text has been read.
    bool LineFeedsOnly() const noexcept { return lines_ == 1 && firstLineHasLf_; }

  private:
    bool Fill();
    std::string_view Counted(std::string_view line) noexcept;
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
    std::size_t lines_ = 0;
    bool firstLineHasLf_ = false;
    std::string longLine_;
};

} // namespace kestrin
