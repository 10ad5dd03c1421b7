/*
 * Formats successive readings of a fast-running counter as a UUID-shaped text, with the version
 * and variant bits forced into place.
 */
#include "LlamaRuntime.h"

#include <chrono>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace tessmer {

namespace {

uint64_t counterReading() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
#endif
}

} // namespace

std::string makeSessionUuid() {
    const auto first = static_cast<unsigned long>(counterReading() & 0xFFFFFFFFu);
    const auto second = static_cast<unsigned>((counterReading() >> 16) & 0xFFFFu);
    // Twelve counter bits stay and the top digit becomes the version: 0xABC gives 4abc.
    const auto third = static_cast<unsigned>((counterReading() & 0x0FFFu) | 0x4000u);
    unsigned bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned>((counterReading() >> (4 * i)) & 0xFFu);
    // The top two bits become binary 10, the standard variant, so 0xFF turns into 0xBF.
    bytes[0] = (bytes[0] & 0x3Fu) | 0x80u;
    // The text takes 36 characters and a terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", first, second, third,
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
    return text;
}

} // namespace tessmer
