#pragma once

#include "LargeBlock.h"

#include <bit>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Vantorel {

class File;

namespace detail {
// Out of line so that this header needs neither Log.h nor File.h.
void arrayBoundsError(int index, int numElements, int maxSize);
void arrayStoredSizeError(int numElements, int maxSize);
// True when numElements elements of elementSize bytes fit in what the stream still holds; logs
// the refusal otherwise.
bool arrayStoredSizeFits(File& file, int numElements, std::int64_t elementSize);
// The capacity a read allocates for a stored one: at most the count again (16 for small arrays).
int arrayReadCapacity(int numElements, int maxSize);
// The growth step a read keeps of a stored one: at most the count again (16 for small arrays), 0
// (the default step) for a negative one. A step from a file would otherwise overflow the next
// growth's size.
int arrayReadGrowBy(int numElements, int growBy);
void arrayAllocationError(int maxSize);
void arrayElementTypeError();
// Whole-or-nothing transfers: true only when every byte went through.
bool arrayReadBytes(File& file, void* buffer, std::int64_t bytes);
bool arrayWriteBytes(File& file, const void* buffer, std::int64_t bytes);
} // namespace detail

// Contiguous array with a capacity (maxSize), a growth step and a used count. The binary
// form is the elements' raw bytes, so only trivially copyable element types have one.
// Not polymorphic: meshes hold millions of small arrays, and a table pointer each would be a
// quarter of their size.
// Not locked: an array belongs to one thread at a time.
template <class T>
class Array {
public:
    Array() = default;
    Array(const Array& other) { copyFrom(other); }
    Array(Array&& other) noexcept
        : data(other.data), maxSize(other.maxSize), growBy(other.growBy),
          numElements(other.numElements), borrowed(other.borrowed)
    {
        other.data = nullptr;
        other.maxSize = other.numElements = 0;
        other.borrowed = false;
    }
    Array& operator=(const Array& other)
    {
        if (this != &other) {
            freeBlock();
            copyFrom(other);
        }
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            freeBlock();
            data = other.data;
            maxSize = other.maxSize;
            growBy = other.growBy;
            numElements = other.numElements;
            borrowed = other.borrowed;
            other.data = nullptr;
            other.maxSize = other.numElements = 0;
            other.borrowed = false;
        }
        return *this;
    }
    ~Array() { freeBlock(); }

    // Binary form, all numbers 32-bit little-endian: numElements; then, only when it is
    // above 0, maxSize, growBy and numElements raw elements.
    bool read(File& file)
    {
        freeBlock();
        if constexpr (!std::is_trivially_copyable_v<T>) {
            detail::arrayElementTypeError();
            return false;
        } else {
            std::int32_t header[3] = {0, 0, 0};
            if (!detail::arrayReadBytes(file, &header[0], 4))
                return false;
            if (header[0] < 1)
                return true;
            if (!detail::arrayReadBytes(file, &header[1], 8))
                return false;
            // A stored capacity below the count would have the elements written past the block.
            if (header[1] < header[0]) {
                detail::arrayStoredSizeError(header[0], header[1]);
                return false;
            }
            // Sizes come from the file: checked before anything is allocated, and no
            // allocation failure leaves as an exception.
            if (!detail::arrayStoredSizeFits(file, header[0], std::int64_t(sizeof(T))))
                return false;
            // The stored capacity is spare room, not data: no more than the count again.
            const int capacity = detail::arrayReadCapacity(header[0], header[1]);
            data = new (std::nothrow) T[capacity]();
            if (!data) {
                detail::arrayAllocationError(capacity);
                return false;
            }
            maxSize = capacity;
            if (!detail::arrayReadBytes(file, data, std::int64_t(header[0]) * std::int64_t(sizeof(T)))) {
                freeBlock();
                return false;
            }
            growBy = detail::arrayReadGrowBy(header[0], header[2]);
            numElements = header[0];
            return true;
        }
    }

    bool write(File& file) const
    {
        if constexpr (!std::is_trivially_copyable_v<T>) {
            detail::arrayElementTypeError();
            return false;
        } else {
            std::int32_t header[3] = {numElements, maxSize, growBy};
            if (numElements < 1)
                return detail::arrayWriteBytes(file, header, 4);
            return detail::arrayWriteBytes(file, header, 12)
                && detail::arrayWriteBytes(file, data, std::int64_t(numElements) * std::int64_t(sizeof(T)));
        }
    }

    // The bound is the capacity, not numElements: callers fill a resized block through it.
    T& get(int i)
    {
        if (data && i >= 0 && i < maxSize)
            return data[i];
        detail::arrayBoundsError(i, numElements, maxSize);
        return defaultElement();
    }
    const T& get(int i) const
    {
        if (data && i >= 0 && i < maxSize)
            return data[i];
        detail::arrayBoundsError(i, numElements, maxSize);
        return defaultElement();
    }

    void append(const T& value)
    {
        if (numElements < maxSize) {
            data[numElements++] = value;
            return;
        }
        // The value may live in the block that growing frees.
        T copy(value);
        grow();
        data[numElements++] = std::move(copy);
    }

    void resize(int n)
    {
        if (n == maxSize)
            return;
        if (n <= 0) {
            freeBlock();
            return;
        }
        T* block = newBlock(n);
        int keep = maxSize < n ? maxSize : n;
        for (int k = 0; k < keep; ++k)
            block[k] = std::move(data[k]);
        if (!borrowed)
            delete[] data;
        borrowed = false;
        data = block;
        maxSize = n;
        if (numElements > n)
            numElements = n;
    }

    // Uses capacity elements at block, which the caller keeps alive and unmoved for as long as
    // the array uses them, as its capacity with count of them in use; the array never frees
    // them, and growing or resizing moves it into a block of its own. A reader that fills many
    // small arrays takes their elements from one allocation this way.
    void borrow(T* block, int capacity, int count)
    {
        freeBlock();
        if (!block || capacity <= 0)
            return;
        data = block;
        maxSize = capacity;
        numElements = count < 0 ? 0 : (count > capacity ? capacity : count);
        borrowed = true;
    }

    int getNumElements() const { return numElements; }
    // For a block filled through getData after resize; clamped to 0..capacity.
    void setNumElements(int n) { numElements = n < 0 ? 0 : (n > maxSize ? maxSize : n); }
    int getMaxSize() const { return maxSize; }
    int getGrowBy() const { return growBy; }
    void setGrowBy(int step) { growBy = step; }
    T* getData() { return data; }
    const T* getData() const { return data; }

private:
    static_assert(std::endian::native == std::endian::little,
                  "the binary form stores numbers and elements as little-endian raw bytes");

    static T& defaultElement()
    {
        static T value{};
        return value;
    }

    // n value-initialised elements. Plain elements are left unwritten until a large block has
    // been advised onto huge pages.
    static T* newBlock(int n)
    {
        if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_copy_assignable_v<T>) {
            T* block = new T[n];
            adviseHugePages(block, sizeof(T) * std::size_t(n));
            for (int k = 0; k < n; ++k)
                block[k] = T{};
            return block;
        } else {
            return new T[n]();
        }
    }

    void grow()
    {
        int step = growBy;
        if (step < 1) {
            step = int(std::int64_t(maxSize) * 2 / 5);
            if (step < 1)
                step = 1;
        }
        resize(maxSize + step);
    }

    void freeBlock()
    {
        if (!borrowed)
            delete[] data;
        borrowed = false;
        data = nullptr;
        maxSize = 0;
        numElements = 0;
    }

    void copyFrom(const Array& other)
    {
        growBy = other.growBy;
        if (other.data && other.maxSize > 0) {
            data = newBlock(other.maxSize);
            for (int k = 0; k < other.maxSize; ++k)
                data[k] = other.data[k];
            maxSize = other.maxSize;
            numElements = other.numElements;
        }
    }

    T* data = nullptr;
    int maxSize = 0;
    int growBy = 0;
    int numElements = 0;
    bool borrowed = false; // data is the caller's (borrow)
};

} // namespace Vantorel
