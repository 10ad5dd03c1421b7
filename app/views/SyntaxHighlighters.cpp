/*
 * Colours Haskell and Python source with regular expressions. Each constructor fills its rule list
 * once; Qt then calls highlightBlock() for a line that needs colouring, and highlightWith() runs
 * the whole list over it. The order in which a constructor adds its rules is therefore part of the
 * result: general rules come first and comments last.
 */
#include "SyntaxHighlighters.h"

#include <QColor>
#include <QTextDocument>

#include <initializer_list>

namespace brantel::views {

namespace {

QTextCharFormat colour(const char* name, bool bold) {
    QTextCharFormat format;
    format.setForeground(QBrush(QColor(QLatin1String(name))));
    // A later setFormat() replaces the whole format, not just the colour, so a word made bold by
    // one rule loses its weight when a plain rule covers it.
    if (bold)
        format.setFontWeight(700);
    return format;
}

void addPattern(QList<HighlightingRule>& rules, const QString& pattern, const char* name, bool bold) {
    rules.append({QRegularExpression(pattern), colour(name, bold)});
}

// The word boundaries keep a word from matching inside a longer one: "in" colours neither "int"
// nor "main". The words go into the pattern unescaped, so they must not contain characters special
// to regular expressions.
void addWords(QList<HighlightingRule>& rules, std::initializer_list<const char*> words, const char* name, bool bold) {
    for (const char* word : words)
        addPattern(rules, QStringLiteral("\\b") + QLatin1String(word) + QStringLiteral("\\b"), name, bold);
}

// The body both highlighters share; setFormat is protected, so each passes its own.
template <typename SetFormat>
void highlightWith(const QList<HighlightingRule>& rules, const QString& text, SetFormat setFormat) {
    for (const HighlightingRule& rule : rules) {
        // Takes the matches of one rule from left to right without overlap. Offsets and lengths
        // count UTF-16 units, as setFormat() expects.
        for (auto it = rule.pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), rule.format);
        }
    }
}

const char* const keywordColour = "#569CD6";
const char* const typeColour = "#4EC9B0";
const char* const operatorColour = "#D4D4D4";
const char* const constantColour = "#B5CEA8";
const char* const stringColour = "#D69D85";
const char* const commentColour = "#608B4E";

} // namespace

// The base class attaches to the document but leaves the first colouring to the event loop, so the
// rules are in place before highlightBlock() runs.
HaskellSyntaxHighlighter::HaskellSyntaxHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    auto& rules = highlightingRules;
    addWords(rules,
             {"if", "then", "else", "module", "import", "data", "type", "newtype", "class", "instance", "where",
              "case", "of", "do", "let", "in", "deriving", "hiding", "qualified", "as", "forall", "default",
              "return", "pure", "when", "unless"},
             keywordColour, true);
    addWords(rules, {"Int", "Integer", "Float", "Double", "Char", "String", "Bool", "Maybe", "Either", "IO", "Monad"},
             typeColour, true);
    // Alternatives are tried from left to right, so "==" is taken as two matches of "=". Both get
    // the same colour, so the order within this pattern does not show.
    addPattern(rules, QStringLiteral("=|->|<-|::|\\.|\\+|\\-|\\*|\\/|==|/=|<=|>=|<|>|&&|\\|\\||\\$|\\.|:`"),
               operatorColour, false);
    addWords(rules, {"True", "False", "Nothing", "Just", "Left", "Right"}, constantColour, false);
    addPattern(rules, QStringLiteral("\".*\""), stringColour, false);
    // Has to stay last: in "-- if x" the word rule first makes "if" bold, and this rule then
    // covers the line from the dashes to its end.
    addPattern(rules, QStringLiteral("--[^\n]*"), commentColour, false);
}

HaskellSyntaxHighlighter::~HaskellSyntaxHighlighter() = default;

void HaskellSyntaxHighlighter::highlightBlock(const QString& text) {
    highlightWith(highlightingRules, text,
                  [this](int start, int length, const QTextCharFormat& format) { setFormat(start, length, format); });
}

PythonSyntaxHighlighter::PythonSyntaxHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    auto& rules = highlightingRules;
    addWords(rules,
             {"def", "class", "import", "from", "return", "if", "elif", "else", "while", "for", "in", "try",
              "except", "finally", "with", "as", "pass", "break", "continue", "raise", "assert", "del", "lambda",
              "yield", "global", "nonlocal", "async", "await"},
             keywordColour, true);
    addWords(rules,
             {"int", "float", "str", "list", "dict", "tuple", "set", "bool", "None", "object", "Exception",
              "BaseException", "True", "False", "self", "cls"},
             typeColour, true);
    addPattern(rules,
               QStringLiteral("=|==|!=|<=|>=|<|>|\\+|\\-|\\*|\\/|//|%|\\*\\*|\\+=|\\-=|\\*=|\\/=|//=|%=|\\*\\*=|\\.|\\,|"
                              "\\:|\\(|\\)|\\[|\\]|\\{|\\}|\\@|\\->|\\|\\||&&|\\!|\\~|\\^|\\&"),
               operatorColour, false);
    // These three are also in the type list above. Coming later, this rule wins and shows them in
    // the constant colour without bold.
    addWords(rules, {"True", "False", "None"}, constantColour, false);
    addPattern(rules, QStringLiteral("\".*\""), stringColour, false);
    addPattern(rules, QStringLiteral("'.*'"), stringColour, false);
    addPattern(rules, QStringLiteral("\"\"\"[\\s\\S]*?\"\"\""), stringColour, false);
    addPattern(rules, QStringLiteral("'''[\\s\\S]*?'''"), stringColour, false);
    // Digits inside a name are left alone, as "x1" has no boundary before the 1. "3.14" gives two
    // matches, 3 and 14.
    addPattern(rules, QStringLiteral("\\b[0-9]+\\b"), constantColour, false);
    // The rule above cannot match "0x1F", because its 0 is followed by another word character, so
    // hexadecimal numbers need their own.
    addPattern(rules, QStringLiteral("\\b0x[0-9A-Fa-f]+\\b"), constantColour, false);
    // Tied to the start of the line, so the "@" in "a @b" keeps the operator colour. In "@a.b"
    // only "@a" is matched.
    addPattern(rules, QStringLiteral("^\\s*@\\w+"), "#C586C0", false);
    // Stays last for the same reason as the Haskell comment rule.
    addPattern(rules, QStringLiteral("#[^\n]*"), commentColour, false);
}

PythonSyntaxHighlighter::~PythonSyntaxHighlighter() = default;

void PythonSyntaxHighlighter::highlightBlock(const QString& text) {
    highlightWith(highlightingRules, text,
                  [this](int start, int length, const QTextCharFormat& format) { setFormat(start, length, format); });
}

} // namespace brantel::views
