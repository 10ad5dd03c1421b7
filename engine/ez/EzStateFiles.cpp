/*
 * Renders a machine's code, labels and variable trees as JSON-style text and writes such text to
 * files. One routine, writeState, builds the document for both EzVM::saveState and
 * EzVM::writeStateText; a layout flag picks the indented or the compact tree writer. Each document
 * is built completely in memory and then written in one go. Names and values pass through the same
 * escaping function, so quotes or control characters in them cannot break the surrounding text.
 */
#include "EzStateFiles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "EzVM.h"
#include "File.h"
#include "GameVar.h"
#include "Log.h"

namespace Vantorel {

namespace {

void appendQuotedText(std::string& out, const Str& text) {
    out += '"';
    appendEzJsonEscaped(out, text);
    out += '"';
}

// A text the JSON reader takes as a bare token: a number, true or false.
bool isBareToken(const Str& value) {
    const char* text = orEmpty(value);
    if (!std::strcmp(text, "true") || !std::strcmp(text, "false"))
        return true;
    const char* at = text;
    // "-12.5" and "40" are accepted. "5.", ".5", "+3" and "1e5" are not and so end up in quotes,
    // as does an empty text.
    if (*at == '-')
        ++at;
    if (*at < '0' || *at > '9')
        return false;
    while (*at >= '0' && *at <= '9')
        ++at;
    if (*at == '.') {
        ++at;
        if (*at < '0' || *at > '9')
            return false;
        while (*at >= '0' && *at <= '9')
            ++at;
    }
    // Anything left over after the number, as in "12px", makes it a string.
    return *at == '\0';
}

// A string value in quotes, any other one bare (quoted when it is no bare token, an empty
// value for one, so that the file still parses).
void appendNodeValue(std::string& out, const DicVar& node) {
    if (node.getType() == GameVar::TypeStr || !isBareToken(node.getValue()))
        appendQuotedText(out, node.getValue());
    else
        out += orEmpty(node.getValue());
}

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so it is cut to the 255
    // characters that fit. Callers use this only for numbers and short separators; names and
    // values of free length go through appendQuotedText.
    if (n > 0)
        out.append(buffer, size_t(n < int(sizeof buffer) ? n : int(sizeof buffer) - 1));
}

// Position of each code index in the opcode listing: session instructions are left out and
// get the number of regular instructions before them, negated; the code length maps to the
// number of regular instructions.
std::vector<int32_t> listingIndexes(const std::vector<EzCODE*>& code) {
    // For the code regular, hook, regular, hook the result is 0, -1, 1, -2, followed by 2 for the
    // end. The extra element lets a label that stands behind the last instruction be translated
    // too.
    std::vector<int32_t> indexes(code.size() + 1);
    int32_t regular = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i]->isSessionOpcode()) {
            indexes[i] = -regular;
        } else {
            indexes[i] = regular;
            ++regular;
        }
    }
    indexes[code.size()] = regular;
    return indexes;
}

int32_t listingIndexOf(const std::vector<int32_t>& indexes, int32_t codeIndex) {
    // An index outside the code is returned unchanged, so a negative label position reaches the
    // file as it is.
    if (codeIndex < 0 || static_cast<size_t>(codeIndex) >= indexes.size())
        return codeIndex;
    return indexes[static_cast<size_t>(codeIndex)];
}

bool writeAndClose(FILE* file, const std::string& text) {
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts as well, because buffered data may reach the disk, and fail, only at that
    // point.
    return std::fclose(file) == 0 && written;
}

enum class Layout { File, Text };

// The sections for header, state variables and symbols are left out when their pointer is null.
// Each of them can end with a comma regardless, because the labels section always follows.
void writeState(std::string& out, const EzVM& vm, const DicVar* symbolTree, const DicVar* header,
                const DicVar* stateVars, Layout layout) {
    const bool text = layout == Layout::Text;
    const auto children = [&](const DicVar& node) {
        if (text)
            appendEzTreeChildren(out, node);
        else
            writeEzTreeChildren(out, node, 1);
    };
    out += "{\n";
    if (header) {
        for (const DicVar& member : header->getChildren()) {
            if (text)
                out += '\t';
            appendQuotedText(out, member.getName());
            out += ':';
            if (member.getKind() == DicVar::KindValue) {
                // Header values are quoted whatever their type, unlike values inside the trees,
                // where numbers may stand bare.
                appendQuotedText(out, member.getValue());
                out += ",\n";
            } else {
                out += '{';
                children(member);
                out += "},\n";
            }
        }
    }
    if (stateVars) {
        out += text ? "\t\"statevars\":[\n" : "\"statevars\":[\n";
        int left = stateVars->getChildCount();
        for (const DicVar& element : stateVars->getChildren()) {
            out += text ? "\t\t{" : "\t{";
            appendQuotedText(out, element.getName());
            out += ':';
            appendQuotedText(out, element.getValue());
            out += '}';
            if (--left > 0)
                out += ',';
            out += '\n';
        }
        out += text ? "\t],\n" : "],\n";
    }
    if (symbolTree) {
        out += "\"symbols\":{\n";
        int left = symbolTree->getChildCount();
        for (const DicVar& symbol : symbolTree->getChildren()) {
            out += '\t';
            appendQuotedText(out, symbol.getName());
            out += ":{";
            children(symbol);
            out += "\t}";
            if (--left > 0)
                out += ',';
            out += '\n';
        }
        out += "},\n";
    }
    // Externs and callbacks go to the log only; they are not part of the document.
    for (size_t i = 0; i < vm.externs().size(); ++i) {
        const EzExtern& binding = vm.externs()[i];
        Log::infof("Extern [%d] : name %s address %d scope %d\n", int(i), orEmpty(binding.name), binding.offset,
                   binding.scope);
    }
    for (size_t i = 0; i < vm.callbacks().size(); ++i)
        Log::infof("Callback [%d] : name '%s'\n", int(i), orEmpty(vm.callbacks()[i].name));

    const std::vector<EzCODE*>& code = vm.code();
    const std::vector<int32_t> indexes = listingIndexes(code);
    out += "\"labels\":[\n";
    const std::vector<EzLabel>& labels = vm.labels();
    for (size_t i = 0; i < labels.size(); ++i) {
        // Labels are given as positions in the opcode list below, which lacks the session's hooks.
        // A label that falls on a hook gets the negated number of regular instructions before it.
        const int32_t listed = listingIndexOf(indexes, labels[i].codeIndex);
        out += "[";
        appendQuotedText(out, labels[i].name);
        appendFormat(out, ", \"%d\", \"%d\"]%s", labels[i].number, listed, i + 1 < labels.size() ? ",\n" : "\n");
        Log::infof("Label [%d] : name %s number %d ic %d\n", int(i), orEmpty(labels[i].name), labels[i].number,
                   listed);
    }
    out += "],\n";
    out += "\"opformat\":[\"IC\", \"opcode\", \"opname\",\"args...\"],\n";
    out += "\"opcode\":[\n";
    // The comma is written in front of each entry but the first: hooks are skipped, so the loop
    // cannot tell from the index whether another entry will follow.
    bool first = true;
    for (size_t i = 0; i < code.size(); ++i) {
        const EzCODE* instruction = code[i];
        if (instruction->isSessionOpcode())
            continue;
        if (!first)
            out += ",\n";
        first = false;
        const int opcode = instruction->opcodeKind();
        const Str arguments = instruction->argumentsText();
        appendFormat(out, "[\"%d\", ", opcode);
        appendQuotedText(out, Str(ezOpcodeName(opcode)));
        if (arguments.isEmpty()) {
            Log::infof("IC[%d] %d->%s\n", int(i), opcode, ezOpcodeName(opcode));
        } else {
            out += ", ";
            appendQuotedText(out, arguments);
            Log::infof("IC[%d] %d->%s %s\n", listingIndexOf(indexes, int32_t(i)), opcode, ezOpcodeName(opcode),
                       orEmpty(arguments));
        }
        out += ']';
    }
    if (!first)
        out += '\n';
    out += "]\n}\n";
}

} // namespace

void appendEzJsonEscaped(std::string& out, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Bytes are treated as unsigned so that those from 0x80 up, as in UTF-8 text, are copied
        // as they are and not mistaken for control characters below 0x20.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20)
                appendFormat(out, "\\u%04x", unsigned(c));
            else
                out += char(c);
        }
    }
}

void appendEzJsonEscaped(std::string& out, const Str& text) {
    appendEzJsonEscaped(out, orEmpty(text), size_t(text.length()));
}

bool writeEzStateFile(const Str& path, const std::string& text) {
    // A file that could not be created arrives as a null pointer, for which writeAndClose returns
    // false.
    return writeAndClose(File::create(path), text);
}

void writeEzTreeChildren(std::string& out, const DicVar& node, int depth) {
    // A negative depth counts as zero, because converting it to size_t would ask for an enormous
    // string.
    const std::string indent(size_t(depth > 0 ? depth : 0), '\t');
    int left = node.getChildCount();
    for (const DicVar& child : node.getChildren()) {
        // The countdown includes the current child, so it reaches zero exactly at the last one,
        // which gets no comma.
        const char* separator = --left > 0 ? ",\n" : "\n";
        out += indent;
        switch (child.getKind()) {
        case DicVar::KindValue:
            appendQuotedText(out, child.getName());
            out += ": ";
            appendNodeValue(out, child);
            out += separator;
            break;
        case DicVar::KindArray:
            appendQuotedText(out, child.getName());
            out += ": [\n";
            writeEzTreeChildren(out, child, depth + 1);
            out += indent;
            out += ']';
            out += separator;
            out += '\n';
            break;
        default:
            // Array entries may have no name, such as the parameter objects a session collects;
            // they are written as a bare object without a key.
            if (!child.getName().isEmpty()) {
                appendQuotedText(out, child.getName());
                out += ": ";
            }
            out += "{\n";
            writeEzTreeChildren(out, child, depth + 1);
            out += indent;
            out += '}';
            out += separator;
            out += '\n';
            break;
        }
    }
}

// The compact counterpart of writeEzTreeChildren, with fixed tabs in place of a depth. Object
// children are written without their names, which suits the entries of an array.
void appendEzTreeChildren(std::string& out, const DicVar& node) {
    int left = node.getChildCount();
    for (const DicVar& child : node.getChildren()) {
        const bool last = --left == 0;
        switch (child.getKind()) {
        case DicVar::KindValue:
            appendQuotedText(out, child.getName());
            out += ':';
            appendNodeValue(out, child);
            if (!last)
                out += ',';
            break;
        case DicVar::KindArray:
            appendQuotedText(out, child.getName());
            out += ":[\n";
            appendEzTreeChildren(out, child);
            out += "\t\t]";
            out += last ? "\n" : ",\n";
            break;
        default:
            out += "\t\t\t{";
            appendEzTreeChildren(out, child);
            out += last ? "}\n" : "},\n";
            break;
        }
    }
}

// The symbols go under a single "symbols" key, with their members indented by one tab. A failure
// to create or write the file is logged here, so the caller need not report it again.
bool saveEzSymbolsFile(const Str& path, const DicVar& symbols) {
    std::string out = "{\n\"symbols\":{\n";
    int left = symbols.getChildCount();
    for (const DicVar& symbol : symbols.getChildren()) {
        out += '\t';
        appendQuotedText(out, symbol.getName());
        out += ":{";
        writeEzTreeChildren(out, symbol, 1);
        out += "\t}";
        if (--left > 0)
            out += ',';
        out += '\n';
    }
    out += "}\n}\n";
    if (writeEzStateFile(path, out))
        return true;
    Log::errorf("Unable to write the symbols file %s\n", orEmpty(path));
    return false;
}

bool EzVM::saveState(const Str& path, const DicVar* symbolTree, const DicVar* header, const DicVar* stateVars) const {
    // The file is created before the text is built, so an unusable path returns without the work
    // of rendering or its log output.
    FILE* file = File::create(path);
    if (!file)
        return false;
    std::string out;
    writeState(out, *this, symbolTree, header, stateVars, Layout::File);
    return writeAndClose(file, out);
}

void EzVM::writeStateText(Str& text, const DicVar* symbolTree, const DicVar* header, const DicVar* stateVars) const {
    std::string out;
    writeState(out, *this, symbolTree, header, stateVars, Layout::Text);
    Str piece;
    piece.assign(out.data(), int(out.size()));
    // The document is appended to whatever the caller's text already holds, so a caller that wants
    // only this document must clear it first, as EzSession does.
    text += piece;
}

} // namespace Vantorel
