#pragma once

#include <cstdio>
#include <string>

#include "GameVar.h"
#include "List.h"
#include "Str.h"

namespace Vantorel {

class FileData;

// An ordered list of named, typed variables (names need not be unique) with the reader and
// writers of the engine's property-script text: one variable per line, as a type keyword,
// name and value, or as name and value alone, with "#" and "//" comments. Also used as a
// plain record (database rows, candidate lists).
class GameScript {
public:
    GameScript();
    GameScript(const Str& name, const Str& path, bool typesEnabled, bool reportMissing, bool quotedNames);
    GameScript(const GameScript& other);
    GameScript& operator=(const GameScript& other);
    ~GameScript();

    void setName(const Str& name);
    const Str& getName() const;
    const Str& getPath() const;
    const Str& getErrorText() const;
    // The character stripped from the start of values when reading (git's "="); 0 for none.
    void setValuePrefixChar(char prefix);
    void setSlashComments(bool on);
    // With the header off, save writes the value texts alone, one per line.
    void setHeaderOff(bool off);
    const Str& getSavedText() const;

    int getVarCount() const;
    // The index must lie within the list.
    GameVar* getVar(int index);
    GameVar* findVar(const Str& name);
    bool has(const Str& name);
    Str getString(const Str& name);
    int getInt(const Str& name);

    // Appended at the end without looking for an existing name. Each text passes through the
    // GameVar line constructor, so an unprotected '#' starts a comment.
    void addVar(int type, const Str& name, const Str& text, bool allowComment);
    void addString(const Str& name, const Str& text);
    void addString(const Str& name, const char* text);
    void addInt(const Str& name, int value);
    void addFloat(const Str& name, float value);
    void addVec2(const Str& name, float x, float y);
    void addVec3(const Str& name, float x, float y, float z);
    void addBool(const Str& name, bool value);
    void append(const GameVar& var);

    bool load();
    bool read(FileData& data);
    // The caller owns and closes the stream.
    void write(FILE* stream);
    bool save();
    bool writeJson(const Str& path);

private:
    std::string scriptText();

    Str name;
    Str path;
    Str errorText;
    List<GameVar> variables;
    bool typesEnabled = true;
    bool quotedNames = false;
    bool slashComments = true;
    bool reportMissing = true;
    bool headerOff = false;
    char valuePrefix = 0;
    Str savedText;
};

} // namespace Vantorel
