/*
 * Gathers info messages in file-level state, since the registered callback is a free function with
 * no object to write to. One lock guards both the flag and the text.
 */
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
    const QString text = QString::fromUtf8(message.c_str());
    const std::lock_guard<std::mutex> guard(captureLock);
    if (capturing)
        captured.append(text);
}

} // namespace

LogInfoCapture::LogInfoCapture() {
    Vantorel::Log::registerCallback(captureInfo, Vantorel::Log::Info);
}

LogInfoCapture::~LogInfoCapture() {
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
    // A message still on its way in takes the same lock: its text is either cleared here or
    // dropped because capturing is off.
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
