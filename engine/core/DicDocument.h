#pragma once

#include <memory>

#include "DicVar.h"
#include "Str.h"

namespace Vantorel {

class FileData;

// Turns chosen values of a document between their form in memory and their form in the file
// (secrets that the file holds protected). `decode` runs on the tree after every load;
// `encode` runs on a copy of the tree just before it is written and may refuse the write.
class DicValueCodec {
public:
    virtual ~DicValueCodec() = default;
    virtual void decode(DicVar& tree) = 0;
    virtual bool encode(DicVar& tree) = 0;
};

// A settings file held in memory as a tree of DicVar nodes, bound to the file it was loaded
// from, written and read in the engine's own JSON dialect: values are written verbatim
// (numbers and booleans bare, strings in double quotes), members inside arrays keep their
// names, and the reader skips whatever it does not understand.
// No locking: one thread at a time per document.
class DicDocument {
public:
    DicDocument();
    DicDocument(const DicDocument&) = delete;
    ~DicDocument();

    // Copies the tree; the path, the owner-only flag and the codec stay this document's own.
    DicDocument& operator=(const DicDocument& other);

    // Creates a missing top-level entry (empty, undef), which the next save writes.
    DicVar* getVar(const char* name);
    bool has(const char* name) const;
    // The getters below never create an entry.
    bool getBool(const char* name, bool fallback) const;
    int getInt(const char* name, int fallback) const;
    Str getString(const char* name, const Str& fallback) const;
    // Find or create (the root becomes an object), then reset and set; booleans are stored
    // as the texts "true" and "false" of type str.
    void setBool(const char* name, bool value);
    void setInt(const char* name, int value);
    void setString(const char* name, const Str& value);
    bool remove(const Str& name);
    // Removes every top-level entry; the root's kind and the path stay.
    void clear();

    // Remembers the path and clears the tree first, even when the file is missing, so that a
    // following save creates it.
    bool load(const Str& path);
    // Parse into the tree as it is, without clearing it or touching the path.
    bool parse(const FileData* data);
    bool parseText(const Str& text);
    bool reload();
    bool save();
    bool saveAs(const Str& path);
    // Replaces the file atomically; the remembered path is not changed.
    bool write(const Str& path);

    DicVar& getRoot();
    const DicVar& getRoot() const;
    const Str& getPath() const;

    // For documents that hold secrets: every write then leaves the file with mode 0600.
    // Otherwise an existing file keeps its mode and a new one gets the umask's default.
    void setOwnerOnly(bool ownerOnly);
    bool isOwnerOnly() const;
    // Applies the codec from the next load and write on (none by default).
    void setValueCodec(std::shared_ptr<DicValueCodec> codec);

private:
    const DicVar* find(const char* name) const;

    DicVar root;
    Str path;
    bool ownerOnly = false;
    std::shared_ptr<DicValueCodec> codec;
};

} // namespace Vantorel
