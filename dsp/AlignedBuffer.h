#pragma once

#include <cstddef>
#include <cstdint>

// Memory on a 64-byte boundary for everything the FFT reads or writes. The block is allocated
// zero-filled with 64 spare bytes; the returned pointer is the first 64-byte boundary past the
// block's start (always at least 8 bytes in) and the block's own address is kept in the 8 bytes
// just before it. Returns null when the allocation fails.
void* alignedAlloc (std::size_t bytes) noexcept;
// Frees what alignedAlloc returned; null does nothing.
void alignedFree (void* p) noexcept;

// A zero-filled array of doubles on a 64-byte boundary. It reallocates only when its length
// changes, so resizing to the same length keeps the contents.
class AlignedBuffer
{
public:
    AlignedBuffer() noexcept = default;
    explicit AlignedBuffer (std::size_t n) { resize (n); }
    ~AlignedBuffer() { alignedFree (data_); }

    AlignedBuffer (const AlignedBuffer& other);
    AlignedBuffer& operator= (const AlignedBuffer& other);
    AlignedBuffer (AlignedBuffer&& other) noexcept : data_ (other.data_), size_ (other.size_)
    {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept;

    // New length: a new zero-filled array when the length differs, nothing otherwise. Throws
    // std::bad_alloc when the memory cannot be had (the old contents are then kept).
    void resize (std::size_t n);
    // Fills the whole array with zeros.
    void clear() noexcept;
    void fill (double value) noexcept;

    double* data() noexcept { return data_; }
    const double* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    double& operator[] (std::size_t i) noexcept { return data_[i]; }
    const double& operator[] (std::size_t i) const noexcept { return data_[i]; }

    double* begin() noexcept { return data_; }
    double* end() noexcept { return data_ + size_; }
    const double* begin() const noexcept { return data_; }
    const double* end() const noexcept { return data_ + size_; }

private:
    double* data_ = nullptr;
    std::size_t size_ = 0;
};
