#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace Vantorel {

// Asks the system to back the whole 2 MiB pages inside [block, block + bytes) with huge pages
// when they are first touched; blocks under 4 MiB are left as they are. A mesh of millions of
// faces fills hundreds of MiB at once, and taking those a 4 KiB page fault at a time is what
// reading it costs most.
void adviseHugePages(void* block, std::size_t bytes);

// Allocates as operator new does, then advises huge pages before anything is written.
template <class T> struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <class U> LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        void* block = ::operator new(n * sizeof(T));
        adviseHugePages(block, n * sizeof(T));
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { ::operator delete(block); }
    template <class U> bool operator==(const LargeBlockAllocator<U>&) const { return true; }
};

// A vector for the big blocks of a mesh.
template <class T> using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

} // namespace Vantorel
