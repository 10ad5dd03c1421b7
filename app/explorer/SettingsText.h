#pragma once

#include <QString>

#include "DicDocument.h"
#include "StrText.h"

namespace brantel::explorer {

// A text of a settings group, empty when the group or the key is missing.
inline QString groupText(Vantorel::DicDocument& document, const char* group, const char* key)
{
    if (!document.has(group))
        return QString();
    Vantorel::DicVar* node = document.getVar(group);
    return node->has(key) ? toQString(node->get(key)->getValue()) : QString();
}

} // namespace brantel::explorer
