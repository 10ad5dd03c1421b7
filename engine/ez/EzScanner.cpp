/*
 * Turns a source text into a stream of symbols, one per readSymbol call, with a single character
 * of look-ahead held in ezScanner.ch. openScanner has to come first: it picks the reserved-word
 * table, opens the file, allocates the token buffer and reads the first character and symbol.
 * readSymbol skips blanks and comments, chooses a reader by the look-ahead and leaves the result
 * in the shared ezScanner fields, with the look-ahead just past the symbol. Because that state is
 * one global, opening a second source discards the first.
 */
#include "EzScanner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "EzDiagnostics.h"
#include "File.h"
#include "Str.h"

namespace Vantorel {

// Most EzSymbol values are counted implicitly, so a name inserted in the middle shifts those after
// it up to the next explicit number. The build stops here if one of these codes moves.
static_assert(ident == 28 && relopSy == 51 && semicolon == 59 && xOrSy == 70 && eofSy == 76
              && charConst == 86 && longSy == 87, "symbol codes are part of the emitters' contract");

EzScanner ezScanner;

namespace {

// Counts characters without the terminating NUL; each allocation adds one byte for it.
constexpr int initialTokenCapacity = 8;

// By length, then in the order a look-up compares them.
constexpr EzReservedWord lowerWords[ezReservedWordCount] = {
    {"if", ifSy, noOp}, {"do", doSy, noOp}, {"of", ofSy, noOp}, {"to", toSy, noOp},
    {"by", bySy, stepOp}, {"is", isSy, noOp}, {"fi", fiSy, noOp},
    {"end", endSy, noOp}, {"for", forSy, noOp}, {"xor", xOrSy, noOp}, {"mod", modSy, modOp},
    {"set", setSy, noOp}, {"not", notSy, notEqualOp}, {"fix", fixSy, noOp}, {"int", intSy, noOp},
    {"ref", refSy, noOp},
    {"then", thenSy, noOp}, {"else", elseSy, noOp}, {"case", caseSy, noOp}, {"type", typeSy, noOp},
    {"name", nameSy, noOp}, {"call", callSy, noOp}, {"exit", exitSy, noOp}, {"void", voidSy, noOp},
    {"bool", boolSy, noOp}, {"cast", castSy, noOp}, {"uint", uintSy, noOp}, {"auto", autoSy, noOp},
    {"char", charSy, noOp}, {"long", longSy, noOp},
    {"begin", beginSy, noOp}, {"class", classSy, noOp}, {"while", whileSy, noOp},
    {"array", arraySy, noOp}, {"field", fieldSy, noOp}, {"input", inputSy, noOp},
    {"floor", floorSy, noOp}, {"float", floatSy, noOp}, {"const", constSy, noOp},
    {"wchar", wcharSy, noOp},
    {"string", stringSy, noOp}, {"repeat", repeatSy, noOp}, {"repent", repentSy, noOp},
    {"select", selectSy, noOp}, {"return", returnSy, noOp}, {"output", outputSy, noOp},
    {"length", lengthSy, noOp}, {"substr", substrSy, noOp}, {"number", numberSy, noOp},
    {"extern", externSy, noOp}, {"script", scriptSy, noOp}, {"import", importSy, noOp},
    {"double", doubleSy, noOp}, {"struct", structSy, noOp},
    {"declare", declareSy, noOp}, {"program", progSy, noOp},
    {"function", funcSy, noOp},
    {"procedure", procSy, noOp}, {"otherwise", otherwiseSy, noOp},
    {"character", characterSy, noOp}, {"structure", structureSy, noOp},
};

constexpr int shortestWord = 2;
// Sizes the tables below. The length test in readName has to stay in step with it, since first
// ends at index longestWord + 1.
constexpr int longestWord = 9;

// Upper-case copy of lowerWords plus a length index that serves both tables, as they share one
// order. The entries of upper point into upperText of the same object, so a copy of this struct
// would still refer to the original's text.
struct WordTables {
    char upperText[ezReservedWordCount][longestWord + 1] = {};
    EzReservedWord upper[ezReservedWordCount] = {};
    // first[n] is the index of the first entry of length n; first[n + 1] ends the run.
    int first[longestWord + 2] = {};

    WordTables()
    {
        for (int i = 0; i < ezReservedWordCount; ++i) {
            const char* word = lowerWords[i].word;
            // The arithmetic holds only for a to z, so a reserved word may contain nothing else.
            // The zero-filled array supplies the terminator.
            for (int k = 0; word[k]; ++k)
                upperText[i][k] = static_cast<char>(word[k] - 'a' + 'A');
            upper[i] = {upperText[i], lowerWords[i].sym, lowerWords[i].op};
        }
        // index never moves back, which works only while lowerWords is sorted by length. The seven
        // two-letter words give first[2] = 0 and first[3] = 7; the nine three-letter words then
        // give first[4] = 16. The last slot, first[10], is 61 and closes the nine-letter run.
        int index = 0;
        for (int n = 0; n <= longestWord + 1; ++n) {
            while (index < ezReservedWordCount && static_cast<int>(strlen(lowerWords[index].word)) < n)
                ++index;
            first[n] = index;
        }
    }
};

const WordTables& wordTables()
{
    // Built on first use and kept for the life of the process, so the word pointers handed out
    // stay valid.
    static const WordTables tables;
    return tables;
}

// The position is the symbol code; a null keeps the place of andSy, externSy and modSy, which have
// no printed name.
const char* const symbolNames[] = {
    "<addSy>", nullptr, "<arraySy>", "<becomes>", "<beginSy>", "<orSy>", "<bySy>", "<callSy>",
    "<caseSy>", "<characterSy>", "<classSy>", "<colon>", "<comma>", "<declareSy>", "<doSy>",
    "<ellipsis>", "<elseSy>", "<endSy>", "<exitSy>", nullptr, "<falseConst>", "<fieldSy>",
    "<fiSy>", "<fixSy>", "<floatSy>", "<floorSy>", "<forSy>", "<funcSy>", "<ident>", "<ifSy>",
    "<inputSy>", "<intConst>", "<isSy>", "<leftBrace>", "<leftBracket>", "<leftParen>",
    "<lengthSy>", nullptr, "<mulSy>", "<nameSy>", "<notSy>", "<numberSy>", "<ofSy>", "<otherSy>",
    "<otherwiseSy>", "<outputSy>", "<period>", "<procSy>", "<programSy>", "<progSy>",
    "<realConst>", "<relopSy>", "<repeatSy>", "<repentSy>", "<returnSy>", "<rightBrace>",
    "<rightBracket>", "<rightParen>", "<selectSy>", "<semicolon>", "<setSy>", "<stringSy>",
    "<stringConst>", "<structureSy>", "<substrSy>", "<thenSy>", "<toSy>", "<trueConst>",
    "<typeSy>", "<whileSy>", "<xOrSy>",
};
constexpr int namedSymbolCount = sizeof symbolNames / sizeof symbolNames[0];
static_assert(namedSymbolCount == xOrSy + 1);

// ASCII only, whatever locale the host runs under.
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool isOtherCharacter(int c)
{
    return c == 0 || strchr("!#$%&?@\\^_`~", c) != nullptr;
}

// The line of the character that caused a lexical error: a newline already read as the
// look-ahead has been counted, though the error lies on the line before it.
int lexicalErrorLine()
{
    // Line counts from 0, hence the + 1. If a literal on the first line is cut short by its
    // newline, line is already 1 and ch is the newline, so the result is 1 + 1 - 1 = 1.
    return ezScanner.line + 1 - (ezScanner.ch == '\n' ? 1 : 0);
}

bool growToken()
{
    EzScanner& s = ezScanner;
    // Doubling from 8 stays on powers of two: 2^29 may still become 2^30, and the next request is
    // refused before the int could overflow.
    if (s.tokenCapacity > (1 << 29))
        return false;
    int capacity = s.tokenCapacity * 2;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated, and s.token must keep owning it.
    char* grown = static_cast<char*>(realloc(s.token, static_cast<size_t>(capacity) + 1));
    if (!grown)
        return false;
    s.token = grown;
    s.tokenCapacity = capacity;
    return true;
}

bool appendTokenChar(int c, const char* outOfMemory)
{
    EzScanner& s = ezScanner;
    if (s.tokenLength >= s.tokenCapacity && !growToken()) {
        // The spare byte beyond tokenCapacity makes this write valid even when the buffer is full,
        // so the text read so far stays a proper string.
        s.token[s.tokenLength] = '\0';
        return reportError(outOfMemory, 10);
    }
    s.token[s.tokenLength++] = static_cast<char>(c);
    return true;
}

bool readName()
{
    EzScanner& s = ezScanner;
    while (isLetter(s.ch) || isDigit(s.ch) || s.ch == '_') {
        // Folding happens before the text is stored, so the look-up below can use an exact compare
        // against the table of the same case.
        if (!appendTokenChar(s.foldCase ? upper(s.ch) : s.ch, "Out of memory in readSymbol()"))
            return false;
        readChar();
    }
    s.token[s.tokenLength] = '\0';
    s.sym = ident;
    s.op = noOp;
    // The look-ahead has already been read, so a name that ends its line carries the number of the
    // following line.
    s.symbolLine = s.line;
    // Longer names cannot be reserved words, and the bound keeps tokenLength + 1 inside first. For
    // "WHILE" only entries 30 to 39, the five-letter words, are compared.
    if (s.tokenLength < 10) {
        const WordTables& tables = wordTables();
        for (int i = tables.first[s.tokenLength]; i < tables.first[s.tokenLength + 1]; ++i) {
            if (strcmp(s.words[i].word, s.token) == 0) {
                s.sym = s.words[i].sym;
                s.op = s.words[i].op;
                break;
            }
        }
    }
    // The truth constants are not in the word tables and match in upper case only: with folding
    // off, "true" stays an ident.
    if (strcmp(s.token, "FALSE") == 0)
        s.sym = falseConst;
    else if (strcmp(s.token, "TRUE") == 0)
        s.sym = trueConst;
    return true;
}

void readNumber()
{
    EzScanner& s = ezScanner;
    while (s.ch == '0')
        readChar();
    // Wraps like a 32-bit register, without signed overflow.
    uint32_t value = 0;
    // Modulo 2^32: 4294967295 ends up as -1 in intValue, and 4294967296 as 0.
    while (isDigit(s.ch)) {
        value = value * 10u + static_cast<uint32_t>(s.ch - '0');
        readChar();
    }
    s.intValue = static_cast<int32_t>(value);
    s.sym = intConst;
    s.symbolLine = s.line;
    // A point makes the number real even with no digits after it. For "3.25" the value grows from
    // 3 by 2/10 and then by 5/100.
    if (s.ch == '.') {
        readChar();
        s.sym = realConst;
        s.realValue = static_cast<float>(s.intValue);
        // Digits past the ninth are read but add nothing: 10^9 is the last exact power here.
        float scale = 1.0f;
        for (int k = 1; isDigit(s.ch); ++k) {
            if (k <= 9) {
                scale *= 10.0f;
                s.realValue += static_cast<float>(s.ch - '0') / scale;
            }
            readChar();
        }
        s.symbolLine = s.line;
    }
    // op still belongs to the symbol before this number. For "-5" the caller first gets addSy with
    // minusOp, then intConst with -5; blanks or comments between the two make no difference.
    // Setting op earlier in this method would lose the sign.
    if (s.op == minusOp) {
        // Subtracting as unsigned keeps the smallest 32-bit value defined: it negates to itself.
        if (s.sym == intConst)
            s.intValue = static_cast<int32_t>(0u - static_cast<uint32_t>(s.intValue));
        else
            s.realValue = -s.realValue;
    }
    s.op = noOp;
}

bool readString()
{
    EzScanner& s = ezScanner;
    int startLine = s.line;
    readChar();
    // Only printable ASCII may appear, and there are no escapes: a backslash is stored as it is
    // and the next quote ends the string. A tab, a newline, a byte above '~' or the end of the
    // file stops the loop and leads to the error below.
    while (s.ch >= ' ' && s.ch <= '~' && s.ch != '"') {
        if (!appendTokenChar(s.ch, "Out of memory - read symbol"))
            return false;
        readChar();
    }
    s.token[s.tokenLength] = '\0';
    if (s.ch != '"') {
        char message[64];
        snprintf(message, sizeof message, "End of string expected (\") near line %d", startLine + 1);
        return reportErrorAt(message, 10, startLine + 1);
    }
    readChar();
    s.sym = stringConst;
    s.symbolLine = s.line;
    return true;
}

bool readCharLiteral()
{
    EzScanner& s = ezScanner;
    readChar();
    // Whatever character follows the quote is taken without an escape, so ''' yields 39. The value
    // goes to intValue and the token text is untouched.
    s.intValue = s.ch;
    readChar();
    if (s.ch != '\'')
        return reportErrorNearAt("Expecting end quote (') for char literal\n", 10, lexicalErrorLine());
    readChar();
    s.sym = charConst;
    s.symbolLine = s.line;
    return true;
}

// After the opening pair: skips to a run of stars followed by `closing`.
bool skipBlockComment(int closing)
{
    EzScanner& s = ezScanner;
    for (;;) {
        if (s.ch == -1)
            return reportErrorNearAt("unended comment found in file", 31, s.line + 1);
        if (s.ch == '*') {
            while (s.ch == '*')
                readChar();
            if (s.ch == closing) {
                readChar();
                return true;
            }
            continue;
        }
        readChar();
    }
}

void skipLineComment()
{
    // Leaves the newline as look-ahead; readSymbol then skips it as a blank.
    while (ezScanner.ch != '\n' && ezScanner.ch != -1)
        readChar();
}

// A symbol decided by its first character alone.
void single(int sym, int op)
{
    EzScanner& s = ezScanner;
    s.sym = sym;
    s.op = op;
    // Taken before the look-ahead moves, so a ';' at the end of a line keeps its own line, unlike
    // a name there.
    s.symbolLine = s.line;
    readChar();
}

// A one-character symbol that had to look at the next character: it still carries the line
// it was on before that look-ahead.
void decided(int sym, int op, int line)
{
    EzScanner& s = ezScanner;
    s.sym = sym;
    s.op = op;
    s.symbolLine = line;
}

// The second character belongs to the symbol: consume it; the line is the one after the
// following character has been read.
void pair(int sym, int op)
{
    readChar();
    decided(sym, op, ezScanner.line);
}

} // namespace

const EzReservedWord* ezReservedWords(bool upperCase)
{
    return upperCase ? wordTables().upper : lowerWords;
}

void readChar()
{
    EzScanner& s = ezScanner;
    // With no source the look-ahead becomes -1, the same value readSymbol turns into eofSy.
    s.ch = s.source ? getc(s.source) : -1;
    if (s.ch == '\n')
        ++s.line;
}

bool openScanner(const Str& path, bool foldCase)
{
    // Has to precede the reset below, which would overwrite the only pointers to the old buffer
    // and file.
    closeScanner();
    EzScanner& s = ezScanner;
    s = EzScanner();
    s.foldCase = foldCase;
    s.words = ezReservedWords(foldCase);
    s.source = File::openRead(path);
    if (!s.source) {
        // Saved at once, because the calls made for the trace could change errno.
        int error = errno;
        compilerTrace("%s: %s\n", path.c_str() ? path.c_str() : "", strerror(error));
        return false;
    }
    s.token = static_cast<char*>(malloc(initialTokenCapacity + 1));
    if (!s.token) {
        closeScanner();
        return false;
    }
    s.token[0] = '\0';
    s.tokenCapacity = initialTokenCapacity;
    // Primes the look-ahead that readSymbol examines first. If that first symbol is faulty the
    // result is false but the source stays open until closeScanner or the next open.
    readChar();
    return readSymbol();
}

// May be called repeatedly or before an open, since freed pointers become null. The last symbol,
// its values and the line numbers remain.
void closeScanner()
{
    EzScanner& s = ezScanner;
    if (s.token) {
        free(s.token);
        s.token = nullptr;
    }
    s.tokenCapacity = 0;
    s.tokenLength = 0;
    if (s.source) {
        fclose(s.source);
        s.source = nullptr;
    }
    s.ch = -1;
}

// The text must not point into the token buffer, which may move while growing. A length of 20
// takes the capacity from 8 through 16 to 32. tokenLength is left alone, as the next readSymbol
// resets it.
bool setScannerToken(const char* text)
{
    EzScanner& s = ezScanner;
    if (!s.token)
        return false;
    int length = static_cast<int>(strlen(text));
    while (length > s.tokenCapacity)
        if (!growToken())
            return false;
    memcpy(s.token, text, static_cast<size_t>(length) + 1);
    return true;
}

const char* lastWord()
{
    return ezScanner.token ? ezScanner.token : "";
}

bool readSymbol()
{
    EzScanner& s = ezScanner;
    // Only the length is reset; the old text stays, so lastWord still returns the previous word
    // after punctuation or a number.
    s.tokenLength = 0;
    if (!s.token)
        return false;
    for (;;) {
        while (s.ch == ' ' || s.ch == '\t' || s.ch == '\n' || s.ch == '\r')
            readChar();
        int c = s.ch;
        // Kept for symbols that must read one character further, which may be a newline that
        // advances line.
        int startLine = s.line;
        if (isLetter(c))
            return readName();
        if (isDigit(c)) {
            readNumber();
            return true;
        }
        switch (c) {
        case -1:
            decided(eofSy, noOp, s.line);
            return true;
        case '"':
            return readString();
        case '\'':
            return readCharLiteral();
        case '(':
            readChar();
            if (s.ch == '*') {
                readChar();
                if (!skipBlockComment(')'))
                    return false;
                // Restarts the outer loop, so blanks and further comments after this one are
                // skipped before a symbol is chosen.
                continue;
            }
            decided(leftParen, noOp, startLine);
            return true;
        case '/':
            readChar();
            if (s.ch == '*') {
                readChar();
                if (!skipBlockComment('/'))
                    return false;
                continue;
            }
            if (s.ch == '/') {
                skipLineComment();
                continue;
            }
            decided(mulSy, divideOp, startLine);
            return true;
        case ')': single(rightParen, noOp); return true;
        case '[': single(leftBracket, noOp); return true;
        case ']': single(rightBracket, noOp); return true;
        case '{': single(leftBrace, noOp); return true;
        case '}': single(rightBrace, noOp); return true;
        case ',': single(comma, noOp); return true;
        case ';': single(semicolon, noOp); return true;
        case '+': single(addSy, plusOp); return true;
        case '-': single(addSy, minusOp); return true;
        case '*': single(mulSy, timesOp); return true;
        case '=': single(relopSy, equalOp); return true;
        case '.':
            readChar();
            if (s.ch == '.')
                pair(ellipsis, noOp);
            else
                decided(period, noOp, startLine);
            return true;
        case ':':
            readChar();
            if (s.ch == '=')
                pair(becomes, noOp);
            else
                decided(colon, noOp, startLine);
            return true;
        case '<':
            readChar();
            if (s.ch == '=')
                pair(relopSy, lessEqualOp);
            else if (s.ch == '>')
                pair(relopSy, notEqualOp);
            else
                decided(relopSy, lessOp, startLine);
            return true;
        case '>':
            readChar();
            if (s.ch == '=')
                pair(relopSy, greaterEqualOp);
            else
                decided(relopSy, greaterOp, startLine);
            return true;
        case '|':
            readChar();
            if (s.ch != '|')
                return reportErrorNearAt("Expecting Or Operator '||'", 10, startLine + 1);
            pair(orSy, orOp);
            return true;
        default:
            // An underscore lands here only when it starts a symbol: "_x" gives otherSy and then a
            // name. Other control characters and bytes above '~' are errors and stay unread.
            if (isOtherCharacter(c)) {
                single(otherSy, noOp);
                return true;
            }
            return reportErrorNearAt("unrecognized character in read symbol", 10, s.line + 1);
        }
    }
}

const char* symbolName(int code)
{
    return code >= 0 && code < namedSymbolCount ? symbolNames[code] : nullptr;
}

void symbolString(int code, char* buffer)
{
    buffer[0] = '\0';
    // Stricter than symbolName: addSy, arraySy and orSy have names there but count as unrecognized
    // here.
    const char* name = code >= becomes && code != orSy ? symbolName(code) : nullptr;
    if (!name) {
        compilerTrace("symbolString() - Unrecognized symbol number %d\n", code);
        return;
    }
    strcpy(buffer, name);
}

void printSymbol()
{
    const char* name = symbolName(ezScanner.sym);
    if (name)
        compilerTrace("curent symbol: %d, %s\n", ezScanner.sym, name);
    else
        compilerTrace("printSymbol() : unrecognized Symbol = %d\n", ezScanner.sym);
}

void printExpectedSymbol(int code)
{
    char name[32];
    // For a code without a name this prints its own line first, and the line below then starts
    // with an empty name.
    symbolString(code, name);
    compilerTrace("%s symbol nr.%d expected but found symbol %d\n", name, code, ezScanner.sym);
}

} // namespace Vantorel
