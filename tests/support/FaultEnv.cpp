/*
 * Wraps another Env and makes chosen calls fail. Every call first goes through Take, which records
 * it in calls_ and steps the count of each planned Fault whose operation and file pattern match. A
 * fault fires on the nth matching call, and on every later one when every is set. The first firing
 * fault's errno wins, cutShort from any firing fault holds, and the first nonzero signal is sent
 * once the lock is released. Calls on a descriptor are matched by the path that open_ keeps for
 * it. Open, CreateUnique and Duplicate fill open_, and Close empties it. Apart from Close, a call
 * given an error never reaches the base Env.
 */
#include "FaultEnv.h"

#include <algorithm>
#include <csignal>
#include <string_view>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace testing_support {
namespace {

// On Windows a backslash separates names as '/' does (and no name holds either):
// a pattern made of a scratch directory's path matches what the engine
// makes of it.
char Separated(char c) {
#ifdef _WIN32
    return c == '\\' ? '/' : c;
#else
    return c;
#endif
}

// A shell pattern of '*' (any run of characters, '/' too) and '?' (any one
// character); every other character stands for itself. Backtracks to the
// last '*' alone, which is enough for patterns without brackets.
bool Glob(std::string_view pattern, std::string_view text) {
    // p and t walk the pattern and the text. star is the last '*' seen, and resume is the text
    // position that star was last tried from, so a mismatch retries the star on one more
    // character. With "a*c" and "abbc": the star is taken at t=1, 'c' fails against both b's as
    // resume moves to 2 and then 3, and 'c' then matches the last character.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Separated(pattern[p]) == Separated(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Once the text is used up, only trailing stars may remain. So "ab*" matches "ab", but "ab?"
    // does not.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// An empty pattern matches any call. Backslashes become '/' on Windows, and trailing slashes are
// dropped (a lone "/" stays). A pattern without '/' is tried against the last name only, so
// "out.txt" matches "/tmp/x/out.txt".
bool Matches(const std::string& pattern, std::string path) {
    if (pattern.empty())
        return true;
    std::transform(path.begin(), path.end(), path.begin(), Separated);
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    if (std::none_of(pattern.begin(), pattern.end(), [](char c) { return Separated(c) == '/'; }))
        path = path.substr(path.rfind('/') + 1);
    return Glob(pattern, path);
}

// other is the second name of a rename or a link, and is empty otherwise. A match on either name
// chooses the call.
bool Matches(const std::string& pattern, const std::string& path, const std::string& other) {
    return Matches(pattern, path) || (!other.empty() && Matches(pattern, other));
}

} // namespace

// Each fault keeps its own count of matching calls, starting at zero, so two faults on the same
// calls count independently.
void FaultEnv::Plan(const Fault& fault) {
    const std::lock_guard lock(mutex_);
    planned_.push_back({fault});
}

// open_ is kept, so descriptors opened before a Reset still carry their paths into later faults.
void FaultEnv::Reset() {
    const std::lock_guard lock(mutex_);
    planned_.clear();
    calls_.clear();
}

int FaultEnv::Calls(Operation operation, const std::string& file) const {
    const std::lock_guard lock(mutex_);
    int count = 0;
    for (const Call& call : calls_)
        count += call.operation == operation && Matches(file, call.path, call.other);
    return count;
}

int FaultEnv::Untaken() const {
    const std::lock_guard lock(mutex_);
    int count = 0;
    for (const Planned& planned : planned_)
        count += planned.seen < planned.fault.nth;
    return count;
}

// Records the call, then steps every matching fault. A fault counts the call only if the operation
// and the pattern match, and, when the fault sets readOnly, the descriptor is open for reading
// alone. Path calls pass readOnly as false, so a readOnly fault never fires on them. A fault fires
// when seen equals nth, or on any later call when every is set: nth 2 with every fires on the 2nd,
// 3rd and each later call.
FaultEnv::Verdict FaultEnv::Take(Operation operation, const std::string& path,
                                 const std::string& other, bool readOnly) {
    Verdict verdict;
    int signal = 0;
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back({operation, path, other});
        for (Planned& planned : planned_) {
            const Fault& fault = planned.fault;
            if (fault.operation != operation || !Matches(fault.file, path, other) ||
                (fault.readOnly && !readOnly))
                continue;
            ++planned.seen;
            if (planned.seen != fault.nth && !(fault.every && planned.seen > fault.nth))
                continue;
            if (verdict.error == 0)
                verdict.error = fault.error;
            verdict.cutShort = verdict.cutShort || fault.cutShort;
            signal = signal != 0 ? signal : fault.signal;
        }
    }
    // Sent to the process, not the thread: the thread that runs the run takes
    // it even when the call is the writer thread's, which holds signals back.
    if (signal != 0) {
#ifdef _WIN32
        std::raise(signal); // no other thread takes it there
#else
        ::kill(::getpid(), signal);
#endif
    }
    return verdict;
}

// A descriptor that FaultEnv never saw opened matches with an empty path and as not read-only.
// Only an empty pattern, or one made of stars alone, chooses it.
FaultEnv::Verdict FaultEnv::TakeFor(Operation operation, int fd) {
    Opened opened;
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = open_.find(fd); it != open_.end())
            opened = it->second;
    }
    return Take(operation, opened.path, {}, opened.readOnly);
}

// A descriptor number that is reused overwrites its old entry.
void FaultEnv::Remember(int fd, Opened opened) {
    const std::lock_guard lock(mutex_);
    open_[fd] = std::move(opened);
}

// The call is counted, and may fail, before the base is asked. So a fault on Open fires even for a
// path that does not exist. A descriptor is read-only when kForWriting was not set.
int FaultEnv::Open(const std::string& path, int flags, int& fd) {
    if (const int error = Take(Operation::Open, path).error)
        return error;
    const int error = base_.Open(path, flags, fd);
    if (error == 0)
        Remember(fd, {path, (flags & kestrin::fs::kForWriting) == 0});
    return error;
}

// Take sees the template still ending in XXXXXX, so a fault's pattern must match that form.
// Remember keeps the name the base filled in, so later calls on the descriptor match the real
// name.
int FaultEnv::CreateUnique(std::string& pathTemplate, int& fd) {
    if (const int error = Take(Operation::CreateUnique, pathTemplate).error)
        return error;
    const int error = base_.CreateUnique(pathTemplate, fd);
    if (error == 0)
        Remember(fd, {pathTemplate});
    return error;
}

// The copy takes over the original's entry, readOnly and direct included, so faults on the file
// follow either number.
int FaultEnv::Duplicate(int fd, int& copy) {
    if (const int error = TakeFor(Operation::Duplicate, fd).error)
        return error;
    const int error = base_.Duplicate(fd, copy);
    if (error == 0) {
        const std::lock_guard lock(mutex_);
        const auto it = open_.find(fd);
        open_[copy] = it == open_.end() ? Opened() : it->second;
    }
    return error;
}

// Unlike the other calls, an injected error does not stop the base close, and the entry is dropped
// either way. The injected error is reported in place of the base's.
int FaultEnv::Close(int fd) {
    const int injected = TakeFor(Operation::Close, fd).error;
    // A failed close still releases the descriptor.
    const int error = base_.Close(fd);
    {
        const std::lock_guard lock(mutex_);
        open_.erase(fd);
    }
    return injected != 0 ? injected : error;
}

int FaultEnv::Read(int fd, char* buffer, std::size_t size, std::size_t& got) {
    if (const int error = TakeFor(Operation::Read, fd).error)
        return error;
    return base_.Read(fd, buffer, size, got);
}

int FaultEnv::ReadAt(int fd, char* buffer, std::size_t size, kestrin::fs::Offset offset,
                     std::size_t& got) {
    if (const int error = TakeFor(Operation::ReadAt, fd).error)
        return error;
    return base_.ReadAt(fd, buffer, size, offset, got);
}

int FaultEnv::Write(int fd, const char* data, std::size_t size, std::size_t& written) {
    const Verdict verdict = TakeFor(Operation::Write, fd);
    if (verdict.error != 0)
        return verdict.error;
    // A cut-short write writes (size / 2) | 1 bytes: 4096 gives 2049, and 3 gives 1. Below two
    // bytes nothing shorter could be written, so the write goes through whole.
    if (!verdict.cutShort || size < 2)
        return base_.Write(fd, data, size, written);
    // Cut at an odd byte, so that no direct write could take the rest; the
    // part is written the usual way, as only that takes any length.
    bool direct = false;
    {
        const std::lock_guard lock(mutex_);
        direct = open_[fd].direct;
    }
    if (direct)
        (void)base_.SetDirect(fd, false);
    const int error = base_.Write(fd, data, (size / 2) | 1, written);
    // Direct mode is switched back on even when the shortened write failed.
    if (direct)
        (void)base_.SetDirect(fd, true);
    return error;
}

// direct is recorded only when the base accepted the change, so that Write knows whether it must
// switch direct mode off.
int FaultEnv::SetDirect(int fd, bool on) {
    if (const int error = TakeFor(Operation::SetDirect, fd).error)
        return error;
    const int error = base_.SetDirect(fd, on);
    if (error == 0) {
        const std::lock_guard lock(mutex_);
        open_[fd].direct = on;
    }
    return error;
}

int FaultEnv::Sync(int fd) {
    if (const int error = TakeFor(Operation::Sync, fd).error)
        return error;
    return base_.Sync(fd);
}

int FaultEnv::StartWriteback(int fd, kestrin::fs::Offset offset, kestrin::fs::Offset length) {
    if (const int error = TakeFor(Operation::StartWriteback, fd).error)
        return error;
    return base_.StartWriteback(fd, offset, length);
}

int FaultEnv::Status(int fd, kestrin::fs::FileStatus& status) {
    if (const int error = TakeFor(Operation::Status, fd).error)
        return error;
    return base_.Status(fd, status);
}

int FaultEnv::StatusOfPath(const std::string& path, kestrin::fs::FileStatus& status) {
    if (const int error = Take(Operation::StatusOfPath, path).error)
        return error;
    return base_.StatusOfPath(path, status);
}

int FaultEnv::StatusOfName(const std::string& path, kestrin::fs::FileStatus& status) {
    if (const int error = Take(Operation::StatusOfName, path).error)
        return error;
    return base_.StatusOfName(path, status);
}

int FaultEnv::CheckWritable(const std::string& path) {
    if (const int error = Take(Operation::CheckWritable, path).error)
        return error;
    return base_.CheckWritable(path);
}

int FaultEnv::CheckRemovable(const std::string& path) {
    if (const int error = Take(Operation::CheckRemovable, path).error)
        return error;
    return base_.CheckRemovable(path);
}

int FaultEnv::NameFlags(const std::string& path, unsigned& flags) {
    if (const int error = Take(Operation::NameFlags, path).error)
        return error;
    return base_.NameFlags(path, flags);
}

int FaultEnv::SetMode(int fd, kestrin::fs::Mode mode) {
    if (const int error = TakeFor(Operation::SetMode, fd).error)
        return error;
    return base_.SetMode(fd, mode);
}

int FaultEnv::SetOwner(int fd, kestrin::fs::UserId owner, kestrin::fs::UserId group) {
    if (const int error = TakeFor(Operation::SetOwner, fd).error)
        return error;
    return base_.SetOwner(fd, owner, group);
}

int FaultEnv::ListAttributes(int fd, std::string& names) {
    if (const int error = TakeFor(Operation::ListAttributes, fd).error)
        return error;
    return base_.ListAttributes(fd, names);
}

int FaultEnv::GetAttribute(int fd, const char* name, std::string& value) {
    if (const int error = TakeFor(Operation::GetAttribute, fd).error)
        return error;
    return base_.GetAttribute(fd, name, value);
}

int FaultEnv::SetAttribute(int fd, const char* name, std::string_view value) {
    if (const int error = TakeFor(Operation::SetAttribute, fd).error)
        return error;
    return base_.SetAttribute(fd, name, value);
}

int FaultEnv::Lock(int fd, bool wait) {
    if (const int error = TakeFor(Operation::Lock, fd).error)
        return error;
    return base_.Lock(fd, wait);
}

int FaultEnv::ResolvePath(const std::string& path, std::string& resolved) {
    if (const int error = Take(Operation::ResolvePath, path).error)
        return error;
    return base_.ResolvePath(path, resolved);
}

int FaultEnv::CurrentDirectory(std::string& path) {
    // This call names no path, so only an empty or star-only pattern chooses it.
    if (const int error = Take(Operation::CurrentDirectory, {}).error)
        return error;
    return base_.CurrentDirectory(path);
}

int FaultEnv::ChangeDirectory(const std::string& path) {
    if (const int error = Take(Operation::ChangeDirectory, path).error)
        return error;
    return base_.ChangeDirectory(path);
}

int FaultEnv::Rename(const std::string& from, const std::string& to) {
    // Both names are matched, so a fault may name either the file being renamed or its new name.
    if (const int error = Take(Operation::Rename, from, to).error)
        return error;
    return base_.Rename(from, to);
}

int FaultEnv::Remove(const std::string& path) {
    if (const int error = Take(Operation::Remove, path).error)
        return error;
    return base_.Remove(path);
}

int FaultEnv::Link(const std::string& from, const std::string& to) {
    if (const int error = Take(Operation::Link, from, to).error)
        return error;
    return base_.Link(from, to);
}

int FaultEnv::ListDirectory(const std::string& path, std::vector<std::string>& names) {
    if (const int error = Take(Operation::ListDirectory, path).error)
        return error;
    return base_.ListDirectory(path, names);
}

int FaultEnv::CreationMask(kestrin::fs::Mode& mask) {
    if (const int error = Take(Operation::CreationMask, {}).error)
        return error;
    return base_.CreationMask(mask);
}

} // namespace testing_support
