#include "LogInfoCapture.h"

#include <mutex>
#include <utility>

#include "Log.h"

namespace brantel::console {

namespace {

std::mutex captureLock;
bool capturing = false;
QString captured;

void captureInfo(Vantorel::Str message) {
    const std::lock_guard<std::mutex> guard(captureLock);
    if (capturing)
        captured.append(QString::fromUtf8(message.c_str()));
}

} // namespace

LogInfoCapture::LogInfoCapture() {
    Vantorel::Log::registerCallback(captureInfo, Vantorel::Log::Info);
}

LogInfoCapture::~LogInfoCapture() {
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
    const std::lock_guard<std::mutex> guard(captureLock);
    capturing = false;
    captured.clear();
}

void LogInfoCapture::beginInfoCapture() {
    const std::lock_guard<std::mutex> guard(captureLock);
    capturing = true;
    captured.clear();
}

QString LogInfoCapture::takeInfoCapture() {
    const std::lock_guard<std::mutex> guard(captureLock);
    capturing = false;
    return std::exchange(captured, QString());
}

} // namespace brantel::console
