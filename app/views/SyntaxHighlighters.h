#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

namespace brantel::views {

struct HighlightingRule {
    QRegularExpression pattern;
    QTextCharFormat format;
};

// The code translation review's colouring: ordered rules, a later match replacing an earlier
// one's format, each line by itself (no construct spans lines).
class HaskellSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit HaskellSyntaxHighlighter(QTextDocument* document);
    ~HaskellSyntaxHighlighter() override;

protected:
    void highlightBlock(const QString& text) override;

private:
    QList<HighlightingRule> highlightingRules;
};

class PythonSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit PythonSyntaxHighlighter(QTextDocument* document);
    ~PythonSyntaxHighlighter() override;

protected:
    void highlightBlock(const QString& text) override;

private:
    QList<HighlightingRule> highlightingRules;
};

} // namespace brantel::views
