#pragma once

#include "BigArray.h"
#include "FileSystem.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kestrin {

// Writes lines, each followed by CR LF, through a large buffer. With write
// behind, a full buffer is written by a second thread while the next one
// fills, straight to the disk where the file system allows it (no copy into
// the page cache), so that a large run computes and writes at the same time.
// A write's error is thrown by the next call that hands over a buffer, by
// Flush or by WaitForWrites; nothing after it is written.
class LineWriter {
  public:
    static constexpr std::size_t kDefaultBufferSize = 1 << 20;
    // No file: the lines go nowhere (a run that only shows what it does).
    static constexpr int kNowhere = -1;

    struct Options {
        std::size_t bufferSize = kDefaultBufferSize;
        // A second thread writes each full buffer; pays off once a file
        // takes several buffers. The thread starts with the first full one.
        bool writeBehind = false;
        std::string name{}; // the file, for the errors of writing it
    };

    // fd: a descriptor of env, or kNowhere. The descriptor must stay open
    // until the writer is gone (it joins its thread then).
    LineWriter(fs::Env& env, int fd, Options options);
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter();

    void WriteLine(std::string_view line);
    // Hands every buffered byte to the file and waits until it is written.
    void Flush();
    // Waits for the buffer being written; throws its error. What was written
    // so far is then what a writer without a second thread would have
    // written, so an error is not reported after later messages.
    void WaitForWrites();

  private:
    void Put(std::string_view bytes);
    void HandOver(bool last);
    bool StartThread();                             // false: no thread may be made
    void WriteBehind();                             // the second thread
    void Write(const char* data, std::size_t size); // on that thread, or a small file's

    fs::Env& env_;
    int fd_;
    std::string name_;
    std::size_t capacity_;
    bool writeBehind_;
    BigArray<char> buffer_;  // being filled
    BigArray<char> writing_; // being written
    std::size_t used_ = 0;

    // Shared with the second thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t toWrite_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_; // started with the first full buffer

    // The second thread's own, once it runs.
    bool direct_ = false; // past the page cache
    fs::Offset written_ = 0;
    fs::Offset writebackFrom_ = 0;
};

} // namespace kestrin
