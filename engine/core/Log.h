#pragma once

#include <functional>

// Str.h may itself include this header before it defines Str; everything below uses Str
// only by reference or through pointers, so the forward declaration is enough.
#include "Str.h"

namespace Vantorel {

class Str;
class LogHistory;
class LogQueue;
class LogStream;

// Receives a copy of each message of the channel it is registered for. Runs on the
// logging thread: a callback that touches widgets must hand the text to the GUI thread.
typedef void (*LogCallback)(Str message);

// Process-wide logging with five channels (info, warning, error, debug, print) plus the
// notify slot. Safe to call from any thread at any time; never throws, never fails. A record in
// a log file is at most maxFileRecordBytes long, its rest replaced by a line saying so.
class Log {
public:
    // Callback types, as taken by registerCallback; also the index of each channel.
    enum Type { Error = 0, Warning = 1, Debug = 2, Info = 3, Print = 4, Notify = 5 };
    static constexpr int maxFileRecordBytes = 64 * 1024;

    // Shows a modal box titled title with text and returns once it is closed.
    using MessageBoxHandler = std::function<void(const char* title, const char* text)>;

    static void info(const Str& message);
    // message to the callback and the history, fileText to the info file in its place: a text
    // shown whole (a console result) may be logged in a shorter form.
    static void info(const Str& message, const Str& fileText);
    static void warning(const Str& message);
    static void error(const Str& message);
    // A missing optional device (a sound output): the error channel and its file, never a
    // box; the window says it in its status bar and takes input at once.
    static void deviceError(const Str& message);
    static void debug(const Str& message);
    static void print(const Str& message);

    static void infof(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void warningf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void debugf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The print channel's formatted form goes to standard output, not to its file.
    static void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Include LogStream.h to use these.
    static LogStream infoStream();
    static LogStream warningStream();
    static LogStream errorStream();
    static LogStream debugStream();
    static LogStream printStream();

    static void notify(const Str& message);
    static void registerCallback(LogCallback callback, int type);

    // folder must end in a separator: the file names are appended to it as they are.
    static void enableFiles(const Str& folder);
    static void createQueues();
    static void disableMessageBoxes();
    static bool messageBoxesEnabled();

    static LogHistory* getInfoHistory();
    // The history and queue of a channel by callback type 0 to 4; null for other types
    // and for a queue not created yet.
    static LogHistory* getHistory(int type);
    static LogQueue* getQueue(int type);

    // The engine shows no widgets itself: the shell installs the handler that shows the
    // start-up boxes. Without a handler no box is shown.
    static void setMessageBoxHandler(MessageBoxHandler handler);
};

} // namespace Vantorel
