#pragma once

#include "Env.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testing_support {

// Files held in memory: directories, symbolic links, FIFOs, hard links,
// owners, extended attributes, locks and several file systems, each as the
// system has them (the conformance suite holds both to the same cases), so
// that a run costs no system call. It acts as root does: permission bits are
// kept, but refuse nothing. Where the system would wait forever (a FIFO
// without a writer, a lock held by another), it says EDEADLK instead.
// Safe for the line writer's second thread.
class MemoryEnv final : public kestrin::fs::Env {
  public:
    // An empty root directory, which is the current one.
    MemoryEnv();
    ~MemoryEnv() override;
    MemoryEnv(const MemoryEnv&) = delete;
    MemoryEnv& operator=(const MemoryEnv&) = delete;

    // What a test puts there. The parent directories must exist; a failure
    // throws std::runtime_error.
    void PutFile(const std::string& path, std::string bytes);
    // Links followed; none when the name is no regular file.
    std::optional<std::string> GetFile(const std::string& path) const;
    void MakeDirectory(const std::string& path);
    void MakeFifo(const std::string& path);
    void MakeSymlink(const std::string& target, const std::string& path);
    // A new, empty directory that is a file system of its own: a rename or
    // a link between it and the rest fails with EXDEV.
    void MountOtherFileSystem(const std::string& path);
    void SetCreationMask(kestrin::fs::Mode mask);
    // Descriptors open now: a run must leave none.
    int OpenCount() const;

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
    bool FilesOutliveProcess() const noexcept override { return false; }

  private:
    struct Node;
    struct OpenFile;
    struct Found;

    Found Lookup(const std::string& path, bool followLast) const;
    std::shared_ptr<Node> NewNode(kestrin::fs::Mode mode, const Node& directory);
    void Add(const std::string& path, kestrin::fs::Mode mode, std::string bytes,
             bool ownDevice = false);
    OpenFile* Descriptor(int fd) const;
    int NewDescriptor(std::shared_ptr<OpenFile> file);
    static std::string PathOf(const Node& directory);
    static void Fill(const Node& node, kestrin::fs::FileStatus& status);
    int StatusAt(const std::string& path, bool followLast, kestrin::fs::FileStatus& status);

    mutable std::mutex mutex_;
    std::shared_ptr<Node> root_;
    std::shared_ptr<Node> cwd_;
    std::map<int, std::shared_ptr<OpenFile>> descriptors_;
    ino_t nextInode_ = 1;
    dev_t nextDevice_ = 1;
    unsigned nextUnique_ = 0;
    kestrin::fs::Mode mask_ = 022;
};

} // namespace testing_support
