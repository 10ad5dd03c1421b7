#pragma once

#include <cstdint>
#include <cstdio>

namespace Vantorel {

class Str;

// Symbol codes of the Ez scanner; the emitters and parsers use the numbers.
enum EzSymbol : int {
    addSy = 0, andSy, arraySy, becomes, beginSy, orSy, bySy, callSy, caseSy, characterSy,
    classSy = 10, colon, comma, declareSy, doSy, ellipsis, elseSy, endSy, exitSy, externSy,
    falseConst = 20, fieldSy, fiSy, fixSy, floatSy, floorSy, forSy, funcSy, ident, ifSy,
    inputSy = 30, intConst, isSy, leftBrace, leftBracket, leftParen, lengthSy, modSy, mulSy, nameSy,
    notSy = 40, numberSy, ofSy, otherSy, otherwiseSy, outputSy, period, procSy, programSy, progSy,
    realConst = 50, relopSy, repeatSy, repentSy, returnSy, rightBrace, rightBracket, rightParen,
    selectSy, semicolon,
    setSy = 60, stringSy, stringConst, structureSy, substrSy, thenSy, toSy, trueConst, typeSy,
    whileSy,
    xOrSy = 70, scriptSy, voidSy, importSy, boolSy, intSy, eofSy, doubleSy, castSy, constSy,
    uintSy = 80, structSy, autoSy, refSy, charSy, wcharSy, charConst, longSy,
};

// Operator codes carried in EzScanner::op; the emitters take them as the operation.
enum EzOperator : int {
    timesOp = 0, divideOp = 1, modOp = 4, plusOp = 5, minusOp = 6, orOp = 7,
    lessOp = 8, lessEqualOp = 9, greaterEqualOp = 10, greaterOp = 11, notEqualOp = 12,
    equalOp = 13, stepOp = 14, noOp = 15,
};

struct EzReservedWord {
    const char* word;
    int sym;
    int op;
};

// The state of the one scanner of the process; parsers, symbol tables, emitters and the
// diagnostics read it directly. `line` and `symbolLine` count from 0, as the emitters expect;
// diagnostics print them 1-based.
struct EzScanner {
    int sym = eofSy;
    int op = noOp;
    int32_t intValue = 0;
    float realValue = 0.0f;
    // The last identifier, reserved word or string constant, NUL-terminated; other symbols
    // leave it as it was. Null only while no scanner is open.
    char* token = nullptr;
    int tokenCapacity = 0;
    int tokenLength = 0;
    int line = 0;
    int symbolLine = 0;
    int ch = -1;
    FILE* source = nullptr;
    bool foldCase = false;
    const EzReservedWord* words = nullptr;
};

extern EzScanner ezScanner;

// Opens a source: fold on for ".ez" (upper-case names, upper-case word table), off for ".d".
// Reads the first symbol and returns its result; false when the file cannot be opened.
bool openScanner(const Str& path, bool foldCase);
void closeScanner();
void readChar();
// False after a lexical error has been reported.
bool readSymbol();
// Replaces the token text (growing its buffer); false when it cannot grow.
bool setScannerToken(const char* text);
// The last word read, or "" when none has been read.
const char* lastWord();

// The printed name ("<beginSy>") of a symbol code, or null for codes without one.
const char* symbolName(int code);
// Writes the name of codes 3 to 70 into buffer (at least 32 bytes); other codes print an
// "Unrecognized symbol" line and leave an empty text.
void symbolString(int code, char* buffer);
void printSymbol();
void printExpectedSymbol(int code);

// The reserved-word tables (61 entries each, by length) for tests and tools.
const EzReservedWord* ezReservedWords(bool upperCase);
constexpr int ezReservedWordCount = 61;

} // namespace Vantorel
