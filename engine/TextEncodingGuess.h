#pragma once

#include "kestrin32/RunServices.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrin {

// Whether an add file looks like another encoding than Windows-1252, told
// from its lines as they are read. Any bytes are Windows-1252, so only clear
// signs count: a byte order mark; NUL bytes in three quarters of one parity's
// places among the first bytes and hardly any in the other's (UTF-16 of Latin
// text); or the whole text valid UTF-8 with at least one character that
// Windows-1252 has. The hint is for converting, so a Windows-1252 text whose
// bytes merely form valid sequences ("ß“" is DF 93, U+07D3) gets none, nor
// does UTF-8 of which no character would convert. A CR counts between lines:
// that gives a UTF-16 text its bytes back as they were.
class TextEncodingGuess {
  public:
    // The next line, without its CR.
    void AddLine(std::string_view line) noexcept;
    // What to tell the user, in the order of the conversions: the encoding,
    // then an LF without CR. UTF-16 gets its hint alone, since its LFs are
    // its own line ends, which iconv converts.
    std::vector<RunNotice> Notices() const;

  private:
    enum class Mark { None, Utf8, Utf16 };
    static constexpr std::size_t kSample = 4096; // bytes looked at for NULs

    void Sample(std::string_view line) noexcept;
    bool NulsAlternate(std::size_t nulPlace) const noexcept;

    bool firstLine_ = true;
    Mark mark_ = Mark::None;
    std::size_t sampled_ = 0;
    std::size_t nuls_[2] = {0, 0}; // in the sample, at even and at odd places
    bool lineFeed_ = false;
    bool utf8_ = true;             // every line so far valid UTF-8
    bool windows1252Seen_ = false; // a UTF-8 sequence of a Windows-1252 character
};

} // namespace kestrin
