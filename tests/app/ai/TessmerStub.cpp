// Stand-ins for the inference library that export only some of its names.
#include <cstddef>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT bool loadModel(const char*, const void*, size_t, void*) {
    return false;
}

#ifdef STUB_ALL_REQUIRED
STUB_EXPORT bool generateResponse(int, const char*, void*, void*, void*) {
    return false;
}
STUB_EXPORT const char* parseGGUF(const char*, void*, void*, void*) {
    return "UnknownModel";
}
STUB_EXPORT void getContextInfo(void*, void*) {}
#endif
