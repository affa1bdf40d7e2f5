/*
 * Allocates zero-filled blocks on a 64-byte boundary and keeps a double array in one, which each
 * AlignedBuffer owns and frees through alignedFree. resize is the only path that allocates: copies
 * go through it, while moves hand the pointer over and leave the source empty.
 */
#include "AlignedBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

void* alignedAlloc (std::size_t bytes) noexcept
{
    // Keeps bytes + 64 from wrapping around.
    if (bytes > SIZE_MAX - 64)
        return nullptr;

    auto* block = static_cast<unsigned char*> (std::calloc (1, bytes + 64));
    if (block == nullptr)
        return nullptr;

    // The first boundary strictly past the start leaves at least 8 bytes (malloc aligns to 16)
    // in front of the pointer for the block's address.
    const auto start = reinterpret_cast<std::uintptr_t> (block);
    // Example: a block at 0x1010 gives 0x1050 & ~63 = 0x1040, which is 48 bytes in and leaves
    // bytes + 16 usable bytes after it.
    const auto aligned = (start + 64) & ~static_cast<std::uintptr_t> (63);
    auto* p = reinterpret_cast<unsigned char*> (aligned);
    // alignedFree reads the block's address back from these bytes.
    std::memcpy (p - sizeof (void*), &block, sizeof (void*));
    return p;
}

void alignedFree (void* p) noexcept
{
    if (p == nullptr)
        return;
    void* block = nullptr;
    std::memcpy (&block, static_cast<unsigned char*> (p) - sizeof (void*), sizeof (void*));
    std::free (block);
}

AlignedBuffer::AlignedBuffer (const AlignedBuffer& other)
{
    resize (other.size_);
    if (size_ > 0)
        std::memcpy (data_, other.data_, size_ * sizeof (double));
}

AlignedBuffer& AlignedBuffer::operator= (const AlignedBuffer& other)
{
    if (this != &other)
    {
        resize (other.size_);
        if (size_ > 0)
            std::memcpy (data_, other.data_, size_ * sizeof (double));
    }
    return *this;
}

AlignedBuffer& AlignedBuffer::operator= (AlignedBuffer&& other) noexcept
{
    if (this != &other)
    {
        // Frees this buffer's own storage before taking over the other's.
        alignedFree (data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void AlignedBuffer::resize (std::size_t n)
{
    if (n == size_)
        return;

    double* fresh = nullptr;
    if (n > 0)
    {
        // Keeps n * sizeof(double) plus the 64 spare bytes from overflowing.
        if (n > (SIZE_MAX - 64) / sizeof (double))
            throw std::bad_alloc();
        fresh = static_cast<double*> (alignedAlloc (n * sizeof (double)));
        if (fresh == nullptr)
            throw std::bad_alloc();
    }
    // The old array is freed only once the new one exists, so a throw leaves it intact; n = 0
    // leaves data_ null.
    alignedFree (data_);
    data_ = fresh;
    size_ = n;
}

void AlignedBuffer::clear() noexcept
{
    if (size_ > 0)
        std::memset (data_, 0, size_ * sizeof (double));
}

void AlignedBuffer::fill (double value) noexcept
{
    for (std::size_t i = 0; i < size_; ++i)
        data_[i] = value;
}
