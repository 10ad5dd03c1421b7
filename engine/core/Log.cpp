/*
 * Hands log messages to the callback, history, optional queue and optional file of their channel,
 * all kept in one process-wide state. Most forms end in dispatch; the plain ones add a prefix for
 * the file, the formatted ones build their text first and pass none. Histories fill from the
 * start, but files and queues receive nothing until enableFiles and createQueues have run. Where a
 * form shows a message box, it does so before it records anything.
 */
#include "Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "File.h"
#include "LogHistory.h"
#include "LogQueue.h"
#include "LogStream.h"
#include "Str.h"

namespace Vantorel {

namespace {

constexpr int channelCount = 5;
// One more than the channels: Notify, type 5, has a callback slot but no history, queue or file,
// so it must not be used to index channels.
constexpr int callbackCount = 6;

struct Channel {
    File file;
    // Keeps the prefix and the text of one message together in the file.
    std::mutex fileMutex;
    LogHistory history{100};
    // Null until createQueues; once set it is neither replaced nor freed here, so a pointer read
    // from it stays usable.
    std::atomic<LogQueue*> queue{nullptr};
};

struct LogState {
    Channel channels[channelCount];
    std::atomic<LogCallback> callbacks[callbackCount] = {};
    std::atomic<bool> messageBoxes{true};
    std::mutex handlerMutex;
    Log::MessageBoxHandler messageBoxHandler;
    std::mutex queueMutex;
};

// Never freed: static objects of other modules may log while the process exits.
LogState& state()
{
    static LogState* instance = new LogState();
    return *instance;
}

// The histories exist before the entry function runs, as callers may rely on.
const bool stateBuilt = (state(), true);

void showMessageBox(const char* title, const Str& message)
{
    LogState& s = state();
    if (!s.messageBoxes.load(std::memory_order_acquire))
        return;
    Log::MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(s.handlerMutex);
        handler = s.messageBoxHandler;
    }
    // Called without the lock: the box is modal and blocks only this thread.
    if (handler)
        handler(title, orEmpty(message));
}

// Takes no lock, and the callback gets its own copy of the text. A callback that logs to its own
// channel is called again from inside itself.
void callBack(int type, const Str& message)
{
    if (LogCallback callback = state().callbacks[type].load(std::memory_order_acquire))
        callback(message);
}

void keep(int type, const Str& message)
{
    Channel& channel = state().channels[type];
    channel.history.add(message);
    if (LogQueue* queue = channel.queue.load(std::memory_order_acquire))
        queue->push(message);
}

// prefix null: the formatted forms write the text alone.
void writeFile(int type, const char* prefix, const Str& message, bool nullMessage)
{
    Channel& channel = state().channels[type];
    std::lock_guard<std::mutex> guard(channel.fileMutex);
    FILE* handle = channel.file.getHandle();
    if (!handle)
        return;
    if (prefix)
        channel.file.write(prefix, static_cast<int>(std::strlen(prefix)));
    if (message.isEmpty()) {
        if (nullMessage)
            channel.file.write("null msg", 8);
    } else if (message.length() <= Log::maxFileRecordBytes) {
        channel.file.write(message.c_str(), message.length());
    } else {
        // Cut at a character's start, so that the file stays UTF-8.
        const char* text = message.c_str();
        int kept = Log::maxFileRecordBytes;
        // text[kept] is the first byte left out; while it is a continuation byte (10xxxxxx), the
        // cut lies inside a character. If a three-byte character starts at 65535, byte 65536 is
        // its second, so kept drops to 65535 and the whole character is left out.
        while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
            --kept;
        channel.file.write(text, kept);
        char note[96];
        const int n = std::snprintf(note, sizeof note, "\n[... %d more bytes of this record are not in the log ...]\n",
                                    message.length() - kept);
        channel.file.write(note, n);
    }
    // Flushed after each message, so that what was logged is not lost in the stream's buffer if
    // the process crashes.
    std::fflush(handle);
}

void dispatch(int type, const Str& message, const char* prefix, bool nullMessage)
{
    callBack(type, message);
    keep(type, message);
    writeFile(type, prefix, message, nullMessage);
}

Str formatted(const char* format, va_list args)
{
    Str text;
    text.vformat(format, args);
    return text;
}

} // namespace

void Log::info(const Str& message)
{
    if (message.isEmpty())
        return;
    dispatch(Info, message, "info:", false);
}

void Log::info(const Str& message, const Str& fileText)
{
    // Only message decides whether anything is logged; with an empty fileText the callback and
    // history still get message, and the file gets the bare prefix.
    if (message.isEmpty())
        return;
    callBack(Info, message);
    keep(Info, message);
    writeFile(Info, "info:", fileText, false);
}

void Log::warning(const Str& message)
{
    // The handler returns once its box is closed, so the callback, history and file get the
    // warning only after that.
    showMessageBox("Warning", message);
    dispatch(Warning, message, "warning:", false);
}

void Log::error(const Str& message)
{
    showMessageBox("Error", message);
    // An empty text still leaves a record: the last argument makes writeFile put "null msg" after
    // the prefix.
    dispatch(Error, message, "error:", true);
}

void Log::deviceError(const Str& message)
{
    dispatch(Error, message, "error:", true);
}

void Log::debug(const Str& message)
{
    if (message.isEmpty())
        return;
    dispatch(Debug, message, "debug:", false);
}

void Log::print(const Str& message)
{
    dispatch(Print, message, "print:", true);
}

void Log::infof(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Str text = formatted(format, args);
    va_end(args);
    // There is no check for empty text as in info: an empty result still reaches the callback and
    // takes up a history slot.
    dispatch(Info, text, nullptr, false);
}

void Log::warningf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Str text = formatted(format, args);
    va_end(args);
    dispatch(Warning, text, nullptr, false);
}

void Log::errorf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Str text = formatted(format, args);
    va_end(args);
    // Comes after va_end because the box needs the finished text and may block for long.
    showMessageBox("Error", text);
    dispatch(Error, text, nullptr, false);
}

void Log::debugf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Str text = formatted(format, args);
    va_end(args);
    dispatch(Debug, text, nullptr, false);
}

void Log::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Str text = formatted(format, args);
    va_end(args);
    callBack(Print, text);
    // The text enters the histories and queues of both Info and Print, though only the Print
    // callback is called.
    keep(Info, text);
    keep(Print, text);
    if (!text.isEmpty())
        std::fwrite(text.c_str(), 1, static_cast<size_t>(text.length()), stdout);
    std::fflush(stdout);
}

LogStream Log::infoStream()
{
    // The codes passed by the five stream functions run 0 to 4 in the order they stand here,
    // unlike Type, where Info is 3 and Error is 0.
    return LogStream(0);
}

LogStream Log::warningStream()
{
    return LogStream(1);
}

LogStream Log::errorStream()
{
    return LogStream(2);
}

LogStream Log::debugStream()
{
    return LogStream(3);
}

LogStream Log::printStream()
{
    return LogStream(4);
}

void Log::notify(const Str& message)
{
    callBack(Notify, message);
}

void Log::registerCallback(LogCallback callback, int type)
{
    if (type < 0 || type >= callbackCount) {
        std::printf("Error : undefined type %d in register callback\n", type);
        return;
    }
    // Replaces the earlier callback of this type; null removes it, since callBack tests the
    // pointer before calling.
    state().callbacks[type].store(callback, std::memory_order_release);
}

void Log::enableFiles(const Str& folder)
{
    // On the first call no stream is set yet, so this line reaches the debug callback and history
    // but not the new file.
    Log::debugf("Log::enableFiles(%s)", orEmpty(folder));
    static const struct {
        int type;
        const char* name;
    } files[] = {
        {Info, "log-info.txt"},
        {Error, "log-error.txt"},
        {Warning, "log-warning.txt"},
        {Debug, "log-debug.txt"},
        {Print, "log-print.txt"},
    };
    for (const auto& entry : files) {
        const Str path = folder + Str(entry.name);
        // The earlier run's file is removed and a new one made rather than emptied in place: ext4
        // writes out a file emptied in place when it is closed, and emptying it again waits for
        // that write, milliseconds at every start that follows another. A symbolic link is left
        // to be written through.
        struct stat earlier;
        if (::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode))
            ::unlink(path.c_str());
        // Created outside the channel's lock: a failure logs through Log::error.
        FILE* handle = File::create(path);
        Channel& channel = state().channels[entry.type];
        // Keeps writeFile from using the old stream while it is closed and exchanged.
        std::lock_guard<std::mutex> guard(channel.fileMutex);
        // A second call replaces the streams; the old ones would otherwise stay open.
        if (FILE* old = channel.file.getHandle())
            std::fclose(old);
        channel.file.setHandle(handle);
    }
}

void Log::createQueues()
{
    LogState& s = state();
    // Without this lock two callers could both find a null queue and each create one, losing the
    // first. Existing queues are kept, so a second call does not invalidate pointers from
    // getQueue.
    std::lock_guard<std::mutex> guard(s.queueMutex);
    for (int type : {Info, Error, Warning, Debug, Print}) {
        Channel& channel = s.channels[type];
        if (!channel.queue.load(std::memory_order_acquire))
            channel.queue.store(new LogQueue(2000), std::memory_order_release);
    }
}

void Log::disableMessageBoxes()
{
    state().messageBoxes.store(false, std::memory_order_release);
}

bool Log::messageBoxesEnabled()
{
    return state().messageBoxes.load(std::memory_order_acquire);
}

LogHistory* Log::getInfoHistory()
{
    return &state().channels[Info].history;
}

LogHistory* Log::getHistory(int type)
{
    if (type < 0 || type >= channelCount)
        return nullptr;
    return &state().channels[type].history;
}

LogQueue* Log::getQueue(int type)
{
    if (type < 0 || type >= channelCount)
        return nullptr;
    return state().channels[type].queue.load(std::memory_order_acquire);
}

void Log::setMessageBoxHandler(MessageBoxHandler handler)
{
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.handlerMutex);
    // An empty handler stops further boxes; a thread already showing one runs its own copy and is
    // not affected.
    s.messageBoxHandler = std::move(handler);
}

} // namespace Vantorel
