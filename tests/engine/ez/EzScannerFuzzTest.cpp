/*
 * Feeds damaged source text to the scanner and checks that it reaches the end or reports an error
 * within a bounded number of symbols. Each round copies one of the seed texts, lets mutate()
 * damage it and passes the result to scanAll(), which reads symbols and drives the symbol table
 * along with them. Scanner and diagnostics outlive a round, so scanAll() resets and reopens them
 * before it reads.
 */
#include "EzFrontEndTestSupport.h"
#include "TestPaths.h"

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace ezfront;

namespace {

std::string readFixture(const char* name)
{
    // Binary mode hands over the bytes as stored, with no translation of line ends.
    std::ifstream in(brantel::test::sourceDir().toStdString() + "/tests/engine/ez/data/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each piece keeps its newline, so joining the pieces gives back the same text.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        // A last line without a newline ends at the final byte: in "a\nbc" the second piece starts
        // at 2, end becomes 3, and the length 3 - 2 + 1 takes "bc".
        if (end == std::string::npos)
            end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

// Bytes that steer the scanner into its special paths.
const char interesting[] = {'\0', '"', '\'', '|', '(', '*', ')', '/', '.', ':', '-', '\n', '\r',
                            '\x7f', '\x80', '\xff', '\x01', '7', 'A', '_'};

std::string mutate(const std::string& source, std::mt19937& random)
{
    std::string text = source;
    // Gives an index from 0 to n - 1; the fallback to 1 avoids a modulo by zero.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % (n ? n : 1)); };
    switch (random() % 3) {
    case 0:
        // The + 1 makes the full length a possible result, so a cut can leave anything from
        // nothing to the whole text.
        text.resize(pick(text.size() + 1));
        break;
    case 1:
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0 && !text.empty(); --flips) {
            char byte = random() % 2 ? interesting[pick(sizeof interesting)] : static_cast<char>(random());
            text[pick(text.size())] = byte;
        }
        break;
    default: {
        std::vector<std::string> lines = splitLines(text);
        if (lines.size() > 1)
            std::swap(lines[pick(lines.size())], lines[pick(lines.size())]);
        text.clear();
        for (const std::string& line : lines)
            text += line;
        break;
    }
    }
    return text;
}

class EzScannerFuzzTest : public EzFrontEndTest {
protected:
    // Scans to the end or the first error, declaring names and nesting scopes on the way as a
    // parser would; returns how many symbols were read.
    int scanAll(const std::string& text, bool fold, bool* ended, bool* failed)
    {
        resetDiagnostics();
        bool ok = openText(text, fold, "mutated");
        initSymbolTable();
        openScope();
        int steps = 0;
        // A symbol uses up at least one character, so a scanner that moves forward stays within
        // this bound; one that stands still runs past it and leaves *ended false.
        const int bound = static_cast<int>(text.size()) + 1;
        while (ok && ezScanner.sym != eofSy && steps <= bound) {
            switch (ezScanner.sym) {
            case ident:
                if (steps % 2)
                    searchId();
                else if (IdRecord* record = declareId(variableKind, true))
                    allocAddress(record);
                break;
            case beginSy:
            case leftBrace:
                openScope();
                break;
            case endSy:
            case rightBrace:
                // Stray END or } symbols in damaged text must not unwind the base scopes, so
                // nothing is closed at level 2 or below.
                if (currentLevel() > 2)
                    closeScope();
                break;
            default:
                break;
            }
            ok = readSymbol();
            ++steps;
        }
        *ended = !ok || ezScanner.sym == eofSy;
        *failed = !ok;
        if (!ok) {
            EXPECT_EQ(compileError.failed, 1);
        }
        trace.clear();
        return steps;
    }
};

} // namespace

TEST_F(EzScannerFuzzTest, MutatedSourcesEndOrFailWithinTheirLength)
{
    struct Seed {
        std::string text;
        bool fold;
    };
    const std::vector<Seed> seeds = {
        {readFixture("scanner.ez"), true},
        {readFixture("scanner.d"), false},
        {"PROGRAM p: DECLARE (a, b) INTEGER; SET a := 'x'; (* c *) OUTPUT \"s\" || b; END PROGRAM p;", true},
    };
    int errors = 0, ends = 0;
    for (size_t s = 0; s < seeds.size(); ++s) {
        for (unsigned round = 0; round < 250; ++round) {
            // The generator depends only on seed and round, and 250 rounds stay below the step of
            // 1000, so no two rounds share a start value and the numbers in a failure message are
            // enough to replay it.
            std::mt19937 random(static_cast<unsigned>(s * 1000 + round));
            std::string text = mutate(seeds[s].text, random);
            bool ended = false, failed = false;
            int steps = scanAll(text, seeds[s].fold, &ended, &failed);
            ASSERT_TRUE(ended) << "seed " << s << " round " << round;
            ASSERT_LE(steps, static_cast<int>(text.size()) + 1) << "seed " << s << " round " << round;
            ++(failed ? errors : ends);
        }
    }
    // Both outcomes must occur, otherwise the damage would be exercising only one side of the
    // scanner.
    EXPECT_GT(errors, 0);
    EXPECT_GT(ends, 0);
}
