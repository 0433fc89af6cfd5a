#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace platform {

// Maps `bytes` of zeroed memory with its pages present from the start, on
// huge pages where the system offers them, or throws std::bad_alloc. A table
// of a million rows would otherwise spend longer faulting its pages in, 4 KiB
// at a time, than being worked on (on a virtual machine each fault traps to
// the host).
void* MapScratch(std::size_t bytes);
void UnmapScratch(void* data, std::size_t bytes) noexcept;

// A fixed-size array of plain values for one large, short-lived job (a sort,
// a permutation), zero-filled, its memory handed back to the system as soon
// as it goes.
template <typename T> class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the memory is mapped zeroed and unmapped without destructors");

public:
    ScratchArray() = default;
    explicit ScratchArray(std::size_t size)
        : data_(size ? static_cast<T*>(MapScratch(size * sizeof(T))) : nullptr), size_(size) {}
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    ScratchArray(ScratchArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ScratchArray& operator=(ScratchArray&& other) noexcept {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~ScratchArray() { Release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    void Release() noexcept {
        if (data_) UnmapScratch(data_, size_ * sizeof(T));
        data_ = nullptr;
        size_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace platform
