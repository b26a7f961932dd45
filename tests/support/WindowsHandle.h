/*
 * Owns one Windows HANDLE and closes it on destruction; it can be moved but not copied, and a
 * moved-from object holds null.
 */
#pragma once

#include <utility>
#include <windows.h>

namespace testing_support {

// Owns a handle of the system: closed when it goes.
class WindowsHandle {
  public:
    WindowsHandle() = default;
    explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
    WindowsHandle(WindowsHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    // Swapping hands this object's old handle to other, which closes it when destroyed.
    WindowsHandle& operator=(WindowsHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~WindowsHandle() { Close(); }
    HANDLE Get() const { return handle_; }
    // Both null and INVALID_HANDLE_VALUE mean no handle.
    bool IsOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        // exchange leaves null, so a second Close does nothing.
        if (IsOpen())
            CloseHandle(std::exchange(handle_, nullptr));
    }

  private:
    HANDLE handle_ = nullptr;
};

} // namespace testing_support
