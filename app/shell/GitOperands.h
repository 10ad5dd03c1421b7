#pragma once

#include <QString>

namespace brantel {

// git takes an operand that begins with "-" for an option ("-f" would force a checkout, a
// remote named "--upload-pack=..." would run a program), so such names from the user or the
// repository are refused. The error text, or "" when the name may be used.
QString dashNameError(const QString& what, const QString& name);

} // namespace brantel
