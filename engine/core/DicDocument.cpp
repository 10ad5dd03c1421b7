#include "DicDocument.h"

#include <cerrno>

#include <cstring>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FileData.h"
#include "Folder.h"
#include "Log.h"

namespace Vantorel {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

Str part(const char* text, int start, int end) {
    Str s;
    s.assign(text + start, end - start);
    return s;
}

// The lenient value reader. It reads the contents of one container into a node, keeping a
// pending entry (the child that the next value is given to). Nested containers are kept on
// an explicit stack rather than the call stack, so deeply nested replies of web services
// cannot overflow it. Returns at the container's closing bracket or at the end of the text,
// both with success; only a bare word starting with t or f that is not a boolean fails.
bool readContainer(const char* text, int length, int& i, DicVar* container) {
    struct Frame {
        DicVar* node;
        DicVar* pending;
    };
    std::vector<Frame> stack{{container, nullptr}};
    while (i < length) {
        const char c = text[i++];
        DicVar*& pending = stack.back().pending;
        DicVar* node = stack.back().node;
        switch (c) {
        case '{':
        case '[': {
            DicVar* into = pending ? pending : &node->getChildren().appendEmpty();
            into->setKind(c == '{' ? DicVar::KindObject : DicVar::KindArray);
            stack.push_back({into, nullptr});
            break;
        }
        case '}':
        case ']':
            // Whether the bracket matches the opening one is not checked.
            stack.pop_back();
            if (stack.empty())
                return true;
            break;
        case '"': {
            // A backslash protects the following quote and stays in the text.
            const int start = i;
            while (i < length && !(text[i] == '"' && text[i - 1] != '\\'))
                ++i;
            Str s = DicVar::unescape(text + start, i - start);
            if (i < length)
                ++i;
            if (pending) {
                pending->setValueAndType(s, GameVar::TypeStr);
            } else {
                DicVar& child = node->getChildren().appendEmpty();
                child.setName(s);
                child.setType(GameVar::TypeStr);
                pending = &child;
            }
            break;
        }
        case '\'': {
            const int start = i;
            while (i < length && text[i] != '\'')
                ++i;
            Str s = part(text, start, i);
            if (i < length)
                ++i;
            if (pending) {
                pending->setValue(s);
            } else {
                DicVar& child = node->getChildren().appendEmpty();
                child.setName(s);
                pending = &child;
            }
            break;
        }
        case ',':
            pending = nullptr;
            break;
        case 't':
        case 'f': {
            const int start = i - 1;
            while (i < length && isLetter(text[i]))
                ++i;
            Str word = part(text, start, i);
            if (word != "true" && word != "false") {
                Log::errorf("unexpected symbol in json\n");
                return false;
            }
            if (!pending)
                pending = &node->getChildren().appendEmpty();
            pending->setValueAndType(word, GameVar::TypeBool);
            break;
        }
        default:
            if (isDigit(c) || (c == '-' && i < length && isDigit(text[i]))) {
                const int start = i - 1;
                while (i < length && isDigit(text[i]))
                    ++i;
                bool point = false;
                if (i < length && text[i] == '.') {
                    point = true;
                    ++i;
                    while (i < length && isDigit(text[i]))
                        ++i;
                }
                Str number = part(text, start, i);
                if (pending) {
                    pending->setValueAndType(number, point ? GameVar::TypeFloat : GameVar::TypeInt);
                } else {
                    // A bare element: it keeps type undef and takes no further value.
                    node->getChildren().appendEmpty().setValue(number);
                }
            }
            // White space, ':', the letters of null and any other byte are skipped.
            break;
        }
    }
    return true;
}

// Text before the first bracket (a byte-order mark, say) is skipped, and a further top-level
// container after the first one reads more entries into the same root.
bool parseInto(DicVar& root, const char* text, int length) {
    int i = 0;
    while (i < length) {
        const char c = text[i++];
        if (c != '{' && c != '[')
            continue;
        root.setKind(c == '{' ? DicVar::KindObject : DicVar::KindArray);
        if (!readContainer(text, length, i, &root))
            return false;
    }
    return true;
}

} // namespace

DicDocument::DicDocument() = default;

DicDocument::~DicDocument() = default;

DicDocument& DicDocument::operator=(const DicDocument& other) {
    if (this != &other)
        root = other.root;
    return *this;
}

const DicVar* DicDocument::find(const char* name) const {
    const char* wanted = name ? name : "";
    for (const DicVar& child : root.getChildren()) {
        if (std::strcmp(orEmpty(child.getName()), wanted) == 0)
            return &child;
    }
    return nullptr;
}

DicVar* DicDocument::getVar(const char* name) {
    if (const DicVar* found = find(name))
        return const_cast<DicVar*>(found);
    DicVar entry;
    entry.setName(Str(name));
    root.append(entry);
    const int count = root.getChildCount();
    return count > 0 ? &root.getChildren().at(count - 1) : nullptr;
}

bool DicDocument::has(const char* name) const {
    return find(name) != nullptr;
}

bool DicDocument::getBool(const char* name, bool fallback) const {
    const DicVar* entry = find(name);
    return entry ? entry->getValue() == "true" : fallback;
}

int DicDocument::getInt(const char* name, int fallback) const {
    const DicVar* entry = find(name);
    return entry ? entry->getValue().toInt() : fallback;
}

Str DicDocument::getString(const char* name, const Str& fallback) const {
    const DicVar* entry = find(name);
    return entry ? entry->getValue() : fallback;
}

void DicDocument::setBool(const char* name, bool value) {
    DicVar* entry = root.get(name);
    entry->reset();
    entry->setValueAndType(Str(value ? "true" : "false"), GameVar::TypeStr);
}

void DicDocument::setInt(const char* name, int value) {
    DicVar* entry = root.get(name);
    entry->reset();
    entry->setValueAndType(Str::number(value), GameVar::TypeInt);
}

void DicDocument::setString(const char* name, const Str& value) {
    DicVar* entry = root.get(name);
    entry->reset();
    entry->setValueAndType(value, GameVar::TypeStr);
}

bool DicDocument::remove(const Str& name) {
    return root.remove(name);
}

void DicDocument::clear() {
    root.getChildren().clear();
}

bool DicDocument::load(const Str& p) {
    path = p;
    clear();
    if (codec)
        codec->decode(root); // forgets what an earlier load remembered
    if (!fileExists(p))
        return false;
    FileData* data = FileData::open(p);
    if (!data)
        return false;
    const bool ok = parse(data);
    delete data;
    if (codec)
        codec->decode(root);
    return ok;
}

bool DicDocument::parse(const FileData* data) {
    if (!data)
        return true;
    Str text;
    text.assign(*data);
    return parseText(text);
}

bool DicDocument::parseText(const Str& text) {
    return parseInto(root, orEmpty(text), text.length());
}

bool DicDocument::reload() {
    return load(Str(path));
}

bool DicDocument::save() {
    if (path.isEmpty()) {
        Log::errorf("No filename was previously loaded or saved");
        return false;
    }
    return write(path);
}

bool DicDocument::saveAs(const Str& p) {
    path = p;
    return write(Str(path));
}

bool DicDocument::write(const Str& p) {
    DicVar encoded;
    const DicVar* tree = &root;
    if (codec) {
        encoded = root;
        if (!codec->encode(encoded)) {
            Log::errorf("Unable to create file %s\n", orEmpty(p));
            return false;
        }
        tree = &encoded;
    }
    std::string out;
    switch (tree->getKind()) {
    case DicVar::KindValue:
    case DicVar::KindObject:
        out += '{';
        tree->writeChildren(out, 1);
        out += "}\n";
        break;
    case DicVar::KindArray:
        out += "[\n";
        tree->writeChildren(out, 1);
        out += "]\n";
        break;
    default:
        break;
    }
    if (AtomicFile::write(p, out.data(), out.size(), ownerOnly))
        return true;
    // The caller may report why: the log line must not change errno.
    const int code = errno;
    Log::errorf("Unable to create file %s\n", orEmpty(p));
    errno = code;
    return false;
}

DicVar& DicDocument::getRoot() {
    return root;
}

const DicVar& DicDocument::getRoot() const {
    return root;
}

const Str& DicDocument::getPath() const {
    return path;
}

void DicDocument::setOwnerOnly(bool on) {
    ownerOnly = on;
}

bool DicDocument::isOwnerOnly() const {
    return ownerOnly;
}

void DicDocument::setValueCodec(std::shared_ptr<DicValueCodec> valueCodec) {
    codec = std::move(valueCodec);
}

} // namespace Vantorel
