#pragma once

#include <QString>

#include "GameScript.h"
#include "StrText.h"

namespace brantel::ai {

// A column of a row that DatabaseClient::select returned, as UTF-8 text; empty when the row has
// no such column.
inline QString databaseRowText(Vantorel::GameScript& row, const char* column) {
    const Vantorel::Str name(column);
    return row.has(name) ? toQString(row.getString(name)) : QString();
}

} // namespace brantel::ai
