#pragma once

#include <QString>

#include "ConsoleStartupRunner.h"

namespace brantel::console {

// Collects the Info channel's messages through the log's own callback, for a start that builds
// no console window. It takes the Info callback while it exists, so one lives at a time; what a
// thread logs while a capture is on is collected at once.
class LogInfoCapture final : public ConsoleInfoCapture {
public:
    LogInfoCapture();
    ~LogInfoCapture();
    LogInfoCapture(const LogInfoCapture&) = delete;
    LogInfoCapture& operator=(const LogInfoCapture&) = delete;

    void beginInfoCapture() override;
    QString takeInfoCapture() override;
};

} // namespace brantel::console
