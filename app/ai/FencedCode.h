#pragma once

#include <QPair>
#include <QString>

namespace brantel::ai {

// Splits a model reply at its fence lines (lines starting with three backquotes, dropped):
// first the prose outside the fences, second the lines inside them, every block in order; an
// unclosed fence sends the rest of the text to the code. Both end-trimmed.
QPair<QString, QString> splitFencedCode(const QString& text);

} // namespace brantel::ai
