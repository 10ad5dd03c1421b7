#pragma once

// The binary boundary of the inference library: its parameter record and callback kinds. The
// library exports plain C functions with these types; the program resolves them by name at run
// time and only ever includes this header.

#include <cstddef>
#include <cstdint>

extern "C" {

// One named load setting. The layout is part of the boundary (24 bytes on 64-bit).
struct ModelParameter {
    const char* name;
    int32_t type;       // ModelParameterType
    const void* value;  // float, int32_t or a null-terminated text
};

enum ModelParameterType : int32_t {
    ModelParameterFloat = 0,
    ModelParameterInteger = 1,
    ModelParameterText = 2,
};

// GGUF metadata value kinds passed to GgufEntryCallback.
enum GgufEntryType : int32_t {
    GgufEntryUInt32 = 1,
    GgufEntryText = 2,
};

typedef void (*LogCallback)(const char* text);
typedef void (*TokenCallback)(const char* text, void* userData);
typedef void (*DoneCallback)(const char* text, void* userData);
typedef void (*TextCallback)(const char* text, void* userData);
typedef void (*GgufEntryCallback)(const char* key, int32_t type, const void* value, void* userData);

typedef bool (*LoadModelFunction)(const char* modelPath, const ModelParameter* params, size_t count,
                                  LogCallback log);
typedef bool (*SessionFunction)(int sessionId);
typedef bool (*GenerateResponseFunction)(int sessionId, const char* prompt, TokenCallback onToken,
                                         DoneCallback onDone, void* userData);
typedef const char* (*GetLastResponseFunction)();
typedef void (*GetContextInfoFunction)(TextCallback callback, void* userData);
typedef const char* (*ParseGgufFunction)(const char* path, GgufEntryCallback onEntry, LogCallback log,
                                         void* userData);
}

static_assert(sizeof(ModelParameter) == 24, "ModelParameter is part of the library's binary interface");
