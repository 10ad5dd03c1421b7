#pragma once

#include "FileData.h"
#include "List.h"
#include "Str.h"
#include "XmlTag.h"

namespace Vantorel {

// Reader and writer of line-tag files (one element or tag per line, text after the tag).
// Not a general XML parser: no tree, no matching of closing tags, no entity decoding.
class XmlDocument {
public:
    XmlDocument() = default;

    void clear();
    // Appends the file's tags to those already held.
    bool load(const Str& path);
    bool parse(FileData& file);
    bool parseAttributes(bool upperCaseNames);
    bool save(const Str& path);
    // The same, replacing a symbolic link at the path rather than writing through it.
    bool saveReplacingLink(const Str& path);

    // A bad index logs and yields the list's default tag.
    XmlTag& getTag(int index);
    void addTag(const XmlTag& tag);
    int getTagCount() const { return tags.getCount(); }
    const Str& getPath() const { return path; }
    const Str& getError() const { return errorText; }

private:
    bool write(const Str& path, bool followLink);
    Str path;
    Str errorText;
    List<XmlTag> tags;
};

} // namespace Vantorel
