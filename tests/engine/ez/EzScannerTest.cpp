/*
 * Checks the scanner symbol by symbol against tables of expected rows, and checks its errors,
 * reopening and printed symbol names. A source is opened from text or from a fixture,
 * dumpSymbols() reads it to the end, and currentRow() copies the global scanner state after each
 * symbol. Opening already reads the first symbol, so the loops look at the current symbol before
 * they call readSymbol() for the next. State such as the last word, the operator and the line
 * carries over from symbol to symbol, and many expected values show exactly that.
 */
#include "EzFrontEndTestSupport.h"
#include "TestPaths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace ezfront;

namespace {

// A copy of the scanner's state after one symbol, in a form that can be compared and printed. The
// token is the last name, reserved word or string read, so for punctuation and numbers it belongs
// to an earlier symbol. symbolLine counts from 0.
struct Row {
    int sym;
    int op;
    std::string token;
    int symbolLine;
    // The constant's value for numbers and characters, else empty.
    std::string value = {};

    // Comparing two vectors of rows needs this operator; the defaulted form compares all five
    // fields, so a wrong line or value fails a table just as a wrong symbol does.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a mismatch; the attribute
// prevents a warning where the compiler sees no direct call.
[[maybe_unused]] void PrintTo(const Row& row, std::ostream* out)
{
    *out << "{" << row.sym << ", " << row.op << ", \"" << row.token << "\", " << row.symbolLine << ", \""
         << row.value << "\"}";
}

// Has to run before the next readSymbol(), because it copies from the one global scanner, whose
// fields that call overwrites.
Row currentRow()
{
    const EzScanner& s = ezScanner;
    std::string value;
    char text[64];
    // The symbol decides which value field is read. For other symbols the text stays empty, so
    // whatever the number fields hold at that time does not get into the row.
    if (s.sym == intConst || s.sym == charConst) {
        snprintf(text, sizeof text, "%d", s.intValue);
        value = text;
    } else if (s.sym == realConst) {
        // %g keeps six significant digits and drops trailing zeros, so 12. appears as "12" and
        // 0.1234567891111 as "0.123457".
        snprintf(text, sizeof text, "%g", static_cast<double>(s.realValue));
        value = text;
    }
    return Row{s.sym, s.op, lastWord(), s.symbolLine, value};
}

// Tells whether a symbol can end an operand, which makes a following "+" or "-" infix. Character
// and string constants are not in the list, so a sign after one of them counts as leading.
bool isOperand(int sym)
{
    return sym == ident || sym == intConst || sym == realConst || sym == rightParen || sym == rightBracket;
}

// Reads the whole source the way the parsers drive the scanner: before the right operand of
// an infix "+" or "-" they reset the operator code, so only a leading sign folds into a constant.
std::vector<Row> dumpSymbols(bool* ok)
{
    std::vector<Row> rows;
    // No symbol has this number, so a sign at the very start counts as leading and "-2.5" folds
    // into the constant -2.5.
    int previous = -1;
    *ok = true;
    // The limit ends the loop if the scanner never reaches the end symbol; the dump then reports
    // failure through ok and does not hang.
    for (int guard = 0; guard < 10000; ++guard) {
        // The row is stored before the operator may be cleared below, which is why the tables show
        // minusOp on the sign itself even where the number after it stays positive.
        rows.push_back(currentRow());
        if (ezScanner.sym == eofSy)
            return rows;
        // Needs the symbol before the sign, so it is worked out before previous is overwritten.
        bool infix = ezScanner.sym == addSy && isOperand(previous);
        previous = ezScanner.sym;
        // Must happen before readSymbol(), which folds a pending minus into the number it reads.
        // In "a - 3" the operator is cleared and the constant is 3; in ":= -3" it stays and the
        // constant is -3.
        if (infix)
            ezScanner.op = noOp;
        if (!readSymbol()) {
            *ok = false;
            return rows;
        }
    }
    *ok = false;
    return rows;
}

class EzScannerTest : public EzFrontEndTest {
protected:
    // Opens the text and returns its rows. The checks are EXPECT and not ASSERT because an ASSERT
    // returns without a value, which a function that returns rows cannot do.
    std::vector<Row> dumpText(const std::string& source, bool fold)
    {
        EXPECT_TRUE(openText(source, fold)) << trace.text();
        bool ok = false;
        std::vector<Row> rows = dumpSymbols(&ok);
        EXPECT_TRUE(ok) << trace.text();
        return rows;
    }

    // Opens the file in the source tree directly with openScanner(), so the scanner does its own
    // file reading here, without a source text written by the test.
    std::vector<Row> dumpFixture(const char* name, bool fold)
    {
        std::string path = brantel::test::sourceDir().toStdString() + "/tests/engine/ez/data/" + name;
        EXPECT_TRUE(openScanner(Str(path.c_str()), fold)) << path;
        bool ok = false;
        std::vector<Row> rows = dumpSymbols(&ok);
        EXPECT_TRUE(ok) << trace.text();
        return rows;
    }
};

} // namespace

// Folding, the upper-case word table, TRUE and FALSE in any case, 007, 12., 1..5, a folded
// -3 against the subtraction a - 3, strings, characters and the three comment kinds (the
// first line's comment ends only at its last parenthesis).
TEST_F(EzScannerTest, EzFixtureScansAsTheTableSays)
{
    // In 1..5 the number takes the first dot, so the rows are the real 1, a period and the integer
    // 5. The operator column also matters for words: MOD carries modOp, BY stepOp and NOT
    // notEqualOp. PROCEDURES stays a name although it begins with a reserved word.
    const std::vector<Row> expected = {
        {progSy, noOp, "PROGRAM", 0},
        {ident, noOp, "COUNT", 0},
        {colon, noOp, "COUNT", 0},
        {declareSy, noOp, "DECLARE", 1},
        {ident, noOp, "COUNT", 1},
        {ident, noOp, "INTEGER", 1},
        {semicolon, noOp, "INTEGER", 1},
        {setSy, noOp, "SET", 2},
        {ident, noOp, "COUNT", 2},
        {becomes, noOp, "COUNT", 2},
        {addSy, minusOp, "COUNT", 2},
        {intConst, noOp, "COUNT", 2, "-3"},
        {semicolon, noOp, "COUNT", 2},
        {setSy, noOp, "SET", 3},
        {ident, noOp, "X", 3},
        {becomes, noOp, "X", 3},
        {ident, noOp, "A", 3},
        {addSy, minusOp, "A", 3},
        {intConst, noOp, "A", 3, "3"},
        {semicolon, noOp, "A", 3},
        {setSy, noOp, "SET", 5},
        {ident, noOp, "Y", 5},
        {becomes, noOp, "Y", 5},
        {intConst, noOp, "Y", 5, "7"},
        {addSy, plusOp, "Y", 5},
        {intConst, noOp, "Y", 5, "0"},
        {mulSy, timesOp, "Y", 5},
        {realConst, noOp, "Y", 5, "12"},
        {mulSy, divideOp, "Y", 5},
        {realConst, noOp, "Y", 5, "1"},
        {period, noOp, "Y", 5},
        {intConst, noOp, "Y", 5, "5"},
        {semicolon, noOp, "Y", 5},
        {beginSy, noOp, "BEGIN", 6},
        {beginSy, noOp, "BEGIN", 6},
        {procSy, noOp, "PROCEDURE", 6},
        {ident, noOp, "PROCEDURES", 6},
        {outputSy, noOp, "OUTPUT", 7},
        {stringConst, noOp, "hi there", 7},
        {comma, noOp, "hi there", 7},
        {charConst, noOp, "hi there", 7, "99"},
        {comma, noOp, "hi there", 7},
        {trueConst, noOp, "TRUE", 7},
        {comma, noOp, "TRUE", 7},
        {falseConst, noOp, "FALSE", 7},
        {comma, noOp, "FALSE", 7},
        {trueConst, noOp, "TRUE", 7},
        {semicolon, noOp, "TRUE", 7},
        {ifSy, noOp, "IF", 8},
        {ident, noOp, "X", 8},
        {relopSy, lessEqualOp, "X", 8},
        {ident, noOp, "Y", 8},
        {relopSy, notEqualOp, "Y", 8},
        {ident, noOp, "Z", 8},
        {relopSy, greaterEqualOp, "Z", 8},
        {ident, noOp, "W", 8},
        {orSy, orOp, "W", 8},
        {ident, noOp, "V", 8},
        {relopSy, lessOp, "V", 8},
        {ident, noOp, "U", 8},
        {relopSy, greaterOp, "U", 8},
        {ident, noOp, "T", 8},
        {relopSy, equalOp, "T", 8},
        {ident, noOp, "S", 8},
        {thenSy, noOp, "THEN", 8},
        {fiSy, noOp, "FI", 8},
        {modSy, modOp, "MOD", 8},
        {bySy, stepOp, "BY", 8},
        {notSy, notEqualOp, "NOT", 9},
        {ident, noOp, "X", 9},
        {leftBracket, noOp, "X", 9},
        {intConst, noOp, "X", 9, "1"},
        {rightBracket, noOp, "X", 9},
        {leftBrace, noOp, "X", 9},
        {intConst, noOp, "X", 9, "2"},
        {rightBrace, noOp, "X", 9},
        {otherSy, noOp, "X", 9},
        {otherSy, noOp, "X", 9},
        {otherSy, noOp, "X", 9},
        {endSy, noOp, "END", 11},
        {eofSy, noOp, "END", 11},
    };
    EXPECT_EQ(dumpFixture("scanner.ez", true), expected);
}

// No folding: count, Count and COUNT are three names, Begin, true and false are names, only
// upper-case TRUE and FALSE are constants; a name at the end of a line carries the next line.
TEST_F(EzScannerTest, DFixtureScansAsTheTableSays)
{
    // The "=" in a declaration is a relational symbol and no operand, so the minus in "= -3"
    // folds, while "a -3" keeps 3. Numbers clear the operator, but character and string constants
    // leave it as it was, hence equalOp beside 113 and "a b". "==" and "++" each give two rows.
    const std::vector<Row> expected = {
        {importSy, noOp, "import", 0},
        {ident, noOp, "std", 0},
        {period, noOp, "std", 0},
        {ident, noOp, "stdio", 0},
        {semicolon, noOp, "stdio", 0},
        {intSy, noOp, "int", 1},
        {ident, noOp, "count", 1},
        {relopSy, equalOp, "count", 1},
        {addSy, minusOp, "count", 1},
        {intConst, noOp, "count", 1, "-3"},
        {semicolon, noOp, "count", 1},
        {intSy, noOp, "int", 1},
        {ident, noOp, "Count", 1},
        {semicolon, noOp, "Count", 1},
        {intSy, noOp, "int", 1},
        {ident, noOp, "COUNT", 1},
        {semicolon, noOp, "COUNT", 1},
        {ident, noOp, "Begin", 2},
        {beginSy, noOp, "begin", 2},
        {ident, noOp, "true", 2},
        {trueConst, noOp, "TRUE", 2},
        {ident, noOp, "false", 2},
        {falseConst, noOp, "FALSE", 3},
        {ident, noOp, "x", 3},
        {relopSy, equalOp, "x", 3},
        {ident, noOp, "a", 3},
        {addSy, minusOp, "a", 3},
        {intConst, noOp, "a", 3, "3"},
        {semicolon, noOp, "a", 3},
        {ident, noOp, "y", 3},
        {relopSy, equalOp, "y", 3},
        {relopSy, equalOp, "y", 3},
        {realConst, noOp, "y", 3, "1.25"},
        {semicolon, noOp, "y", 3},
        {charSy, noOp, "char", 4},
        {ident, noOp, "c", 4},
        {relopSy, equalOp, "c", 4},
        {charConst, equalOp, "c", 4, "113"},
        {semicolon, noOp, "c", 4},
        {stringSy, noOp, "string", 4},
        {ident, noOp, "s", 4},
        {relopSy, equalOp, "s", 4},
        {stringConst, equalOp, "a b", 4},
        {semicolon, noOp, "a b", 4},
        {forSy, noOp, "for", 6},
        {leftParen, noOp, "for", 6},
        {intSy, noOp, "int", 6},
        {ident, noOp, "i", 6},
        {relopSy, equalOp, "i", 6},
        {intConst, noOp, "i", 6, "0"},
        {semicolon, noOp, "i", 6},
        {ident, noOp, "i", 6},
        {relopSy, lessOp, "i", 6},
        {intConst, noOp, "i", 6, "10"},
        {semicolon, noOp, "i", 6},
        {ident, noOp, "i", 6},
        {addSy, plusOp, "i", 6},
        {addSy, plusOp, "i", 6},
        {rightParen, noOp, "i", 6},
        {leftBrace, noOp, "i", 6},
        {ident, noOp, "writeln", 6},
        {leftParen, noOp, "writeln", 6},
        {ident, noOp, "i", 6},
        {rightParen, noOp, "i", 6},
        {semicolon, noOp, "i", 6},
        {rightBrace, noOp, "i", 6},
        {eofSy, noOp, "i", 7},
    };
    EXPECT_EQ(dumpFixture("scanner.d", false), expected);
}

TEST_F(EzScannerTest, EdgeCasesScanAsTheTableSays)
{
    struct Case {
        std::string source;
        bool fold;
        std::vector<Row> rows;
    };
    // Exponents are not read: 1.5e3 gives the real 1.5 and then the name e3. An underscore cannot
    // start a name, so "_a" gives otherSy and then A. The source that starts with a zero byte is
    // built with an explicit length of 4, since a plain literal would end at that byte and be
    // empty.
    const std::vector<Case> cases = {
        // After a number or an operator the token still holds the last name.
        {"x := 5;", true, {{ident, noOp, "X", 0}, {becomes, noOp, "X", 0}, {intConst, noOp, "X", 0, "5"},
                           {semicolon, noOp, "X", 0}, {eofSy, noOp, "X", 0}}},
        {"0 5. 1.5e3", false, {{intConst, noOp, "", 0, "0"}, {realConst, noOp, "", 0, "5"},
                               {realConst, noOp, "", 0, "1.5"}, {ident, noOp, "e3", 0},
                               {eofSy, noOp, "e3", 0}}},
        // Wraps as a 32-bit register: 2^32 + 7.
        {"4294967303", true, {{intConst, noOp, "", 0, "7"}, {eofSy, noOp, "", 0}}},
        {"-2147483648", true, {{addSy, minusOp, "", 0}, {intConst, noOp, "", 0, "-2147483648"},
                               {eofSy, noOp, "", 0}}},
        // Digits past the ninth add nothing.
        {"0.1234567891111", true, {{realConst, noOp, "", 0, "0.123457"}, {eofSy, noOp, "", 0}}},
        {"-2.5", true, {{addSy, minusOp, "", 0}, {realConst, noOp, "", 0, "-2.5"}, {eofSy, noOp, "", 0}}},
        // A name of 9 characters can be reserved, one of 10 never.
        {"procedure procedures Otherwise", true,
         {{procSy, noOp, "PROCEDURE", 0}, {ident, noOp, "PROCEDURES", 0},
          {otherwiseSy, noOp, "OTHERWISE", 0}, {eofSy, noOp, "OTHERWISE", 0}}},
        {"PROCEDURE procedure", false, {{ident, noOp, "PROCEDURE", 0}, {procSy, noOp, "procedure", 0},
                                        {eofSy, noOp, "procedure", 0}}},
        // "==" is two symbols; (**) is a complete comment; a line comment keeps its newline.
        {"a==b(**)c// x\n:", false,
         {{ident, noOp, "a", 0}, {relopSy, equalOp, "a", 0}, {relopSy, equalOp, "a", 0},
          {ident, noOp, "b", 0}, {ident, noOp, "c", 0}, {colon, noOp, "c", 1}, {eofSy, noOp, "c", 1}}},
        // One-character symbols keep their own line, names, numbers and pairs the next one.
        {"(\n:\n:=\nx\n7\n;\n", true,
         {{leftParen, noOp, "", 0}, {colon, noOp, "", 1}, {becomes, noOp, "", 3}, {ident, noOp, "X", 4},
          {intConst, noOp, "X", 5, "7"}, {semicolon, noOp, "X", 5}, {eofSy, noOp, "X", 6}}},
        {"/* a ** / **/ ..", true, {{ellipsis, noOp, "", 0}, {eofSy, noOp, "", 0}}},
        {"\"\" '\"' ' '", true, {{stringConst, noOp, "", 0}, {charConst, noOp, "", 0, "34"},
                                 {charConst, noOp, "", 0, "32"}, {eofSy, noOp, "", 0}}},
        {std::string("\0 _a", 4), true, {{otherSy, noOp, "", 0}, {otherSy, noOp, "", 0},
                                                  {ident, noOp, "A", 0}, {eofSy, noOp, "A", 0}}},
    };
    // Each case opens the scanner anew, and the source is printed on a mismatch because the cases
    // have no names.
    for (const Case& c : cases)
        EXPECT_EQ(dumpText(c.source, c.fold), c.rows) << c.source;
}

TEST_F(EzScannerTest, EveryReservedWordScansToItsSymbolInBothTables)
{
    // The two tables differ in spelling, as IF in one and structure in the other show, so each is
    // scanned with the folding it belongs to.
    for (bool fold : {true, false}) {
        const EzReservedWord* words = ezReservedWords(fold);
        std::string source;
        for (int i = 0; i < ezReservedWordCount; ++i) {
            // Joining the words with blanks in table order makes one source whose nth symbol must
            // match the nth entry.
            source += words[i].word;
            source += ' ';
            if (i > 0) {
                // Equal lengths may stand side by side; only a shorter word after a longer one
                // breaks the order.
                EXPECT_LE(strlen(words[i - 1].word), strlen(words[i].word)) << "ordered by length";
            }
        }
        ASSERT_TRUE(openText(source, fold));
        for (int i = 0; i < ezReservedWordCount; ++i) {
            // The first word has already been read by openText(), so the check comes before the
            // read.
            EXPECT_EQ(ezScanner.sym, words[i].sym) << words[i].word;
            EXPECT_EQ(ezScanner.op, words[i].op) << words[i].word;
            // Stops at the first failed read, because after it every later word would be compared
            // with the wrong symbol.
            ASSERT_TRUE(readSymbol());
        }
        // Reaching the end after exactly this many reads shows that no word was split into two
        // symbols.
        EXPECT_EQ(ezScanner.sym, eofSy);
    }
    // Pins the two ends of the length order: IF with two letters comes first in one table,
    // structure with nine comes last in the other.
    EXPECT_STREQ(ezReservedWords(true)[0].word, "IF");
    EXPECT_STREQ(ezReservedWords(false)[ezReservedWordCount - 1].word, "structure");
}

TEST_F(EzScannerTest, LongNamesGrowTheTokenAndSpansAreKeptWhole)
{
    // Name and string follow each other in one source, so the same token must hold 300 characters
    // and then 500 without cutting either.
    std::string name(300, 'n');
    std::string text(500, 't');
    ASSERT_TRUE(openText(name + " \"" + text + "\"", false));
    EXPECT_EQ(ezScanner.sym, ident);
    EXPECT_EQ(std::string(ezScanner.token), name);
    ASSERT_TRUE(readSymbol());
    EXPECT_EQ(ezScanner.sym, stringConst);
    EXPECT_EQ(std::string(ezScanner.token), text);
    // A token set from outside is what lastWord() returns afterwards. The new text is far shorter
    // than the 500 characters before it, so the comparison also shows that nothing of them is left
    // at its end.
    EXPECT_TRUE(setScannerToken("tmp_17"));
    EXPECT_STREQ(lastWord(), "tmp_17");
}

TEST_F(EzScannerTest, LexicalErrorsReportMessageCodeAndLine)
{
    struct Case {
        std::string source;
        std::string message;
        int code;
        int line;
    };
    // Lines in messages count from 1, unlike symbolLine. The line is the one reached when the
    // error is found: two newlines inside an open comment move it to 3, while "a |" at a line end
    // stays on 1. The "at symbol" part needs a last word, so it is absent when nothing was read,
    // and also for an unfinished string, even though S came before it.
    const std::vector<Case> cases = {
        {"X\n y \x01", "unrecognized character in read symbol near line 2 at symbol Y", 10, 2},
        {"a \x7f", "unrecognized character in read symbol near line 1 at symbol A", 10, 1},
        {"a\n\xc3\xa9", "unrecognized character in read symbol near line 2 at symbol A", 10, 2},
        {"\x02", "unrecognized character in read symbol near line 1", 10, 1},
        {"a | b", "Expecting Or Operator '||' near line 1 at symbol A", 10, 1},
        {"a |\nb", "Expecting Or Operator '||' near line 1 at symbol A", 10, 1},
        {"c = 'ab';", "Expecting end quote (') for char literal\n near line 1 at symbol C", 10, 1},
        {"c = 'a\n", "Expecting end quote (') for char literal\n near line 1 at symbol C", 10, 1},
        {"w (* open\n\n", "unended comment found in file near line 3 at symbol W", 31, 3},
        {"w /* open *", "unended comment found in file near line 1 at symbol W", 31, 1},
        {"\n\ns := \"abc\nx", "End of string expected (\") near line 3", 10, 3},
        {"s := \"tab\tin\"", "End of string expected (\") near line 1", 10, 1},
        {"s := \"open", "End of string expected (\") near line 1", 10, 1},
    };
    for (const Case& c : cases) {
        // The error record and the trace would otherwise still hold the previous case's message,
        // and the comparisons below could match or fail because of it.
        resetDiagnostics();
        trace.clear();
        // Opening reads the first symbol and can therefore fail by itself, as with the source
        // "\x02"; the loop then does not run at all.
        bool ok = openText(c.source, true);
        while (ok && ezScanner.sym != eofSy)
            ok = readSymbol();
        EXPECT_FALSE(ok) << c.source;
        EXPECT_EQ(compileError.message, c.message) << c.source;
        EXPECT_EQ(compileError.code, c.code) << c.source;
        EXPECT_EQ(compileError.line, c.line) << c.source;
        EXPECT_EQ(compileError.failed, 1);
        // The same message has to reach both the error record and the trace, where it is followed
        // by a newline and the prompt.
        EXPECT_NE(trace.text().find(c.message + "\n"), std::string::npos) << trace.text();
        EXPECT_NE(trace.text().find("Press <RETURN> to access OUTPUT code\n"), std::string::npos);
    }
}

TEST_F(EzScannerTest, AMissingSourceFailsToOpenWithTheSystemError)
{
    // The suffix is added to the path of a file that was just written, so the folder exists and
    // only the file is absent, which fixes the system's error text.
    std::string path = writeSource("gone.ez", "") + ".missing";
    EXPECT_FALSE(openScanner(Str(path.c_str()), true));
    EXPECT_EQ(trace.text(), path + ": No such file or directory\n");
    // With no source open, reading must report failure, and closing must be harmless even when it
    // is repeated.
    EXPECT_FALSE(readSymbol());
    closeScanner();
    closeScanner();
}

TEST_F(EzScannerTest, ReopeningStartsClean)
{
    ASSERT_TRUE(openText("abc\n\n-", true));
    // Leaves the scanner with a minus pending on its third line, counted as 2, so that the next
    // open has an operator, a line and a last word to clear.
    ASSERT_TRUE(readSymbol());
    EXPECT_EQ(ezScanner.op, minusOp);
    EXPECT_EQ(ezScanner.line, 2);
    // Opens a second source without closing the first, so openText() alone has to bring back the
    // starting state.
    ASSERT_TRUE(openText("3", true, "second"));
    EXPECT_EQ(ezScanner.intValue, 3) << "the last compilation's minus must not fold into this one";
    EXPECT_EQ(ezScanner.line, 0);
    EXPECT_STREQ(lastWord(), "");
}

TEST_F(EzScannerTest, SymbolNamesPrintAsTheDiagnosticsExpect)
{
    char buffer[32];
    symbolString(beginSy, buffer);
    EXPECT_STREQ(buffer, "<beginSy>");
    symbolString(xOrSy, buffer);
    EXPECT_STREQ(buffer, "<xOrSy>");
    // symbolString() has no name for these codes, and -1 lies outside the symbols altogether. The
    // buffer still holds "<xOrSy>" when the loop starts, so the empty result shows that it is
    // cleared and not just left alone.
    for (int code : std::vector<int>{addSy, arraySy, orSy, externSy, modSy, scriptSy, eofSy, -1}) {
        // Cleared for each code, because the comparison below expects exactly one message in the
        // trace.
        trace.clear();
        symbolString(code, buffer);
        EXPECT_STREQ(buffer, "") << code;
        EXPECT_EQ(trace.text(), "symbolString() - Unrecognized symbol number " + std::to_string(code) + "\n");
    }
    ASSERT_TRUE(openText("+ ARRAY || MOD", true));
    // Drops what opening may have written, so that the final comparison covers only the print
    // calls.
    trace.clear();
    printSymbol();
    printExpectedSymbol(semicolon);
    ASSERT_TRUE(readSymbol());
    printSymbol();
    ASSERT_TRUE(readSymbol());
    printSymbol();
    ASSERT_TRUE(readSymbol());
    printSymbol();
    // printSymbol() knows names that symbolString() does not: it prints <addSy>, <arraySy> and
    // <orSy> for codes rejected above, while MOD, symbol 37, is unknown to both. The text is
    // compared whole, so a change to spelling or spacing in the diagnostics has to be made here as
    // well.
    EXPECT_EQ(trace.text(),
              "curent symbol: 0, <addSy>\n"
              "<semicolon> symbol nr.59 expected but found symbol 0\n"
              "curent symbol: 2, <arraySy>\n"
              "curent symbol: 5, <orSy>\n"
              "printSymbol() : unrecognized Symbol = 37\n");
}
