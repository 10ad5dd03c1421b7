/*
 * Checks how the front end records errors: the fields of compileError, the text written to the
 * trace, and the lines that reach the error log. Each parser test starts with beginCompilation,
 * which leaves the first symbol already read, and then moves through the source with expectSymbol
 * or readSymbol before provoking an error. compileError and trace are shared state, so trace is
 * cleared just before a step whose exact text is compared.
 */
#include "EzFrontEndTestSupport.h"

#include <mutex>
#include <string>
#include <vector>

#include "Log.h"

using namespace Vantorel;
using namespace ezfront;

namespace {

// Shared with the log callback, which is a plain function and cannot carry a pointer to the test.
// The lines persist between tests, so a test clears them first.
std::vector<std::string>& loggedErrors()
{
    static std::vector<std::string> lines;
    return lines;
}

void recordError(Str message)
{
    // A null text is stored as an empty line, because a std::string must not be built from null.
    loggedErrors().push_back(message.c_str() ? message.c_str() : "");
}

class EzDiagnosticsTest : public EzFrontEndTest {};

} // namespace

TEST_F(EzDiagnosticsTest, AMissingSemicolonReportsTheExpectedSymbolWithItsLine)
{
    ASSERT_TRUE(beginCompilation("DECLARE x INTEGER\nSET y := 1;", true));
    ASSERT_TRUE(expectSymbol(declareSy));
    ASSERT_TRUE(expectSymbol(ident));
    ASSERT_TRUE(expectSymbol(ident));
    trace.clear();
    EXPECT_FALSE(expectSymbol(semicolon));
    EXPECT_EQ(trace.text(), "\n\nERROR:\n"
                            "<semicolon> symbol nr.59 expected but found symbol 60\n"
                            "symbol out of place\n"
                            "curent symbol: 60, <setSy>\n"
                            "Press <RETURN> to access OUTPUT code\n");
    EXPECT_STREQ(compileError.message, "symbol out of place\nexpecting symbol <semicolon> line 2 near SET\n");
    EXPECT_EQ(compileError.code, symbolOutOfPlaceCode);
    EXPECT_EQ(compileError.line, 2);
    EXPECT_EQ(compileError.foundSymbol, setSy);
    EXPECT_EQ(compileError.expectedSymbol, semicolon);
    EXPECT_EQ(compileError.failed, 1);
    EXPECT_EQ(ezScanner.sym, setSy) << "nothing is read past a symbol out of place";
}

TEST_F(EzDiagnosticsTest, ConfirmSymbolTestsWithoutReadingOn)
{
    ASSERT_TRUE(beginCompilation("a ) b", false));
    EXPECT_TRUE(confirmSymbol(ident));
    EXPECT_EQ(ezScanner.sym, ident);
    // Still fails on a, because the successful confirmation above did not move on to the
    // parenthesis.
    EXPECT_FALSE(confirmSymbol(rightParen));
    EXPECT_STREQ(compileError.message, "symbol out of place\nexpecting to confirm symbol <rightParen> line 1 near a\n");
    EXPECT_EQ(compileError.code, symbolNotConfirmedCode);
    EXPECT_EQ(compileError.foundSymbol, ident);
    EXPECT_EQ(compileError.expectedSymbol, rightParen);
}

// The ident matches, but reading the symbol after it fails on the lone bar. The result is false
// with the scanner's code 10, and expectedSymbol stays at -1 because nothing was out of place.
TEST_F(EzDiagnosticsTest, ExpectSymbolPassesALexicalErrorUpwards)
{
    ASSERT_TRUE(beginCompilation("a |", false));
    EXPECT_FALSE(expectSymbol(ident));
    EXPECT_EQ(compileError.code, 10);
    EXPECT_EQ(compileError.expectedSymbol, -1);
}

TEST_F(EzDiagnosticsTest, NearMessagesNameTheLastWordOrOnlyTheLine)
{
    ASSERT_TRUE(beginCompilation(";\n;", true));
    EXPECT_FALSE(reportErrorNear("\n Identifier expected\n", 29));
    EXPECT_STREQ(compileError.message, "\n Identifier expected\n near line 1");
    ASSERT_TRUE(readSymbol());
    EXPECT_EQ(compileError.line, 1);

    // The text before the name takes 63 characters, so 192 of the 300 letters fit in the 255 that
    // are kept. After two reads the current symbol is 5, yet the message names the last word.
    std::string name(300, 'L');
    ASSERT_TRUE(beginCompilation("x " + name + " 5", true));
    ASSERT_TRUE(readSymbol());
    ASSERT_TRUE(readSymbol());
    trace.clear();
    EXPECT_FALSE(reportErrorNear("Identifier expected for iteration target", 18));
    std::string full = "Identifier expected for iteration target near line 1 at symbol " + name;
    EXPECT_EQ(std::string(compileError.message), full.substr(0, 255));
    EXPECT_EQ(compileError.code, 18);
    // The second error replaces the first; the compilation stays failed.
    EXPECT_FALSE(reportError("Unrecognized statement", 3));
    EXPECT_STREQ(compileError.message, "Unrecognized statement");
    EXPECT_EQ(compileError.code, 3);
    EXPECT_EQ(compileError.failed, 1);

    // After a reset, -1 means no line or symbol, while code and failed return to 0.
    resetDiagnostics();
    EXPECT_STREQ(compileError.message, "");
    EXPECT_EQ(compileError.line, -1);
    EXPECT_EQ(compileError.foundSymbol, -1);
    EXPECT_EQ(compileError.expectedSymbol, -1);
    EXPECT_EQ(compileError.failed, 0);
    EXPECT_EQ(compileError.code, 0);
}

TEST_F(EzDiagnosticsTest, AFatalLimitFailsTheCompilationAndReachesTheErrorLog)
{
    ASSERT_TRUE(beginCompilation("PROGRAM p:", true));
    loggedErrors().clear();
    // Registered only around the call, so errors logged by other tests are not collected.
    Log::registerCallback(&recordError, Log::Error);
    bool result = reportFatal("Internal error in integerComparison");
    Log::registerCallback(nullptr, Log::Error);
    EXPECT_FALSE(result);
    EXPECT_STREQ(compileError.message, "Internal error in integerComparison");
    EXPECT_EQ(compileError.code, fatalLimitCode);
    EXPECT_EQ(compileError.failed, 1);
    EXPECT_EQ(compileError.line, 1);
    EXPECT_EQ(trace.text(), "Internal error in integerComparison\ncurent symbol: 49, <progSy>\n"
                            "Press <RETURN> to access OUTPUT code\n");
    ASSERT_EQ(loggedErrors().size(), 2u);
    EXPECT_NE(loggedErrors()[0].find("Internal error in integerComparison"), std::string::npos);
    EXPECT_NE(loggedErrors()[1].find("Press <RETURN> to access OUTPUT code"), std::string::npos);
}

TEST_F(EzDiagnosticsTest, SymbolSetsHoldCodesUpTo127)
{
    // The codes sit at both ends of the range and on either side of 64. Adding 128 or -1 must have
    // no effect, which the loop from -2 to 129 checks.
    SymbolSet set;
    for (int code : {0, 63, 64, 87, 127})
        symbolSetAdd(set, code);
    symbolSetAdd(set, 128);
    symbolSetAdd(set, -1);
    for (int code = -2; code < 130; ++code) {
        bool member = code == 0 || code == 63 || code == 64 || code == 87 || code == 127;
        EXPECT_EQ(symbolSetHas(set, code), member) << code;
    }
    symbolSetClear(set);
    EXPECT_FALSE(symbolSetHas(set, 64));
}
