#pragma once

#include "GameVar.h"
#include "List.h"
#include "Str.h"

namespace Vantorel {

// One tag of a line-tag file, as read or as to be written. For writing, a standalone tag
// is its raw text on a line of its own; any other tag is written as raw text, content and
// a closing tag derived from the raw text, on one line.
class XmlTag {
public:
    XmlTag() = default;
    XmlTag(const Str& raw, const Str& content);
    XmlTag(const Str& raw, const Str& content, int standalone);

    // Splits the tag text into name=value attributes (double quotes group and are
    // dropped); words without '=' (the element name first) are ignored.
    int parseAttributes(bool upperCaseNames);
    bool addAttribute(const Str& word, bool upperCaseNames);

    const Str& getRaw() const { return raw; }
    const Str& getTagText() const { return tagText; }
    const Str& getContent() const { return content; }
    const Str& getName() const { return name; }
    int getStandalone() const { return standalone; }
    List<GameVar>& getAttributes() { return attributes; }
    const List<GameVar>& getAttributes() const { return attributes; }

private:
    friend class XmlDocument;

    Str raw;
    Str tagText;
    Str content;
    Str name;
    int standalone = 0;
    List<GameVar> attributes;
};

} // namespace Vantorel
