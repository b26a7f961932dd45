#pragma once

#include "Env.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// The calls of an Env, one for each of its operations.
enum class Operation {
    Open,
    CreateUnique,
    Duplicate,
    Close,
    Read,
    ReadAt,
    Write,
    SetDirect,
    Sync,
    StartWriteback,
    Status,
    StatusOfPath,
    StatusOfName,
    CheckWritable,
    CheckRemovable,
    NameFlags,
    SetMode,
    SetOwner,
    ListAttributes,
    GetAttribute,
    SetAttribute,
    Lock,
    ResolvePath,
    CurrentDirectory,
    ChangeDirectory,
    Rename,
    Remove,
    Link,
    ListDirectory,
    CreationMask,
};

// One call that goes wrong, chosen by its operation and the file it is
// about: the path it names (a rename or a link: either of its two), or for a
// descriptor the path it was opened or created under. file is matched as a
// shell pattern (* and ?) against that whole path when it holds a "/", else
// against its last name; empty matches any call.
struct Fault {
    Operation operation{};
    std::string file{};
    int error = 0;         // the call fails with this errno, doing nothing
    int nth = 1;           // the first matching call that goes wrong
    bool every = false;    // and every matching call after it
    bool readOnly = false; // only on descriptors open for reading alone
    bool cutShort = false; // a write writes part of the bytes and says so
    int signal = 0;        // the process gets this signal as the call begins
};

// An Env that passes every call to another, except the ones its faults
// choose. Counts what it passes, so that a fault can name "the last write".
class FaultEnv final : public kestrin::fs::Env {
  public:
    explicit FaultEnv(kestrin::fs::Env& base) : base_(base) {}

    void Plan(const Fault& fault);
    // Forgets the faults and the calls counted (not the open descriptors).
    void Reset();
    // The calls of operation on file (as in Fault) since the last Reset.
    int Calls(Operation operation, const std::string& file) const;
    // How many of the faults planned since the last Reset met no call: a
    // row whose call went away or moved.
    int Untaken() const;

    int Open(const std::string& path, int flags, int& fd) override;
    int CreateUnique(std::string& pathTemplate, int& fd) override;
    int Duplicate(int fd, int& copy) override;
    int Close(int fd) override;
    int Read(int fd, char* buffer, std::size_t size, std::size_t& got) override;
    int ReadAt(int fd, char* buffer, std::size_t size, kestrin::fs::Offset offset,
               std::size_t& got) override;
    int Write(int fd, const char* data, std::size_t size, std::size_t& written) override;
    int SetDirect(int fd, bool on) override;
    int Sync(int fd) override;
    int StartWriteback(int fd, kestrin::fs::Offset offset, kestrin::fs::Offset length) override;
    int Status(int fd, kestrin::fs::FileStatus& status) override;
    int StatusOfPath(const std::string& path, kestrin::fs::FileStatus& status) override;
    int StatusOfName(const std::string& path, kestrin::fs::FileStatus& status) override;
    int CheckWritable(const std::string& path) override;
    int CheckRemovable(const std::string& path) override;
    int NameFlags(const std::string& path, unsigned& flags) override;
    int SetMode(int fd, kestrin::fs::Mode mode) override;
    int SetOwner(int fd, kestrin::fs::UserId owner, kestrin::fs::UserId group) override;
    int ListAttributes(int fd, std::string& names) override;
    int GetAttribute(int fd, const char* name, std::string& value) override;
    int SetAttribute(int fd, const char* name, std::string_view value) override;
    int Lock(int fd, bool wait) override;
    int ResolvePath(const std::string& path, std::string& resolved) override;
    int CurrentDirectory(std::string& path) override;
    int ChangeDirectory(const std::string& path) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Remove(const std::string& path) override;
    int Link(const std::string& from, const std::string& to) override;
    int ListDirectory(const std::string& path, std::vector<std::string>& names) override;
    int CreationMask(kestrin::fs::Mode& mask) override;
    bool FilesOutliveProcess() const noexcept override { return base_.FilesOutliveProcess(); }

  private:
    struct Opened {
        std::string path;
        bool readOnly = false;
        bool direct = false;
    };
    struct Planned {
        Fault fault;
        int seen = 0;
    };
    struct Call {
        Operation operation;
        std::string path, other;
    };
    struct Verdict {
        int error = 0;
        bool cutShort = false;
    };

    Verdict Take(Operation operation, const std::string& path, const std::string& other = {},
                 bool readOnly = false);
    Verdict TakeFor(Operation operation, int fd);
    void Remember(int fd, Opened opened);

    kestrin::fs::Env& base_;
    mutable std::mutex mutex_;
    std::vector<Planned> planned_;
    std::vector<Call> calls_;
    std::map<int, Opened> open_;
};

} // namespace testing_support
