// The same cases over the system's files and the ones in memory, through the
// file layer a run uses: where the two would answer differently, the fuzzer
// over memory would test another program.
#include "ChildProcess.h"
#include "FileSystem.h"
#include "MemoryEnv.h"
#include "TestFiles.h"
#include "kestrin32/EngineError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#ifdef _WIN32
#include "WindowsText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kestrin;
using testing_support::ScratchDirectory;

namespace {

#ifdef _WIN32
// The system's files on Windows (WindowsEnv): a scratch directory, the
// current one while a test runs, named as the Env names it ("C:/…"). They
// answer as POSIX does but where kPosix rows say otherwise: no FIFOs, no
// links made by symlink(2), no creation mask, owners or other file systems.
class SystemFiles {
  public:
    // False makes the FIFO and symlink rows skip and picks the Windows error numbers where an
    // expectation depends on kPosix.
    static constexpr bool kPosix = false;
    fs::Env& Env() { return fs::SystemEnv(); }
    const std::string& Root() const { return root_; }
    void PutFile(const std::string& path, const std::string& bytes) {
        testing_support::WriteFile(path, bytes);
    }
    std::string GetFile(const std::string& path) { return testing_support::ReadFile(path); }
    void MakeDirectory(const std::string& path) {
        // CreateDirectoryW returns nonzero on success; the path is turned into wide characters
        // first.
        ASSERT_TRUE(CreateDirectoryW(testing_support::Wide(path).c_str(), nullptr)) << path;
    }
    // Ends the test with a failure, so callers reach it only behind kPosix checks.
    void MakeFifo(const std::string& path) { FAIL() << "no FIFO on Windows: " << path; }
    void MakeSymlink(const std::string&, const std::string& path) {
        FAIL() << "no symbolic link made here on Windows: " << path;
    }
    // An empty name tells the tests that no other file system is at hand, and the checks that need
    // one are skipped.
    std::string OtherFileSystem() { return {}; }
    // Windows keeps no creation mask: setting one does nothing and reading one gives 0, which the
    // creation-mode test expects.
    void SetCreationMask(mode_t) {}
    mode_t CreationMask() { return 0; }
    bool ActsAsRoot() const { return false; }

  private:
    // Declaration order matters: the directory exists before cwd_ enters it and before root_
    // resolves it, and cwd_ is undone before the directory is removed.
    ScratchDirectory dir_;
    testing_support::CurrentDirectory cwd_{dir_.Path()};
    // Resolved through the Env, so Root matches the names the Env gives back, such as those from
    // CurrentDirectory.
    const std::string root_ = fs::ResolvePath(fs::SystemEnv(), dir_.Path());
};
#else
// A scratch directory on disk, the current one while a test runs.
class PosixFiles {
  public:
    static constexpr bool kPosix = true;
    fs::Env& Env() { return fs::SystemEnv(); }
    // The scratch path as it was made, not resolved; the resolving test compares Env results with
    // it.
    const std::string& Root() const { return dir_.Path(); }
    void PutFile(const std::string& path, const std::string& bytes) {
        testing_support::WriteFile(path, bytes);
    }
    std::string GetFile(const std::string& path) { return testing_support::ReadFile(path); }
    // mkdir takes 0777 minus the creation mask; a failure fails the test here.
    void MakeDirectory(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0777), 0); }
    void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }
    void MakeSymlink(const std::string& target, const std::string& path) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    }
    // A directory on another file system; empty where there is none.
    std::string OtherFileSystem() {
        // Both sides are zeroed, so a failed stat leaves no stray values behind.
        struct stat here {
        }, there{};
        // Makes a scratch directory from "/dev/shm"; emplace replaces one made by an earlier call.
        other_.emplace("/dev/shm");
        // Same device numbers, or a stat that fails, mean there is no second file system, and an
        // empty name comes back.
        if (::stat(Root().c_str(), &here) != 0 || ::stat(other_->Path().c_str(), &there) != 0 ||
            here.st_dev == there.st_dev)
            return {};
        return other_->Path();
    }
    // umask changes the whole process; the destructor sets the saved mask back.
    void SetCreationMask(mode_t mask) { ::umask(mask); }
    mode_t CreationMask() {
        // umask cannot only read the mask, so it is swapped for 0 and the old one is put straight
        // back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }
    bool ActsAsRoot() const { return testing_support::IsRoot(); }
    // Restores the mask in force when the fixture was made, so SetCreationMask in one test does
    // not reach the next.
    ~PosixFiles() { ::umask(mask_); }

  private:
    ScratchDirectory dir_;
    testing_support::CurrentDirectory cwd_{dir_.Path()};
    std::optional<ScratchDirectory> other_;
    // Read once at construction through CreationMask, which leaves the mask as it was.
    const mode_t mask_ = CreationMask();
};
#endif

// The same in memory.
class MemoryFiles {
  public:
    // Memory acts as POSIX, so every FIFO and symlink row runs against it too.
    static constexpr bool kPosix = true;
    MemoryFiles() {
        // The root is made and entered so relative names in the tests resolve under it, as they do
        // in the scratch directory on disk.
        env_.MakeDirectory(kRoot);
        EXPECT_EQ(env_.ChangeDirectory(kRoot), 0);
    }
    fs::Env& Env() { return env_; }
    const std::string& Root() const { return kRoot; }
    void PutFile(const std::string& path, const std::string& bytes) { env_.PutFile(path, bytes); }
    std::string GetFile(const std::string& path) { return env_.GetFile(path).value_or("<none>"); }
    void MakeDirectory(const std::string& path) { env_.MakeDirectory(path); }
    void MakeFifo(const std::string& path) { env_.MakeFifo(path); }
    void MakeSymlink(const std::string& target, const std::string& path) {
        env_.MakeSymlink(target, path);
    }
    std::string OtherFileSystem() {
        // Each call mounts "/other", so the other-file-system checks always run in memory.
        env_.MountOtherFileSystem("/other");
        return "/other";
    }
    void SetCreationMask(mode_t mask) { env_.SetCreationMask(mask); }
    mode_t CreationMask() {
        fs::Mode mask = 0;
        // The mask comes back through the out parameter; the return value is an error number,
        // expected 0.
        EXPECT_EQ(env_.CreationMask(mask), 0);
        return mask;
    }
    // In memory the owner and group rows always run.
    bool ActsAsRoot() const { return true; }

  private:
    inline static const std::string kRoot = "/scratch";
    testing_support::MemoryEnv env_;
};

// The errno of the IoError that call throws; 0 when it throws none.
template <class Call> int ErrnoOf(Call&& call) {
    try {
        call();
    } catch (const IoError& error) {
        return error.Errno();
    }
    return 0;
}

// A single ReadSome call: the string is sized to size and then cut to what came back, so asking
// for 100 bytes when 4 are left gives those 4.
std::string ReadAll(fs::Env& env, int fd, std::size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(fs::ReadSome(env, fd, bytes.data(), size));
    return bytes;
}

// files is declared before env, so it is built first and env binds to the Env it hands out.
template <class Files> class EnvTest : public ::testing::Test {
  protected:
    Files files;
    fs::Env& env = files.Env();
    // Joins the root and a name with '/', giving absolute names for each implementation.
    std::string At(const std::string& name) const { return files.Root() + "/" + name; }
};

#ifdef _WIN32
using Implementations = ::testing::Types<SystemFiles, MemoryFiles>;
#else
using Implementations = ::testing::Types<PosixFiles, MemoryFiles>;
#endif
// Each TYPED_TEST below runs once per type in Implementations, with TypeParam set to that type.
TYPED_TEST_SUITE(EnvTest, Implementations);

} // namespace

TYPED_TEST(EnvTest, OpensWhatIsThereAndRefusesTheRest) {
    auto& files = this->files;
    fs::Env& env = this->env;
    files.PutFile(this->At("f"), "abc");
    files.MakeDirectory(this->At("d"));
    // Windows has no FIFOs, and no links made by symlink(2): their rows skip.
    if (TypeParam::kPosix) {
        // The links: l to the file, ld to the directory, x to nothing, and a and b pointing at
        // each other to form a loop.
        files.MakeFifo(this->At("p"));
        files.MakeSymlink("f", this->At("l"));
        files.MakeSymlink("d", this->At("ld"));
        files.MakeSymlink("nowhere", this->At("x"));
        files.MakeSymlink("b", this->At("a"));
        files.MakeSymlink("a", this->At("b"));
    }

    // Each kind picks one of the four open calls in the lambda below.
    enum Kind { Reading, Regular, Writing, Directory };
    struct Case {
        const char* what;
        const char* name;
        Kind kind;
        int error;
        // Rows that need a FIFO or a symlink are marked so they can be skipped where kPosix is
        // false.
        bool linkOrFifo = false;
    };
    const Case cases[] = {
        {"a file", "f", Reading, 0},
        {"a missing file", "missing", Reading, ENOENT},
        {"a file through a link", "l", Regular, 0, true},
        {"a dangling link", "x", Reading, ENOENT, true},
        {"a loop of links", "a", Reading, ELOOP, true},
        {"a name below a file", "f/x", Reading, ENOTDIR},
        {"a directory as a regular file", "d", Regular, EISDIR},
        {"a FIFO as a regular file, without waiting for a writer", "p", Regular, EACCES, true},
        {"a directory for writing", "d", Writing, EISDIR},
        {"a missing file for writing", "missing", Writing, ENOENT},
        {"a file for writing", "f", Writing, 0},
        {"a directory", "d", Directory, 0},
        {"a directory through a link", "ld", Directory, 0, true},
        {"a file as a directory", "f", Directory, ENOTDIR},
        {"a missing directory", "missing", Directory, ENOENT},
    };
    for (const Case& c : cases) {
        if (c.linkOrFifo && !TypeParam::kPosix)
            continue;
        SCOPED_TRACE(c.what);
        fs::FileDescriptor file;
        const std::string path = this->At(c.name);
        // file is assigned only when the open returns, so after a throw it stays closed, which the
        // next check relies on.
        EXPECT_EQ(ErrnoOf([&] {
                      file = c.kind == Reading   ? fs::OpenForReading(env, path)
                             : c.kind == Regular ? fs::OpenRegularForReading(env, path)
                             : c.kind == Writing ? fs::OpenExistingForWriting(env, path)
                                                 : fs::OpenDirectoryIfReadable(env, path);
                  }),
                  c.error);
        // A descriptor is open exactly when no error was expected.
        EXPECT_EQ(file.IsOpen(), c.error == 0);
    }
    EXPECT_EQ(files.GetFile(this->At("f")), "abc"); // opening for writing changed nothing
}

TYPED_TEST(EnvTest, ReadsAndWritesAtTheOffsetsTheSystemKeeps) {
    fs::Env& env = this->env;
    const std::string path = this->At("f");
    this->files.PutFile(path, "0123456789");
    this->files.MakeDirectory(this->At("d"));

    // The file holds "0123456789", so it is 10 bytes.
    fs::FileDescriptor reader = fs::OpenForReading(env, path);
    EXPECT_EQ(fs::SizeOf(env, reader.Get()), 10u);
    EXPECT_EQ(ReadAll(env, reader.Get(), 4), "0123");
    char three[3];
    // ReadAt reads at offset 7 without moving the file offset, which stays at 4 after the first
    // read.
    ASSERT_EQ(fs::ReadAt(env, reader.Get(), three, 3, 7), 3u);
    EXPECT_EQ(std::string(three, 3), "789");
    // A duplicate shares the offset, which ReadAt left alone.
    const fs::FileDescriptor duplicate = fs::Duplicate(env, reader.Get());
    // The duplicate reads from the shared offset 4 and moves it to 6 for reader as well.
    EXPECT_EQ(ReadAll(env, duplicate.Get(), 2), "45");
    // reader goes on from 6 and gets "6789"; the next read at the end gives an empty string.
    EXPECT_EQ(ReadAll(env, reader.Get(), 100), "6789");
    EXPECT_EQ(ReadAll(env, reader.Get(), 100), "");
    // A descriptor opened for reading refuses a write with EBADF.
    EXPECT_EQ(ErrnoOf([&] { fs::WriteAll(env, reader.Get(), "x", 1); }), EBADF);

    // Opening for writing keeps the content, so "ab" written at offset 0 gives "ab23456789".
    fs::FileDescriptor writer = fs::OpenExistingForWriting(env, path);
    fs::WriteAll(env, writer.Get(), "ab", 2);
    // Flushed before the content is read back through another path.
    fs::Sync(env, writer.Get());
    EXPECT_EQ(this->files.GetFile(path), "ab23456789");
    char one;
    EXPECT_EQ(ErrnoOf([&] { fs::ReadSome(env, writer.Get(), &one, 1); }), EBADF);
    writer.Close();
    reader.Close();

    // A directory opens for reading, but it has no size and a read of it gives EISDIR.
    const fs::FileDescriptor directory = fs::OpenForReading(env, this->At("d"));
    EXPECT_EQ(fs::SizeOf(env, directory.Get()), std::nullopt);
    EXPECT_EQ(ErrnoOf([&] { fs::ReadSome(env, directory.Get(), &one, 1); }), EISDIR);
}

TYPED_TEST(EnvTest, DirectWritesTakeWholeBlocksOfRegularFilesOnly) {
    fs::Env& env = this->env;
    std::string path;
    // CreateUnique writes the name it chose into path.
    const fs::FileDescriptor file = fs::CreateUnique(env, this->At("w."), path);
    if (!fs::SetDirect(env, file.Get(), true))
        GTEST_SKIP() << "no direct writes on this file system";
    // Aligned to 4096 and twice that long, so block + 1 with 4096 bytes stays inside the array.
    alignas(4096) static char block[8192];
    std::fill(std::begin(block), std::end(block), 'x');
    // A whole, aligned block is written in full.
    EXPECT_EQ(fs::WriteDirect(env, file.Get(), block, 4096), 4096u);
    EXPECT_EQ(fs::WriteDirect(env, file.Get(), block, 100), 0u);      // a part of a block
    EXPECT_EQ(fs::WriteDirect(env, file.Get(), block + 1, 4096), 0u); // an unaligned buffer
    // Back to buffered writes, where an unaligned 100-byte buffer is taken: 4096 + 100 gives the
    // size 4196.
    EXPECT_TRUE(fs::SetDirect(env, file.Get(), false));
    fs::WriteAll(env, file.Get(), block + 1, 100);
    EXPECT_EQ(fs::SizeOf(env, file.Get()), 4196u);

    this->files.MakeDirectory(this->At("d"));
    this->files.MakeFifo(this->At("p"));
    const fs::FileDescriptor directory = fs::OpenDirectoryIfReadable(env, this->At("d"));
    // SetDirect reports false for a directory and for a FIFO instead of throwing.
    EXPECT_FALSE(fs::SetDirect(env, directory.Get(), true));
    int fifo = -1;
    // Non-blocking, so opening the FIFO for reading returns without a writer; the raw descriptor
    // is wrapped so it gets closed.
    ASSERT_EQ(env.Open(this->At("p"), fs::kForReading | fs::kNonBlocking, fifo), 0);
    const fs::FileDescriptor pipe(env, fifo);
    EXPECT_FALSE(fs::SetDirect(env, pipe.Get(), true));
}

TYPED_TEST(EnvTest, ANewFileGetsANameOfItsOwn) {
    fs::Env& env = this->env;
    // Under a 022 mask the expected POSIX mode 0600 comes out unchanged, since 0600 has no group
    // or other bits for the mask to clear.
    this->files.SetCreationMask(022);
    std::string first, second;
    const fs::FileDescriptor a = fs::CreateUnique(env, this->At("t."), first);
    const fs::FileDescriptor b = fs::CreateUnique(env, this->At("t."), second);
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        EXPECT_TRUE(name.starts_with(this->At("t.")));
        // The names differ only in the six characters added after the prefix.
        EXPECT_EQ(name.size(), this->At("t.").size() + 6);
        // Both names exist, as their identities are known.
        EXPECT_TRUE(fs::IdentityOfName(env, name).known);
    }
    // On Windows every file is 0666 that is not read-only.
    EXPECT_EQ(fs::StatOf(env, a.Get()).mode, TypeParam::kPosix ? 0600u : 0666u);
    EXPECT_EQ(fs::SizeOf(env, b.Get()), 0u);

    std::string path;
    // Windows says of a missing directory on the way that the path is not
    // found: ENOTDIR.
    EXPECT_EQ(ErrnoOf([&] { fs::CreateUnique(env, this->At("missing/t."), path); }),
              TypeParam::kPosix ? ENOENT : ENOTDIR);
    this->files.PutFile(this->At("f"), "");
    // A name below a file gives ENOTDIR, and the out parameter stays empty after the failure.
    EXPECT_EQ(ErrnoOf([&] { fs::CreateUnique(env, this->At("f/t."), path); }), ENOTDIR);
    EXPECT_TRUE(path.empty());
}

TYPED_TEST(EnvTest, IdentityTellsTheNamesOfOneFileApart) {
    auto& files = this->files;
    fs::Env& env = this->env;
    const std::string path = this->At("f");
    files.PutFile(path, "abc");
    if (TypeParam::kPosix) { // no links made by symlink(2) on Windows
        files.MakeSymlink("f", this->At("l"));
        files.MakeSymlink("nowhere", this->At("x"));
    }
    files.MakeDirectory(this->At("d"));
    std::string second;
    fs::RemovalGuard removed(env); // the second name, at the end
    // LinkUnique adds a second hard link under a new name and hands that name to the guard, which
    // removes it when the test ends.
    ASSERT_TRUE(fs::LinkUnique(env, path, this->At("h."), second, removed));
    EXPECT_EQ(second.size(), this->At("h.").size() + 6);

    const fs::FileDescriptor file = fs::OpenForReading(env, path);
    const fs::FileIdentity identity = fs::IdentityOf(env, file.Get());
    EXPECT_EQ(fs::IdentityOfName(env, path), identity);
    EXPECT_EQ(fs::IdentityOfName(env, second), identity);
    // Two names of one file: the original and the second name.
    EXPECT_EQ(fs::StatOf(env, file.Get()).links, 2u);
    if (TypeParam::kPosix) {
        // StatPath follows the link, so it finds the file's id.
        EXPECT_EQ(fs::StatPath(env, this->At("l")).id, identity.id);
        // The name of a link is the link itself, dangling or not.
        EXPECT_TRUE(fs::IdentityOfName(env, this->At("l")).known);
        EXPECT_NE(fs::IdentityOfName(env, this->At("l")), identity);
        // A dangling link still has an identity as a name, while StatPath, which follows it, fails
        // with ENOENT.
        EXPECT_TRUE(fs::IdentityOfName(env, this->At("x")).known);
        EXPECT_EQ(ErrnoOf([&] { fs::StatPath(env, this->At("x")); }), ENOENT);
    }
    // A missing name is reported as unknown, while a path through a file throws ENOTDIR.
    EXPECT_FALSE(fs::IdentityOfName(env, this->At("missing")).known);
    EXPECT_EQ(ErrnoOf([&] { fs::IdentityOfName(env, this->At("f/x")); }), ENOTDIR);

    // Where there are no second names: a directory, another file system.
    EXPECT_FALSE(fs::LinkUnique(env, this->At("d"), this->At("h."), second, removed));
    if (const std::string other = files.OtherFileSystem(); !other.empty()) {
        EXPECT_FALSE(fs::LinkUnique(env, path, other + "/h.", second, removed));
    }
}

TYPED_TEST(EnvTest, ResolvingFollowsEveryLinkFromTheCurrentDirectory) {
    auto& files = this->files;
    fs::Env& env = this->env;
    const std::string root = this->files.Root();
    files.PutFile(this->At("f"), "");
    files.MakeDirectory(this->At("d"));
    // Without symlinks only ".", ".." and a trailing slash are tested, and the test returns early.
    if (!TypeParam::kPosix) {
        // Without links made by symlink(2): "." and "..", and a file where
        // a directory is needed.
        EXPECT_EQ(fs::CurrentDirectory(env), root);
        EXPECT_EQ(fs::ResolvePath(env, "./d/../f"), root + "/f");
        EXPECT_EQ(fs::ResolvePath(env, "d/"), root + "/d");
        EXPECT_EQ(fs::ResolvePath(env, "."), root);
        // A trailing slash after a file asks for a directory: ENOTDIR.
        EXPECT_EQ(ErrnoOf([&] { fs::ResolvePath(env, "f/"); }), ENOTDIR);
        fs::ChangeDirectory(env, "d");
        EXPECT_EQ(fs::CurrentDirectory(env), root + "/d");
        EXPECT_EQ(fs::ResolvePath(env, "../f"), root + "/f");
        EXPECT_EQ(ErrnoOf([&] { fs::ChangeDirectory(env, "missing"); }), ENOENT);
        EXPECT_EQ(ErrnoOf([&] { fs::ChangeDirectory(env, "../f"); }), ENOTDIR);
        // A failed change leaves the current directory as it was.
        EXPECT_EQ(fs::CurrentDirectory(env), root + "/d");
        // Back to the root, so the test ends where it began.
        fs::ChangeDirectory(env, root);
        return;
    }
    // chain leads through l to f; ld holds an absolute name; d/up is relative to its own directory
    // d; loop points at itself.
    files.MakeSymlink("f", this->At("l"));
    files.MakeSymlink("l", this->At("chain"));
    files.MakeSymlink(this->At("d"), this->At("ld"));
    files.MakeSymlink("../f", this->At("d/up"));
    files.MakeSymlink("nowhere", this->At("x"));
    files.MakeSymlink("loop", this->At("loop"));

    EXPECT_EQ(fs::CurrentDirectory(env), root);
    EXPECT_EQ(fs::ResolvePath(env, "chain"), root + "/f");
    EXPECT_EQ(fs::ResolvePath(env, "./d/../f"), root + "/f");
    // ld resolves to root/d, and up's "../f" is taken from d, giving root/f.
    EXPECT_EQ(fs::ResolvePath(env, "ld/up"), root + "/f");
    EXPECT_EQ(fs::ResolvePath(env, "ld/"), root + "/d");
    EXPECT_EQ(fs::ResolvePath(env, "."), root);
    EXPECT_EQ(ErrnoOf([&] { fs::ResolvePath(env, "x"); }), ENOENT);
    // A link to itself is resolved until the system gives ELOOP.
    EXPECT_EQ(ErrnoOf([&] { fs::ResolvePath(env, "loop"); }), ELOOP);
    EXPECT_EQ(ErrnoOf([&] { fs::ResolvePath(env, "f/"); }), ENOTDIR);

    // Changing through ld lands in the resolved root/d, not in root/ld.
    fs::ChangeDirectory(env, "ld");
    EXPECT_EQ(fs::CurrentDirectory(env), root + "/d");
    EXPECT_EQ(fs::ResolvePath(env, "../chain"), root + "/f");
    EXPECT_EQ(ErrnoOf([&] { fs::ChangeDirectory(env, "missing"); }), ENOENT);
    // up leads to a file, so it cannot be entered: ENOTDIR, and the current directory stays
    // root/d.
    EXPECT_EQ(ErrnoOf([&] { fs::ChangeDirectory(env, "up"); }), ENOTDIR);
    EXPECT_EQ(fs::CurrentDirectory(env), root + "/d");
    fs::ChangeDirectory(env, root);
}

TYPED_TEST(EnvTest, RenameReplacesInOneStepOnOneFileSystem) {
    auto& files = this->files;
    fs::Env& env = this->env;
    files.PutFile(this->At("new"), "new");
    files.PutFile(this->At("old"), "old");
    files.MakeDirectory(this->At("d"));
    if (TypeParam::kPosix) // no links made by symlink(2) on Windows
        files.MakeSymlink("old", this->At("l"));
    // The identity of "new" is taken before the rename, to show the same file ends up under "old".
    const fs::FileIdentity moved = fs::IdentityOfName(env, this->At("new"));
    const fs::FileDescriptor old = fs::OpenForReading(env, this->At("old"));

    // Rename returns true when it replaced in one step.
    EXPECT_TRUE(fs::Rename(env, this->At("new"), this->At("old")));
    EXPECT_EQ(files.GetFile(this->At("old")), "new");
    EXPECT_EQ(fs::IdentityOfName(env, this->At("old")), moved);
    EXPECT_FALSE(fs::IdentityOfName(env, this->At("new")).known);
    EXPECT_EQ(ReadAll(env, old.Get(), 10), "old"); // still open, under no name

    // A missing source throws ENOENT; the bool result is thrown away only to keep the call a
    // statement.
    EXPECT_EQ(ErrnoOf([&] { (void)fs::Rename(env, this->At("new"), this->At("old")); }), ENOENT);
    EXPECT_EQ(ErrnoOf([&] { (void)fs::Rename(env, this->At("old"), this->At("d")); }), EISDIR);
    // Windows says of a missing directory on the way: ENOTDIR.
    EXPECT_EQ(ErrnoOf([&] { (void)fs::Rename(env, this->At("old"), this->At("no/x")); }),
              TypeParam::kPosix ? ENOENT : ENOTDIR);
    // Across file systems Rename returns false instead of throwing, and both sides stay as they
    // were.
    if (const std::string other = files.OtherFileSystem(); !other.empty()) {
        EXPECT_FALSE(fs::Rename(env, this->At("old"), other + "/old"));
        EXPECT_EQ(files.GetFile(this->At("old")), "new");
        EXPECT_FALSE(fs::IdentityOfName(env, other + "/old").known);
    }

    if (TypeParam::kPosix) {
        // A link goes, not what it names.
        fs::Remove(env, this->At("l"));
        EXPECT_EQ(files.GetFile(this->At("old")), "new");
    }
    // The link is gone on POSIX and was never made on Windows, so both give ENOENT.
    EXPECT_EQ(ErrnoOf([&] { fs::Remove(env, this->At("l")); }), ENOENT);
    // Remove takes no directory: EISDIR.
    EXPECT_EQ(ErrnoOf([&] { fs::Remove(env, this->At("d")); }), EISDIR);
}

TYPED_TEST(EnvTest, ALockIsHeldByOneOpenFileAtATime) {
    fs::Env& env = this->env;
    const std::string path = this->At("f");
    this->files.PutFile(path, "");
    fs::FileDescriptor first = fs::OpenForReading(env, path);
    const fs::FileDescriptor second = fs::OpenForReading(env, path);
    // Lock returns whether it took the lock; a refusal is false, not an exception.
    EXPECT_TRUE(fs::Lock(env, first.Get(), false));
    // A second open of the same file counts as another holder and is refused.
    EXPECT_FALSE(fs::Lock(env, second.Get(), false));
    fs::FileDescriptor duplicate = fs::Duplicate(env, first.Get());
    EXPECT_TRUE(fs::Lock(env, duplicate.Get(), false)); // the same open file
    first.Close();
    // The duplicate still holds the open file, so closing first lets nothing go.
    EXPECT_FALSE(fs::Lock(env, second.Get(), false));
    duplicate.Close(); // the last descriptor of the open file lets go
    EXPECT_TRUE(fs::Lock(env, second.Get(), false));
}

TYPED_TEST(EnvTest, OwnerModeAndAttributesAreCarriedOver) {
    auto& files = this->files;
    fs::Env& env = this->env;
    files.PutFile(this->At("from"), "");
    const fs::FileDescriptor from = fs::OpenForReading(env, this->At("from"));
    std::string path;
    const fs::FileDescriptor to = fs::CreateUnique(env, this->At("to."), path);

    // 04755 includes the set-user-ID bit.
    ASSERT_TRUE(fs::SetModeWherePossible(env, to.Get(), 04755));
    // Windows keeps of the bits only whether the file may be written.
    EXPECT_EQ(fs::StatOf(env, to.Get()).mode, TypeParam::kPosix ? 04755u : 0666u);
    if (files.ActsAsRoot()) {
        ASSERT_EQ(env.SetOwner(from.Get(), 65534, 65534), 0);
        // Owner and group 65534 are set on from and then carried over; the owner change drops the
        // set-user-ID bit, so 04755 becomes 0755.
        fs::CopyOwner(env, to.Get(), fs::StatOf(env, from.Get()));
        const fs::FileStatus status = fs::StatOf(env, to.Get());
        EXPECT_EQ(status.owner, 65534u);
        EXPECT_EQ(status.group, 65534u);
        // Why the mode is set after the owner.
        EXPECT_EQ(status.mode, 0755u);
    }

    // The error from setting a user attribute picks the branch: Windows expects ENOTSUP, a POSIX
    // file system without such attributes skips, and the rest copy.
    if (const int error = env.SetAttribute(from.Get(), "user.kestrin", "Wert");
        !TypeParam::kPosix) {
        // Windows has no user attributes; it carries its own two names.
        EXPECT_EQ(error, ENOTSUP);
        const std::string hidden("\x22\0\0\0", 4); // and archived, as new files are
        ASSERT_EQ(env.SetAttribute(from.Get(), "windows.attributes", hidden), 0);
        fs::CopyExtendedAttributes(env, from.Get(), to.Get());
        std::string value, access;
        EXPECT_EQ(env.GetAttribute(to.Get(), "windows.attributes", value), 0);
        EXPECT_EQ(value, hidden);
        // The access list of the new file is compared with the one read from the source.
        EXPECT_EQ(env.GetAttribute(from.Get(), "windows.dacl", access), 0);
        EXPECT_EQ(env.GetAttribute(to.Get(), "windows.dacl", value), 0);
        EXPECT_EQ(value, access);
        EXPECT_EQ(env.GetAttribute(to.Get(), "user.none", value), ENODATA);
        // A one-byte value for the attributes name is refused with EINVAL.
        EXPECT_EQ(env.SetAttribute(to.Get(), "windows.attributes", "x"), EINVAL);
    } else if (error == ENOTSUP || error == EOPNOTSUPP) {
        GTEST_SKIP() << "no user attributes on this file system";
    } else {
        ASSERT_EQ(error, 0);
        fs::CopyExtendedAttributes(env, from.Get(), to.Get());
        std::string value;
        EXPECT_EQ(env.GetAttribute(to.Get(), "user.kestrin", value), 0);
        EXPECT_EQ(value, "Wert");
        EXPECT_EQ(env.GetAttribute(to.Get(), "user.none", value), ENODATA);
    }

    // CheckWritable throws on failure, while CheckRemovable and NameFlags return an error number.
    fs::CheckWritable(env, path);
    EXPECT_EQ(ErrnoOf([&] { fs::CheckWritable(env, this->At("missing")); }), ENOENT);
    EXPECT_EQ(env.CheckRemovable(path), 0);
    EXPECT_EQ(env.CheckRemovable(this->At("missing")), ENOENT);
    // A plain file has no flag that keeps it in place.
    unsigned flags = ~0u;
    EXPECT_EQ(env.NameFlags(path, flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(env.NameFlags(this->At("missing"), flags), ENOENT);
}

TYPED_TEST(EnvTest, TheCreationModeLeavesTheMaskAsItIs) {
    auto& files = this->files;
    if (!TypeParam::kPosix) {
        // Windows has no creation mask: new files may be written by all.
        EXPECT_EQ(fs::CreationMode(this->env), 0666u);
        EXPECT_EQ(files.CreationMask(), 0u);
        return;
    }
    // 0666 & ~027 gives 0640, a mask of 0 leaves 0666, and 077 gives 0600.
    for (const mode_t mask : {mode_t{027}, mode_t{0}, mode_t{077}}) {
        files.SetCreationMask(mask);
        EXPECT_EQ(fs::CreationMode(this->env), 0666 & ~mask) << std::oct << mask;
        // Reading the creation mode leaves the mask as it was set.
        EXPECT_EQ(files.CreationMask(), mask);
    }
}

TYPED_TEST(EnvTest, ListsFilesOrDirectoriesWithLinksFollowed) {
    auto& files = this->files;
    fs::Env& env = this->env;
    for (const char* name : {"f", "g", ".hidden"})
        files.PutFile(this->At(name), "");
    files.MakeDirectory(this->At("d"));
    files.MakeDirectory(this->At("e"));
    // Windows has no FIFOs, and no links made by symlink(2).
    if (TypeParam::kPosix) {
        files.MakeSymlink("f", this->At("lf"));
        files.MakeSymlink("d", this->At("ld"));
        files.MakeSymlink("nowhere", this->At("x"));
        files.MakeFifo(this->At("p"));
    }

    // Sorted because the listing's order is not fixed; directories picks the directory list or the
    // file list.
    const auto sorted = [&](bool directories) {
        std::vector<std::string> names = fs::ListDirectory(env, files.Root(), directories);
        std::sort(names.begin(), names.end());
        return names;
    };
    if (TypeParam::kPosix) {
        // lf and ld are listed as what they lead to; the dangling x, the FIFO p and the name
        // starting with '.' are in neither list.
        EXPECT_EQ(sorted(false), (std::vector<std::string>{"f", "g", "lf"}));
        EXPECT_EQ(sorted(true), (std::vector<std::string>{"d", "e", "ld"}));
    } else {
        EXPECT_EQ(sorted(false), (std::vector<std::string>{"f", "g"}));
        EXPECT_EQ(sorted(true), (std::vector<std::string>{"d", "e"}));
    }
    // Windows says of a missing directory that the path is not found: ENOTDIR.
    EXPECT_EQ(ErrnoOf([&] { fs::ListDirectory(env, this->At("missing"), false); }),
              TypeParam::kPosix ? ENOENT : ENOTDIR);
    // A file given as the directory gives ENOTDIR.
    EXPECT_EQ(ErrnoOf([&] { fs::ListDirectory(env, this->At("f"), false); }), ENOTDIR);
}

TYPED_TEST(EnvTest, ARemovalGuardRemovesWhatIsNotKept) {
    auto& files = this->files;
    fs::Env& env = this->env;
    for (const char* name : {"gone", "kept", "left", "followed"})
        files.PutFile(this->At(name), "");
    {
        // No Keep and no Follow: the guard removes "gone" when it leaves the scope.
        const fs::RemovalGuard gone(env, this->At("gone"));
        fs::RemovalGuard kept(env, this->At("kept"));
        // Keep cancels the removal.
        kept.Keep();
        fs::RemovalGuard moved(env, this->At("left"));
        // Follow moves the guard from "left" to "followed", so "followed" goes and "left" stays.
        moved.Follow(this->At("followed"));
    }
    std::vector<std::string> names = fs::ListDirectory(env, files.Root(), false);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "left"}));
}
