/*
 * Helpers for the containers: huge-page advice for big blocks, error lines, and the checks and
 * transfers of binary array data. The error functions only log, so refusing the operation is left
 * to the caller. For a stored array, one check compares the claimed count with the bytes left in
 * the stream, and two limits keep capacity and growth near that count.
 */
#include "Array.h"
#include "File.h"
#include "LargeBlock.h"
#include "List.h"
#include "Log.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Vantorel {

void adviseHugePages(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (!block || bytes < 2 * huge)
        return;
    // Start rounds up and end rounds down to 2 MiB, so the advice covers whole huge pages inside
    // the block: 5 MiB starting at address 1 MiB gives 2 to 6 MiB.
    const std::uintptr_t start = (std::uintptr_t(block) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (std::uintptr_t(block) + bytes) & ~(huge - 1);
    // Only advice: where the system refuses, the block keeps its small pages.
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace Vantorel

namespace Vantorel::detail {

void listBoundsError(int index, int count)
{
    Log::errorf("List bounds erros\n");
    Log::errorf("List [%d] out of bounds 0->%d\n", index, count);
}

void listRemoveRangeError(int index, int count)
{
    Log::errorf("remove(%d) index out of range 0->%d\n", index, count);
}

void listRemoveNullError(int index)
{
    Log::errorf("List remove node cant delete null node at index %d\n", index);
}

void arrayBoundsError(int index, int numElements, int maxSize)
{
    Log::debugf("Array [%d] out of bounds : num elements %d max size %d\n", index, numElements, maxSize);
    Log::errorf("Array out of bounds intercepted\n");
}

void arrayStoredSizeError(int numElements, int maxSize)
{
    Log::errorf("Array read refused: %d elements stored with a size of %d\n", numElements, maxSize);
}

bool arrayStoredSizeFits(File& file, int numElements, std::int64_t elementSize)
{
    const long long left = file.bytesLeft();
    // A negative bytesLeft skips the check. The count is widened first because the product can
    // exceed an int.
    if (left >= 0 && std::int64_t(numElements) * elementSize > left) {
        Log::errorf("Array read refused: %d elements stored, the stream holds %lld bytes\n", numElements, left);
        return false;
    }
    return true;
}

int arrayReadCapacity(int numElements, int maxSize)
{
    // Twice the count, or 16 more for small ones, capped by maxSize: 5 elements with maxSize 1000
    // give 21. The sum is 64-bit since doubling a large count overflows int.
    const std::int64_t bound = std::int64_t(numElements) + std::max(numElements, 16);
    return int(std::min<std::int64_t>(maxSize, bound));
}

int arrayReadGrowBy(int numElements, int growBy)
{
    if (growBy < 0)
        return 0;
    // A step of 1000 with 5 elements becomes 16.
    return int(std::min<std::int64_t>(growBy, std::max(numElements, 16)));
}

void arrayAllocationError(int maxSize)
{
    Log::errorf("Array read refused: no memory for %d elements\n", maxSize);
}

void arrayElementTypeError()
{
    Log::errorf("Array binary form refused: element type is not trivially copyable\n");
}

// File's transfers take an int count; large blocks go through in chunks.
bool arrayReadBytes(File& file, void* buffer, std::int64_t bytes)
{
    char* p = static_cast<char*>(buffer);
    while (bytes > 0) {
        int chunk = bytes > INT_MAX ? INT_MAX : int(bytes);
        int got = file.read(p, chunk);
        // A short read fails the whole transfer, though earlier chunks already sit in the buffer.
        if (got != chunk)
            return false;
        p += chunk;
        bytes -= chunk;
    }
    return true;
}

bool arrayWriteBytes(File& file, const void* buffer, std::int64_t bytes)
{
    const char* p = static_cast<const char*>(buffer);
    while (bytes > 0) {
        int chunk = bytes > INT_MAX ? INT_MAX : int(bytes);
        int put = file.write(p, chunk);
        if (put != chunk)
            return false;
        p += chunk;
        bytes -= chunk;
    }
    return true;
}

} // namespace Vantorel::detail
