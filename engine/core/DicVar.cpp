/*
 * Builds and searches a tree of named nodes and turns it into the settings text. Lookups, removal
 * and the duplicate check in append compare names one child after another, so the first child of a
 * name is the one found. The writers walk the same tree and pick the layout from each child's
 * kind, while the value's type decides whether it is quoted. The file writers collect the whole
 * text in memory before writeFile hands it over in one piece, whereas appendJsonText and
 * writeChildren only add to a string of the caller.
 */
#include "DicVar.h"

#include <cctype>
#include <cstring>

#include "AtomicFile.h"
#include "Log.h"
#include "LogStream.h"

namespace Vantorel {

namespace {

void appendRaw(std::string& out, const Str& text) {
    out.append(orEmpty(text), size_t(text.length()));
}

void appendQuoted(std::string& out, const Str& text) {
    out += '"';
    DicVar::appendEscaped(out, text);
    out += '"';
}

bool startsEscape(const char* p, int left) {
    return left >= 6 && p[0] == '\\' && p[1] == 'u' && p[2] == '0' && p[3] == '0' &&
           ((p[4] == '2' && p[5] == '2') || (p[4] == '5' && p[5] == 'c'));
}

// A value that is not a string is written bare; a bare text the reader cannot read back as
// the same token (a password given to an untyped entry, say) would be lost or fail the whole
// file on the next load, so such a text is written as a string instead.
bool readsBackBare(const Str& value) {
    const char* text = value.c_str();
    // An empty value counts as bare, so an untyped empty entry is written with nothing after its
    // colon.
    if (!text || !*text)
        return true;
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0)
        return true;
    const char* at = text;
    if (*at == '-')
        ++at;
    // At least one digit must follow the optional minus. "-12.5" and "12." pass, while ".5", "+3"
    // and "1e5" do not and end up quoted. The cast is needed because isdigit is undefined for
    // negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*at)))
        return false;
    while (std::isdigit(static_cast<unsigned char>(*at)))
        ++at;
    if (*at == '.') {
        ++at;
        while (std::isdigit(static_cast<unsigned char>(*at)))
            ++at;
    }
    return *at == '\0';
}

// The type wins over the look of the text: "42" of type str stays quoted, and the same text in an
// untyped node is written as a bare 42.
void appendValue(std::string& out, const DicVar& child) {
    if (child.getType() == GameVar::TypeStr || !readsBackBare(child.getValue()))
        appendQuoted(out, child.getValue());
    else
        appendRaw(out, child.getValue());
}

bool writeFile(const Str& path, const std::string& text) {
    if (AtomicFile::write(path, text.data(), text.size()))
        return true;
    Log::errorf("Unable to create file %s\n", orEmpty(path));
    return false;
}

// Untyped values a=1 and b=2 come out as "a":1,"b":2 without line breaks. An object's name is not
// written in this form, unlike in writeChildren.
void appendCompact(std::string& out, const List<DicVar>& children) {
    int left = children.getCount();
    for (const DicVar& child : children) {
        const char* separator = --left > 0 ? "," : "";
        switch (child.getKind()) {
        case DicVar::KindValue:
            appendQuoted(out, child.getName());
            out += ':';
            appendValue(out, child);
            out += separator;
            break;
        case DicVar::KindArray:
            appendQuoted(out, child.getName());
            out += ":[\n";
            appendCompact(out, child.getChildren());
            out += "\t\t]";
            out += separator;
            out += '\n';
            break;
        case DicVar::KindObject:
            out += "\t\t\t{";
            appendCompact(out, child.getChildren());
            out += '}';
            out += separator;
            out += '\n';
            break;
        default:
            break;
        }
    }
}

} // namespace

DicVar::DicVar() = default;

DicVar::DicVar(const DicVar& other) : GameVar(other), children(other.children), kind(other.kind) {}

// Only the child list is moved. The GameVar part is copied, so the source keeps its name, value
// and kind.
DicVar::DicVar(DicVar&& other) noexcept
    : GameVar(other), children(std::move(other.children)), kind(other.kind) {}

DicVar& DicVar::operator=(const DicVar& other) {
    if (this != &other) {
        // Through a copy: other may be an ancestor or a descendant of this node.
        DicVar copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The source must not lie below this node, since its kind is read after the old child list has
// been replaced. The calls in this file move from a local copy for that reason.
DicVar& DicVar::operator=(DicVar&& other) noexcept {
    if (this != &other) {
        GameVar::operator=(other);
        children = std::move(other.children);
        kind = other.kind;
    }
    return *this;
}

DicVar::~DicVar() = default;

// A null name is searched as the empty name. The cast lets get hand out a writable node from the
// same search that has uses.
DicVar* DicVar::find(const char* name) const {
    const char* wanted = name ? name : "";
    for (const DicVar& child : children) {
        if (std::strcmp(orEmpty(child.getName()), wanted) == 0)
            return const_cast<DicVar*>(&child);
    }
    return nullptr;
}

// A hit leaves the kind alone, but a miss turns even an array into an object. The new child starts
// as an empty KindValue node.
DicVar* DicVar::get(const char* name) {
    if (DicVar* found = find(name))
        return found;
    DicVar& added = children.appendEmpty();
    added.setName(name);
    kind = KindObject;
    return &added;
}

bool DicVar::has(const char* name) const {
    return find(name) != nullptr;
}

// With two children, index 4 appends three more and returns the fifth. The index must not be
// negative: the loop adds nothing for it and the list receives it unchanged.
DicVar* DicVar::getElement(const int& index) {
    while (index >= children.getCount())
        children.appendEmpty();
    return &children.get(index);
}

void DicVar::setString(const char* text) {
    reset();
    // TypeStr makes the writers quote the value even when it looks like a number or a boolean.
    setValueAndType(Str(text), TypeStr);
}

// The kind is not changed here. A node still marked KindValue is written by its parent as a plain
// value, without its children, so set the kind as well when building a tree this way.
void DicVar::append(const DicVar& node) {
    Log::debugStream() << "Appending a new DicVar object\n";
    // Nameless nodes match each other as duplicates, so a list of them needs KindArray set before
    // the second is appended. A refusal shows only in the debug log, not to the caller.
    if (kind != KindArray) {
        if (const DicVar* existing = find(node.getName().c_str())) {
            Log::debugStream() << "Warning: Attempted to append a duplicate DicVar with name:"
                               << existing->getName() << "\n";
            return;
        }
    }
    // Copied before linking: node may be this very node or one of its ancestors.
    DicVar copy(node);
    children.appendEmpty() = std::move(copy);
    Log::debugStream() << "Appended successfully. Current list size:" << children.getCount() << "\n";
}

void DicVar::addString(const Str& name, const Str& value) {
    DicVar& added = children.appendEmpty();
    added.setName(name);
    added.setValueAndType(value, TypeStr);
}

bool DicVar::remove(const Str& name) {
    const char* wanted = orEmpty(name);
    int i = 0;
    // The counter follows the loop because the list removes by index. The function returns at
    // once, as the list has changed under the loop, so later children of the same name remain.
    for (const DicVar& child : children) {
        if (std::strcmp(orEmpty(child.getName()), wanted) == 0)
            return children.remove(i);
        ++i;
    }
    return false;
}

bool DicVar::removeAt(int index) {
    return children.remove(index);
}

// The value is not checked. writeChildren and appendCompact write nothing for a kind outside the
// enum, whereas saveFlat treats whatever is not KindValue as an object.
void DicVar::setKind(int k) {
    kind = k;
}

int DicVar::getKind() const {
    return kind;
}

void DicVar::copyFrom(const DicVar& other) {
    *this = other;
}

List<DicVar>& DicVar::getChildren() {
    return children;
}

const List<DicVar>& DicVar::getChildren() const {
    return children;
}

int DicVar::getChildCount() const {
    return children.getCount();
}

// Writes no brackets around the children; the caller supplies them. A negative depth counts as no
// indent.
void DicVar::writeChildren(std::string& out, int depth) const {
    const std::string indent(size_t(depth > 0 ? depth : 0), '\t');
    int left = children.getCount();
    for (const DicVar& child : children) {
        // The counter reaches 0 on the last child, which therefore gets no comma. Arrays and
        // objects add another line break after the separator, leaving a blank line behind them.
        const char* separator = --left > 0 ? ",\n" : "\n";
        switch (child.kind) {
        case KindValue:
            out += indent;
            appendQuoted(out, child.getName());
            out += ": ";
            appendValue(out, child);
            out += separator;
            break;
        case KindArray:
            out += indent;
            appendQuoted(out, child.getName());
            out += ": [\n";
            child.writeChildren(out, depth + 1);
            out += indent;
            out += ']';
            out += separator;
            out += '\n';
            break;
        case KindObject:
            out += indent;
            // A nameless object, such as an array element, starts directly with its brace. Values
            // and arrays write their name even when it is empty.
            if (!child.getName().isEmpty()) {
                appendQuoted(out, child.getName());
                out += ": ";
            }
            out += "{\n";
            child.writeChildren(out, depth + 1);
            out += indent;
            out += '}';
            out += separator;
            out += '\n';
            break;
        default:
            break;
        }
    }
}

// Values are quoted here whatever their type, so a single untyped a=5 is written as "a":"5". Any
// other kind, arrays included, is put in braces.
bool DicVar::saveFlat(const Str& path) const {
    std::string out = "{\n";
    int left = children.getCount();
    for (const DicVar& child : children) {
        const bool last = --left == 0;
        out += '\t';
        appendQuoted(out, child.getName());
        if (child.kind == KindValue) {
            out += ':';
            appendQuoted(out, child.getValue());
        } else {
            out += ":{";
            child.writeChildren(out, 1);
            out += "\t}";
        }
        if (!last)
            out += ',';
        out += '\n';
    }
    out += "}\n";
    return writeFile(path, out);
}

// The kind of a direct child is not looked at: each one becomes an object under "symbols", and a
// value of its own is not written.
bool DicVar::saveSymbols(const Str& path) const {
    std::string out = "{\n\"symbols\":{\n";
    int left = children.getCount();
    for (const DicVar& child : children) {
        out += '\t';
        appendQuoted(out, child.getName());
        out += ":{";
        child.writeChildren(out, 1);
        out += "\t}";
        if (--left > 0)
            out += ',';
        out += '\n';
    }
    out += "}\n}\n";
    return writeFile(path, out);
}

// Text already present stays in front, and no outer brackets are added.
void DicVar::appendJsonText(Str& text) const {
    std::string out;
    appendCompact(out, children);
    text += Str(out.c_str());
}

void DicVar::appendEscaped(std::string& out, const Str& text) {
    const char* p = orEmpty(text);
    const int length = text.length();
    for (int i = 0; i < length; ++i) {
        const char c = p[i];
        // A quote behind a backslash was always read back intact: it stays as it is, so that
        // files written before the escapes came in are written again byte for byte.
        if (c == '"' && (i == 0 || p[i - 1] != '\\'))
            out += "\\u0022";
        else if (c == '\\' && (i == length - 1 || startsEscape(p + i, length - i)))
            out += "\\u005c";
        else
            out += c;
    }
}

Str DicVar::unescape(const char* text, int length) {
    std::string out;
    // Decoding only shortens the text, so this is enough room for the result.
    out.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\\' && startsEscape(text + i, length - i)) {
            out += text[i + 5] == '2' ? '"' : '\\';
            i += 5;
        } else {
            out += text[i];
        }
    }
    Str result;
    result.assign(out.data(), int(out.size()));
    return result;
}

} // namespace Vantorel
