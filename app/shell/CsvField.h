#pragma once

#include <QString>

namespace brantel {

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break, or always
// when asked, with its quotes doubled. With guardFormula a text that a spreadsheet would run as
// a formula (it begins with "=", "+", "-", "@", a tab or a carriage return) gets a leading "'".
QString csvField(const QString& text, bool guardFormula, bool alwaysQuoted = false);

} // namespace brantel
