#pragma once

#include <string>

#include "GameVar.h"
#include "List.h"
#include "Str.h"

namespace Vantorel {

// One node of a settings document: a GameVar (name, value text, type code) with ordered
// children. Children are owned by the list and each is allocated on its own, so pointers to
// nodes stay valid while others are appended; removing, clearing or reloading frees them.
// Not locked, and lookups are not read-only (the child list rebuilds its index lazily):
// one thread at a time per tree.
class DicVar : public GameVar {
public:
    enum Kind : int { KindValue = 0, KindArray = 1, KindObject = 2 };

    DicVar();
    DicVar(const DicVar& other);
    DicVar(DicVar&& other) noexcept;
    DicVar& operator=(const DicVar& other);
    DicVar& operator=(DicVar&& other) noexcept;
    ~DicVar() override;

    // Finds the first child of that name or appends one; appending makes this node an object.
    DicVar* get(const char* name);
    bool has(const char* name) const;
    // Appends empty children until index exists; the kind is left to the caller.
    DicVar* getElement(const int& index);
    void setString(const char* text);

    // Deep copy as the last child. Outside arrays a name that exists already is refused.
    void append(const DicVar& node);
    // No duplicate check: a second child of the same name is added.
    void addString(const Str& name, const Str& value);
    bool remove(const Str& name);
    bool removeAt(int index);

    void setKind(int kind);
    int getKind() const;
    void copyFrom(const DicVar& other);

    List<DicVar>& getChildren();
    const List<DicVar>& getChildren() const;
    int getChildCount() const;

    // The one-level writer of the credentials file.
    bool saveFlat(const Str& path) const;
    bool saveSymbols(const Str& path) const;
    // Compact form of the children, appended to text.
    void appendJsonText(Str& text) const;
    // The children at depth tab characters of indent, as the document writer lays them out.
    void writeChildren(std::string& out, int depth) const;

    // Names and quoted values go through these. The dialect's reader lets a backslash protect
    // the next double quote and decodes nothing else, so a '"' without a backslash before it,
    // or a trailing backslash, could not be stored. Those are written as the JSON escapes
    // \u0022 and \u005c (and so is a backslash that would otherwise start one of these two
    // sequences), which the reader decodes. Every other text that could be stored before is
    // written as it was, raw backslashes of Windows paths included; only an old text holding
    // one of the two six-character sequences literally would now read back decoded.
    static void appendEscaped(std::string& out, const Str& text);
    static Str unescape(const char* text, int length);

private:
    DicVar* find(const char* name) const;

    List<DicVar> children;
    int kind = KindValue;
};

} // namespace Vantorel
