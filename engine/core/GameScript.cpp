/*
 * Keeps an ordered list of variables and moves it between memory and line-based script text.
 * Reading takes a line at a time, strips comments, splits it into type, name and value according
 * to the script's flags and appends a GameVar; the add methods feed the same list from code.
 * Lookups walk that list from the front, and the writers walk it to build the whole text before
 * handing it on. The flags for types, quoted names, slash comments and value prefix must be set
 * before reading, as they decide how a line is split.
 */
#include "GameScript.h"

#include <cstring>

#include "AtomicFile.h"
#include "File.h"
#include "FileData.h"
#include "Log.h"
#include "TimeUnit.h"

namespace Vantorel {

namespace {

bool startsWith(const Str& text, const char* prefix) {
    // A text shorter than the prefix differs at its terminator, so it never matches.
    return std::strncmp(orEmpty(text), prefix, std::strlen(prefix)) == 0;
}

void appendText(std::string& out, const Str& text) {
    out.append(orEmpty(text), size_t(text.length()));
}

} // namespace

GameScript::GameScript() = default;

// Slash comments stay on and the header is written unless the setters change that later.
GameScript::GameScript(const Str& n, const Str& p, bool types, bool report, bool quoted)
    : name(n), path(p), typesEnabled(types), quotedNames(quoted), reportMissing(report) {}

GameScript::GameScript(const GameScript& other) = default;

GameScript& GameScript::operator=(const GameScript& other) = default;

GameScript::~GameScript() = default;

void GameScript::setName(const Str& n) {
    name = n;
}

const Str& GameScript::getName() const {
    return name;
}

const Str& GameScript::getPath() const {
    return path;
}

const Str& GameScript::getErrorText() const {
    return errorText;
}

void GameScript::setValuePrefixChar(char prefix) {
    valuePrefix = prefix;
}

void GameScript::setSlashComments(bool on) {
    slashComments = on;
}

void GameScript::setHeaderOff(bool off) {
    headerOff = off;
}

const Str& GameScript::getSavedText() const {
    return savedText;
}

int GameScript::getVarCount() const {
    return variables.getCount();
}

GameVar* GameScript::getVar(int index) {
    return &variables.get(index);
}

// With duplicate names the first one added wins. The pointer leads into the script's own list, so
// changes made through it show up in the next save, and it must not be used after read has emptied
// the list.
GameVar* GameScript::findVar(const Str& wanted) {
    for (GameVar& var : variables) {
        if (var.getName() == wanted)
            return &var;
    }
    return nullptr;
}

bool GameScript::has(const Str& wanted) {
    return findVar(wanted) != nullptr;
}

// Returns the value text whatever the variable's type. A missing name gives an empty text, logged
// only when reportMissing is set; getInt logs it regardless.
Str GameScript::getString(const Str& wanted) {
    if (GameVar* var = findVar(wanted))
        return var->getValue();
    if (reportMissing)
        Log::errorf("GameScript variable %s not found in %s\n", orEmpty(wanted), orEmpty(path));
    return Str("");
}

int GameScript::getInt(const Str& wanted) {
    GameVar* var = findVar(wanted);
    if (!var) {
        Log::errorf("GameScript variable %s not found in %s\n", orEmpty(wanted), orEmpty(path));
        return 0;
    }
    // Variables read with types disabled are all TypeStr, so this lookup gives 0 for them even
    // when the text is a number.
    if (var->getType() != GameVar::TypeInt) {
        Log::errorf("GameScript %s is not an integer cant get value in %s\n", orEmpty(wanted), orEmpty(path));
        return 0;
    }
    return var->getValue().toInt();
}

void GameScript::addVar(int type, const Str& varName, const Str& text, bool allowComment) {
    variables.append(GameVar(type, varName, text, allowComment));
}

void GameScript::addString(const Str& varName, const Str& text) {
    addVar(GameVar::TypeStr, varName, text, true);
}

void GameScript::addString(const Str& varName, const char* text) {
    addVar(GameVar::TypeStr, varName, Str(text), true);
}

void GameScript::addInt(const Str& varName, int value) {
    addVar(GameVar::TypeInt, varName, Str::number(value), true);
}

void GameScript::addFloat(const Str& varName, float value) {
    Str text;
    // The value is held as text from here on, so anything past three decimals is gone: 0.0004
    // becomes "0.000". The vector methods keep six.
    text.format("%.3f", double(value));
    addVar(GameVar::TypeFloat, varName, text, true);
}

void GameScript::addVec2(const Str& varName, float x, float y) {
    Str text;
    text.format("%.6f %.6f", double(x), double(y));
    addVar(GameVar::TypeVec2, varName, text, true);
}

void GameScript::addVec3(const Str& varName, float x, float y, float z) {
    Str text;
    text.format("%.6f %.6f %.6f", double(x), double(y), double(z));
    addVar(GameVar::TypeVec3, varName, text, true);
}

void GameScript::addBool(const Str& varName, bool value) {
    // GameVar::toBool compares a TypeBool value with exactly "true", so the spelling matters.
    addVar(GameVar::TypeBool, varName, Str(value ? "true" : "false"), true);
}

// Unlike the add methods this skips the line constructor, so a '#' in the value is not split off
// as a comment.
void GameScript::append(const GameVar& var) {
    variables.append(var);
}

bool GameScript::load() {
    FileData data(path);
    // A file that cannot be loaded leaves the present variables as they were, since only read
    // clears them.
    if (!data.load()) {
        errorText = data.getError();
        return false;
    }
    return read(data);
}

// Replaces the list. A bad line is logged and skipped and the rest are still read, so false can
// come with a partly filled list; errorText then names the last bad line.
bool GameScript::read(FileData& data) {
    variables.clear();
    int errors = 0;
    Str line;
    while (data.readLine(line)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (slashComments && startsWith(line, "//"))
            continue;
        if (startsWith(line, "#"))
            continue;

        Str pendingComment;
        if (slashComments) {
            const char* text = line.c_str();
            // "int lives 3 // per game" is cut at the slashes: the line goes on as "int lives 3"
            // and "// per game" waits until the variable exists.
            if (const char* slashes = std::strstr(text, "//")) {
                const int at = int(slashes - text);
                pendingComment = line.substr(at);
                line = line.substr(0, at).trimmed();
                if (line.isEmpty())
                    continue;
            }
        }

        const char* error = nullptr;
        int type = GameVar::TypeStr;
        Str varName;
        Str value;
        if (typesEnabled) {
            Str keyword;
            Str rest;
            if (!line.splitFirstWord(keyword, rest)) {
                error = "Error parsing script type in file '%s' skipping line %d...\n";
            } else {
                type = GameVar::typeFromName(keyword);
                if (!rest.splitFirstQuoted(varName, value))
                    error = "Error parsing script var in file '%s' skipping line %d...\n";
                else if (varName == "=")
                    varName = keyword; // name = value
            }
        } else if (quotedNames) {
            line.splitFirstQuoted(varName, value);
        } else {
            line.splitFirstWord(varName, value);
        }

        if (error) {
            // Both messages take the path and then the line number; a new one must keep that
            // order.
            errorText.format(error, orEmpty(path), data.getLineNumber());
            Log::error(errorText);
            ++errors;
            continue;
        }

        // With '=' as the prefix, "= main" becomes "main". Only one prefix character is removed,
        // and the length is checked before the first character is read.
        if (valuePrefix && value.length() > 0 && value.c_str()[0] == valuePrefix)
            value = value.substr(1).trimmed();

        GameVar var(type, varName, value, true);
        // Set after construction, so a slash comment replaces a '#' comment that the constructor
        // found on the same line.
        if (!pendingComment.isEmpty())
            var.setComment(pendingComment);
        variables.append(var);
    }
    if (errors > 0) {
        Log::warningf("found %d errors in property script file '%s'\nsee error log for  details\n", errors,
                      orEmpty(path));
        return false;
    }
    return true;
}

// Builds the text in the form read expects, with header and footer as "//" lines that it skips
// while slash comments are on. Variable comments are not written, and the header changes with the
// year.
std::string GameScript::scriptText() {
    std::string out;
    Str line;
    line.format("// Vantorel (c) %d Property Script File\n", currentYear());
    appendText(out, line);
    line.format("// game variable count %d\n\n", variables.getCount());
    appendText(out, line);
    std::printf(typesEnabled ? ">>>> types are enabled\n" : ">>>>> types are disabled\n");
    for (const GameVar& var : variables) {
        if (typesEnabled) {
            appendText(out, var.getTypeName());
            out += ' ';
            // Without quotes the reader would end the name at the first space and take the
            // remainder as the value.
            if (var.getName().containsChar(' ')) {
                out += '"';
                appendText(out, var.getName());
                out += '"';
            } else {
                appendText(out, var.getName());
            }
        } else {
            appendText(out, var.getName());
        }
        out += ' ';
        appendText(out, var.getValue());
        out += '\n';
    }
    out += "// end\n";
    return out;
}

void GameScript::write(FILE* stream) {
    const std::string text = scriptText();
    if (stream) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
}

bool GameScript::save() {
    // Cleared first, so that a save refused for lack of a path does not leave the text of an
    // earlier one.
    savedText.clear();
    if (path.isEmpty())
        return false;
    std::string text;
    if (headerOff) {
        for (const GameVar& var : variables) {
            appendText(text, var.getValue());
            text += '\n';
        }
    } else {
        text = scriptText();
    }
    const bool written = AtomicFile::write(path, text.data(), text.size());
    // Kept even when the write failed, so this is the text last attempted, not proof of what is on
    // disk.
    savedText.assign(text.data(), int(text.size()));
    if (!written) {
        Log::errorf("Unable to write file %s\n", orEmpty(path));
        return false;
    }
    return true;
}

bool GameScript::writeJson(const Str& target) {
    std::string out = "{\n";
    int left = variables.getCount();
    for (const GameVar& var : variables) {
        out += "\t\"";
        appendText(out, var.getName().trimmed());
        out += "\": \"";
        appendText(out, var.getValue());
        // The countdown leaves the comma off the last entry: with two variables, left drops to 1
        // and a comma follows, then to 0 and none does.
        out += --left > 0 ? "\",\n" : "\"\n";
    }
    out += "}\n";
    Str text;
    text.assign(out.data(), int(out.size()));
    return File::writeText(target, text);
}

} // namespace Vantorel
