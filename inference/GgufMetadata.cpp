/*
 * Reads the key and value pairs of a GGUF file into a map and reports progress through an optional
 * log callback. A null or empty path is handled like a file that cannot be read: an error line and
 * an empty map.
 */
#include "GgufMetadata.h"

#include "gguf.h"

namespace tessmer {

GgufMetadata readGgufMetadata(const char* path, LogCallback log) {
    const auto send = [log](const std::string& line) {
        if (log)
            log(line.c_str());
    };
    GgufMetadata metadata;
    const std::string file = path ? path : "";
    gguf_init_params params{};
    // With no_alloc set and no ctx to fill, only the file's description is read, not the tensor
    // data.
    params.no_alloc = true;
    params.ctx = nullptr;
    gguf_context* gguf = file.empty() ? nullptr : gguf_init_from_file(file.c_str(), params);
    if (!gguf) {
        send("[ERROR]: Failed to load GGUF file: " + file + "\n");
        return metadata;
    }
    const int64_t count = gguf_get_n_kv(gguf);
    send("GGUF Metadata Keys: " + std::to_string(count) + "\n");
    for (int64_t i = 0; i < count; ++i) {
        const char* key = gguf_get_key(gguf, i);
        const int64_t index = gguf_find_key(gguf, key);
        if (index < 0) {
            send("[ERROR]: Failed to find key: " + std::to_string(index) + "\n");
            continue;
        }
        GgufValue value;
        switch (gguf_get_kv_type(gguf, index)) {
        case GGUF_TYPE_UINT32:
            value.type = GgufEntryUInt32;
            value.u32 = gguf_get_val_u32(gguf, index);
            break;
        case GGUF_TYPE_STRING:
            value.type = GgufEntryText;
            value.text = gguf_get_val_str(gguf, index);
            break;
        default:
            // The key still goes into the map, with type 0 and no value.
            send("Unknown type for key: " + std::to_string(i) + "\n");
            break;
        }
        metadata[key] = std::move(value);
    }
    // Keys and texts point into this object; the map holds its own copies by now, so it can be
    // freed.
    gguf_free(gguf);
    return metadata;
}

} // namespace tessmer
