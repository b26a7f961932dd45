#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace kestrin {

namespace big_array {
// Memory of at least needed bytes holding the old block's bytes; bytes is
// updated. Throws std::bad_alloc.
void* Grow(void* old, std::size_t& bytes, std::size_t needed);
void Release(void* block, std::size_t bytes) noexcept;
} // namespace big_array

// A growable array of plain values for the millions of entries of a pass.
// Its memory comes straight from the system in large pages where it allows
// them, and growing moves pages instead of copying them: a pass pays for the
// memory it touches once, not for every doubling.
template <class T> class BigArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    BigArray() = default;
    BigArray(const BigArray&) = delete;
    BigArray& operator=(const BigArray&) = delete;
    BigArray(BigArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          bytes_(std::exchange(other.bytes_, 0)) {}
    BigArray& operator=(BigArray&& other) noexcept {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~BigArray() { Release(); }

    void push_back(const T& value) {
        if ((size_ + 1) * sizeof(T) > bytes_)
            Grow((size_ + 1) * sizeof(T));
        data_[size_++] = value;
    }
    // Appends count values from values.
    void append(const T* values, std::size_t count) {
        if (count == 0)
            return;
        if ((size_ + count) * sizeof(T) > bytes_)
            Grow((size_ + count) * sizeof(T));
        std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
    }
    // New values are zero.
    void resize(std::size_t size) {
        if (size * sizeof(T) > bytes_)
            Grow(size * sizeof(T));
        if (size > size_)
            std::memset(static_cast<void*>(data_ + size_), 0, (size - size_) * sizeof(T));
        size_ = size;
    }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Empty, with the memory given back (unlike std::vector::clear).
    void Free() noexcept {
        Release();
        data_ = nullptr;
        size_ = bytes_ = 0;
    }

  private:
    void Grow(std::size_t needed) {
        data_ = static_cast<T*>(big_array::Grow(data_, bytes_, needed));
    }
    void Release() noexcept { big_array::Release(data_, bytes_); }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0; // what is reserved
};

} // namespace kestrin
