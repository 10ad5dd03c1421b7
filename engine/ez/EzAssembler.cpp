/*
 * Reads an assembly file into the VM's program. assemble() passes each line to assembleLine(),
 * which splits it into first word, operands and comment, then records a label, an external binding
 * or a new instruction. The program works with raw pointers while ownedCode keeps the instructions
 * alive, so the two have to be kept together. The first bad line stops the run through fail(), and
 * what was added before it stays in the program.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "EzVM.h"
#include "FileData.h"
#include "Log.h"
#include "NumberLocale.h"

// Ez assembly text to instruction objects, one line at a time; branch targets stay
// unresolved until they run.

namespace Vantorel {

namespace {

// A new instruction needs an entry here, a row in the table below and a case in assembleLine().
// Without the case a null instruction would be handed to addCode(). BIND is absent because it
// creates no instruction.
enum class Mnemonic {
    ADDI,
    ADDR,
    ADDS,
    SUBI,
    SUBR,
    MULI,
    MULR,
    DIVI,
    DIVR,
    NEGI,
    NEGR,
    PUSH,
    PUSHA,
    PUSHAA,
    PUSHD,
    PUSHDP,
    PUSHI,
    PUSHS,
    PUSHB,
    PUSHR,
    POP,
    POPA,
    POPD,
    POPDP,
    OUTS,
    OUTI,
    OUTR,
    OUTB,
    INP,
    FLOAT,
    FIX,
    CHA,
    ICLE,
    RCLE,
    ICLT,
    RCLT,
    ICGT,
    RCGT,
    ICGE,
    RCGE,
    ICEQ,
    RCEQ,
    ICNE,
    RCNE,
    CMPS,
    CMPB,
    BOZ,
    BNZ,
    BRA,
    JMP,
    RTS,
    BOUND
};

const std::unordered_map<std::string_view, Mnemonic>& mnemonics() {
    // Built once, on the first call. The keys are views of string literals, which live as long as
    // the process, and lookup is exact, including upper and lower case.
    static const std::unordered_map<std::string_view, Mnemonic> table = {
        {"ADDI", Mnemonic::ADDI},     {"ADDR", Mnemonic::ADDR},     {"ADDS", Mnemonic::ADDS},
        {"SUBI", Mnemonic::SUBI},     {"SUBR", Mnemonic::SUBR},     {"MULI", Mnemonic::MULI},
        {"MULR", Mnemonic::MULR},     {"DIVI", Mnemonic::DIVI},     {"DIVR", Mnemonic::DIVR},
        {"NEGI", Mnemonic::NEGI},     {"NEGR", Mnemonic::NEGR},     {"PUSH", Mnemonic::PUSH},
        {"PUSHA", Mnemonic::PUSHA},   {"PUSHAA", Mnemonic::PUSHAA}, {"PUSHD", Mnemonic::PUSHD},
        {"PUSHDP", Mnemonic::PUSHDP}, {"PUSHI", Mnemonic::PUSHI},   {"PUSHS", Mnemonic::PUSHS},
        {"PUSHB", Mnemonic::PUSHB},   {"PUSHR", Mnemonic::PUSHR},   {"POP", Mnemonic::POP},
        {"POPA", Mnemonic::POPA},     {"POPD", Mnemonic::POPD},     {"POPDP", Mnemonic::POPDP},
        {"OUTS", Mnemonic::OUTS},     {"OUTI", Mnemonic::OUTI},     {"OUTR", Mnemonic::OUTR},
        {"OUTB", Mnemonic::OUTB},     {"INP", Mnemonic::INP},       {"FLOAT", Mnemonic::FLOAT},
        {"FIX", Mnemonic::FIX},       {"CHA", Mnemonic::CHA},       {"ICLE", Mnemonic::ICLE},
        {"RCLE", Mnemonic::RCLE},     {"ICLT", Mnemonic::ICLT},     {"RCLT", Mnemonic::RCLT},
        {"ICGT", Mnemonic::ICGT},     {"RCGT", Mnemonic::RCGT},     {"ICGE", Mnemonic::ICGE},
        {"RCGE", Mnemonic::RCGE},     {"ICEQ", Mnemonic::ICEQ},     {"RCEQ", Mnemonic::RCEQ},
        {"ICNE", Mnemonic::ICNE},     {"RCNE", Mnemonic::RCNE},     {"CMPS", Mnemonic::CMPS},
        {"CMPB", Mnemonic::CMPB},     {"BOZ", Mnemonic::BOZ},       {"BNZ", Mnemonic::BNZ},
        {"BRA", Mnemonic::BRA},       {"JMP", Mnemonic::JMP},       {"RTS", Mnemonic::RTS},
        {"BOUND", Mnemonic::BOUND}};
    return table;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The view borrows the characters of s, so s must outlive it. A null c_str() is replaced by an
// empty literal, since a view should not be built on null.
std::string_view viewOf(const Str& s) {
    return std::string_view(s.c_str() ? s.c_str() : "", static_cast<size_t>(s.length()));
}

// The length is passed along because a view into the middle of a line has no terminating zero of
// its own.
Str strOf(std::string_view v) {
    Str s;
    s.assign(v.data(), static_cast<int>(v.size()));
    return s;
}

// One assembly line split into its first word, its operand text and its comment.
struct SplitLine {
    // All three parts are views into the line given to splitLine() and are valid only as long as
    // that text is. This one is empty for a blank line.
    std::string_view firstWord;
    std::string_view operands;
    // What follows the ';', without the ';' itself and with its blanks kept.
    std::string_view comment;
};

// The comment begins at the first ';' outside a closed double-quoted stretch, so a string
// constant may hold a ';'.
size_t commentStart(std::string_view text) {
    // For the text "a;b" ; note with its quotes, the opening quote at 0 is closed at 4, the scan
    // resumes at 5 and the result is 6; the ';' at 2 is skipped.
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';')
            return i;
        if (c == '"') {
            const size_t close = text.find('"', i + 1);
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
            // An unclosed quote protects nothing.
            const size_t semicolon = text.find(';', i + 1);
            return semicolon;
        }
        ++i;
    }
    return std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // Text made of blanks alone ends with begin equal to end and gives an empty view.
    return text.substr(begin, end - begin);
}

// The line PUSHI 5 ; x 12 gives the first word PUSHI, the operands 5 and a comment that begins
// with a blank and ends in 12. The comment is looked for only after the first word, so a ';'
// inside that word stays part of it.
SplitLine splitLine(std::string_view line) {
    SplitLine split;
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    const size_t begin = i;
    while (i < line.size() && !isBlank(line[i]))
        ++i;
    split.firstWord = line.substr(begin, i - begin);
    while (i < line.size() && isBlank(line[i]))
        ++i;
    std::string_view rest = line.substr(i);
    const size_t semicolon = commentStart(rest);
    if (semicolon != std::string_view::npos) {
        split.comment = rest.substr(semicolon + 1);
        rest = rest.substr(0, semicolon);
    }
    split.operands = trimmed(rest);
    return split;
}

// Str::scanf over the operand text; the number of values converted.
int scanOperands(std::string_view operands, const char* format, int* first, int* second = nullptr) {
    // scanf needs zero-terminated text, which a view does not promise. Callers compare the
    // returned count with the number of values they need: "A12(S3)" read with "A%d(S%d)" gives 2,
    // "A12" only 1.
    Str text = strOf(operands);
    return second ? text.scanf(format, first, second) : text.scanf(format, first);
}

// The shared limit for scope numbers and data registers: 0 and 9 pass, -1 and 10 do not.
bool inRange(int value) {
    return value >= 0 && value <= 9;
}

// The C atof rule, narrowed to float without overflow.
float atofValue(std::string_view operands) {
    const std::string text(operands);
    const double d = Vantorel::parseNumber(text.c_str());
    // NaN is settled first because it fails both comparisons below. Converting a double beyond the
    // largest finite float is undefined in C++, so 1e39 becomes infinity and -1e39 negative
    // infinity.
    if (std::isnan(d))
        return std::nanf("");
    if (d > 3.4028234663852886e38)
        return HUGE_VALF;
    if (d < -3.4028234663852886e38)
        return -HUGE_VALF;
    return static_cast<float>(d);
}

// PUSHS: the text without its first and last character, with backslash-n as a line feed.
Str stringConstant(std::string_view operands) {
    // Operands shorter than two characters give an empty string, as there is no pair of quotes to
    // remove.
    std::string_view inner =
        operands.size() >= 2 ? operands.substr(1, operands.size() - 2) : std::string_view();
    std::string text;
    text.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        // Only this one sequence is translated; another backslash pair, such as \t, keeps both
        // characters. The extra step over the index skips the n.
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += inner[i];
        }
    }
    return strOf(text);
}

// The source line of a comment: the atoi value after its last blank, saturated.
int32_t sourceLineOf(std::string_view comment) {
    const size_t blank = comment.find_last_of(" \t");
    // -1 means that there is no blank and so no line number to read.
    if (blank == std::string_view::npos)
        return -1;
    const std::string digits(comment.substr(blank + 1));
    const long long v = std::strtoll(digits.c_str(), nullptr, 10);
    // A number too large for int32 is held at the limit: 3000000000 gives 2147483647. A last word
    // that does not start with a number gives 0.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

} // namespace

// Stores and logs the message followed by the source name and line number. It returns false in all
// cases, so that callers can write "return fail(...)".
bool EzVM::fail(const char* message) {
    Str text(message);
    // Some messages already end in a line feed; the test avoids an empty line before the place.
    if (text.lastChar() != '\n')
        text += '\n';
    Str place;
    place.format("%s:%d", source.c_str() ? source.c_str() : "", assemblyLine);
    text += place;
    error = text;
    Log::error(error);
    return false;
}

// Adds at most one callback per line, the first in the list that matches. A match is either the
// callback's name against the first word or, for a jump instruction, its routine name against the
// operands. The instruction is not entered in ownedCode, so its owner must keep it alive while the
// program is in use.
void EzVM::insertCallback(const Str& firstWord, const Str& operands) {
    for (const EzCallback& callback : callbackList) {
        if (!callback.instruction)
            continue;
        bool matches = callback.name == firstWord;
        if (!matches && callback.instruction->opcodeKind() == 63) {
            const auto* call = dynamic_cast<const EzJMP*>(callback.instruction);
            matches = call && call->routineName == operands;
        }
        if (matches) {
            program.addCode(callback.instruction);
            return;
        }
    }
}

bool EzVM::assemble(const Str& path) {
    FileData file(path);
    if (!file.load()) {
        // No line has been read yet, so the file's own error is passed on without a line number.
        error = file.getError();
        return false;
    }
    // The source name and the line counter must be set before the loop because fail() prints them.
    // The counter goes up before each line is handled, so the first line is 1.
    source = path;
    assemblyLine = 0;
    Str line;
    while (file.readLine(line)) {
        ++assemblyLine;
        if (!assembleLine(line))
            return false;
    }
    return true;
}

// Returns true for lines that add nothing, such as blank lines and comments, and false only after
// an error has been recorded.
bool EzVM::assembleLine(const Str& lineText) {
    const SplitLine split = splitLine(viewOf(lineText));
    const std::string_view word = split.firstWord;
    // Besides skipping blank lines, this protects word.back() below, which needs at least one
    // character.
    if (word.empty())
        return true;
    // Must come before the label test: this word also ends in a colon and would be entered as a
    // label.
    if (word == "EXTERN:")
        return true;
    if (word.back() == ':') {
        Str name = strOf(word.substr(0, word.size() - 1));
        int number = 0;
        Str scanned(name);
        // "L12:" is entered as L12 with number 12, "main:" with number -1. The position is the
        // current code length, that is, the index of the next instruction to be added, so a
        // callback inserted by the next line comes after the label.
        program.addLabel(name, scanned.scanf("L%d", &number) == 1 ? number : -1, program.codeLength());
        return true;
    }

    // Runs before the line's own instruction is created, so the callback stands directly in front
    // of it.
    if (!callbackList.empty())
        insertCallback(strOf(word), strOf(split.operands));
    // A line such as "; text" has ";" as its first word, because splitLine() takes the first word
    // before it looks for a comment.
    if (word == ";")
        return true;

    std::unique_ptr<EzCODE> instruction;
    // BIND A4(S1) "name" adds an external with offset 4, scope 1 and the name without its quotes.
    // No instruction is created.
    if (word == "BIND") {
        const Str operands = strOf(split.operands);
        Str address;
        Str rest;
        operands.splitFirstWord(address, rest);
        int offset = 0;
        int scope = 0;
        if (scanOperands(viewOf(address), "A%d(S%d)", &offset, &scope) != 2 || !inRange(scope))
            return fail("Invalid address in assembler");
        // The scan accepts a minus sign, so A-4(S1) gets this far and is refused with a message of
        // its own.
        if (offset < 0) {
            Str message;
            message.format("error address for BIND : %s", address.c_str() ? address.c_str() : "");
            return fail(message.c_str());
        }
        const std::string_view quoted = viewOf(rest);
        externList.push_back(
            EzExtern{offset, scope,
                     strOf(quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string_view())});
    } else {
        const auto found = mnemonics().find(word);
        if (found == mnemonics().end()) {
            Str message;
            message.format("Unhandled instruction code in assembler %s\n", strOf(word).c_str());
            return fail(message.c_str());
        }
        const std::string_view text = split.operands;
        int a = 0;
        int b = 0;
        // Instructions that share an operand form share a case: the operand is read and checked
        // once, then the class is chosen by the mnemonic.
        switch (found->second) {
        case Mnemonic::PUSH:
        case Mnemonic::POP:
            // An unparsable PUSH is rejected like POP's: scope -1 would read outside the bases.
            if (scanOperands(text, "S%d", &a) != 1 || !inRange(a))
                return fail("Invalid scope address in assembler");
            if (found->second == Mnemonic::PUSH)
                instruction = std::make_unique<EzPUSH>(a);
            else
                instruction = std::make_unique<EzPOP>(a);
            break;
        case Mnemonic::PUSHA:
            if (scanOperands(text, "A%d(S%d)", &a, &b) != 2 || !inRange(b))
                return fail("error for PUSHA invalid arguments");
            instruction = std::make_unique<EzPUSHA>(a, b);
            break;
        case Mnemonic::PUSHAA:
        case Mnemonic::POPA:
        case Mnemonic::INP:
            if (scanOperands(text, "A%d(S%d)", &a, &b) != 2 || !inRange(b))
                return fail("Invalid address in assembler");
            if (found->second == Mnemonic::PUSHAA)
                instruction = std::make_unique<EzPUSHAA>(a, b);
            else if (found->second == Mnemonic::POPA)
                instruction = std::make_unique<EzPOPA>(a, b);
            else
                instruction = std::make_unique<EzINP>(a, b);
            break;
        case Mnemonic::PUSHD:
        case Mnemonic::PUSHDP:
        case Mnemonic::POPD:
        case Mnemonic::POPDP:
            if (scanOperands(text, "D%d", &a) != 1 || !inRange(a))
                return fail("Invalid data register address in assembler");
            if (found->second == Mnemonic::PUSHD)
                instruction = std::make_unique<EzPUSHD>(a);
            else if (found->second == Mnemonic::PUSHDP)
                instruction = std::make_unique<EzPUSHDP>(a);
            else if (found->second == Mnemonic::POPD)
                instruction = std::make_unique<EzPOPD>(a);
            else
                instruction = std::make_unique<EzPOPDP>(a);
            break;
        case Mnemonic::BOUND:
            if (scanOperands(text, "%d %d", &a, &b) != 2)
                return fail("Invalid bounds in assembler");
            instruction = std::make_unique<EzBOUND>(a, b);
            break;
        case Mnemonic::PUSHI:
            if (scanOperands(text, "%d", &a) != 1)
                return fail("error for PUSHI invalid argument");
            instruction = std::make_unique<EzPUSHI>(a);
            break;
        case Mnemonic::PUSHB:
            if (scanOperands(text, "%d", &a) != 1)
                return fail("error for PUSHB invalid argument");
            // Any number other than 0 counts as true.
            instruction = std::make_unique<EzPUSHB>(a != 0);
            break;
        case Mnemonic::PUSHR:
            // There is no conversion count to test here, so text that is not a number does not
            // stop the assembly.
            instruction = std::make_unique<EzPUSHR>(atofValue(text));
            break;
        case Mnemonic::PUSHS:
            instruction = std::make_unique<EzPUSHS>(stringConstant(text));
            break;
        case Mnemonic::BOZ:
            // Branches and jumps keep the target's name, which is why a label may stand later in
            // the file than the branch to it.
            instruction = std::make_unique<EzBOZ>(strOf(text));
            break;
        case Mnemonic::BNZ:
            instruction = std::make_unique<EzBNZ>(strOf(text));
            break;
        case Mnemonic::BRA:
            instruction = std::make_unique<EzBRA>(strOf(text));
            break;
        case Mnemonic::JMP:
            instruction = std::make_unique<EzJMP>(strOf(text));
            break;
        case Mnemonic::ADDI:
            // From here on the instructions take no operands, and operand text on such a line is
            // ignored.
            instruction = std::make_unique<EzADDI>();
            break;
        case Mnemonic::ADDR:
            instruction = std::make_unique<EzADDR>();
            break;
        case Mnemonic::ADDS:
            instruction = std::make_unique<EzADDS>();
            break;
        case Mnemonic::SUBI:
            instruction = std::make_unique<EzSUBI>();
            break;
        case Mnemonic::SUBR:
            instruction = std::make_unique<EzSUBR>();
            break;
        case Mnemonic::MULI:
            instruction = std::make_unique<EzMULI>();
            break;
        case Mnemonic::MULR:
            instruction = std::make_unique<EzMULR>();
            break;
        case Mnemonic::DIVI:
            instruction = std::make_unique<EzDIVI>();
            break;
        case Mnemonic::DIVR:
            instruction = std::make_unique<EzDIVR>();
            break;
        case Mnemonic::NEGI:
            instruction = std::make_unique<EzNEGI>();
            break;
        case Mnemonic::NEGR:
            instruction = std::make_unique<EzNEGR>();
            break;
        case Mnemonic::OUTS:
            instruction = std::make_unique<EzOUTS>();
            break;
        case Mnemonic::OUTI:
            instruction = std::make_unique<EzOUTI>();
            break;
        case Mnemonic::OUTR:
            instruction = std::make_unique<EzOUTR>();
            break;
        case Mnemonic::OUTB:
            instruction = std::make_unique<EzOUTB>();
            break;
        case Mnemonic::FLOAT:
            instruction = std::make_unique<EzFLOAT>();
            break;
        case Mnemonic::FIX:
            instruction = std::make_unique<EzFIX>();
            break;
        case Mnemonic::CHA:
            instruction = std::make_unique<EzCHA>();
            break;
        case Mnemonic::ICLE:
            instruction = std::make_unique<EzICLE>();
            break;
        case Mnemonic::RCLE:
            instruction = std::make_unique<EzRCLE>();
            break;
        case Mnemonic::ICLT:
            instruction = std::make_unique<EzICLT>();
            break;
        case Mnemonic::RCLT:
            instruction = std::make_unique<EzRCLT>();
            break;
        case Mnemonic::ICGT:
            instruction = std::make_unique<EzICGT>();
            break;
        case Mnemonic::RCGT:
            instruction = std::make_unique<EzRCGT>();
            break;
        case Mnemonic::ICGE:
            instruction = std::make_unique<EzICGE>();
            break;
        case Mnemonic::RCGE:
            instruction = std::make_unique<EzRCGE>();
            break;
        case Mnemonic::ICEQ:
            instruction = std::make_unique<EzICEQ>();
            break;
        case Mnemonic::RCEQ:
            instruction = std::make_unique<EzRCEQ>();
            break;
        case Mnemonic::ICNE:
            instruction = std::make_unique<EzICNE>();
            break;
        case Mnemonic::RCNE:
            instruction = std::make_unique<EzRCNE>();
            break;
        case Mnemonic::CMPS:
            instruction = std::make_unique<EzCMPS>();
            break;
        case Mnemonic::CMPB:
            instruction = std::make_unique<EzCMPB>();
            break;
        case Mnemonic::RTS:
            instruction = std::make_unique<EzRTS>();
            break;
        }
        // The raw pointer has to be taken before the move on the next line, which leaves the local
        // pointer null.
        program.addCode(instruction.get());
        ownedCode.push_back(std::move(instruction));
    }

    // A BIND line adds no instruction, so the program may still be empty here, and back() on an
    // empty list would be undefined.
    if (!split.comment.empty() && program.codeLength() > 0) {
        EzCODE* last = program.code().back();
        last->instructionText = strOf(split.comment);
        // Without a blank in the comment there is no line number to read, and the instruction
        // keeps the source line it was created with.
        if (split.comment.find_first_of(" \t") != std::string_view::npos)
            last->sourceLine = sourceLineOf(split.comment);
    }
    return true;
}

} // namespace Vantorel
