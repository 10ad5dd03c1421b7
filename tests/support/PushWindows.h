// The push progress windows a push leaves open. Header-only, for test programs that link the
// hosting library.
#pragma once

#include <QApplication>
#include <QWidget>

#include "PushProgressWindow.h"

namespace brantel::test {

// The window the last push opened; null when none is open.
inline hosting::PushProgressWindow* lastPushWindow()
{
    hosting::PushProgressWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<hosting::PushProgressWindow*>(widget))
            found = window;
    return found;
}

inline void closePushWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<hosting::PushProgressWindow*>(widget))
            delete widget;
}

} // namespace brantel::test
