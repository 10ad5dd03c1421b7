/*
 * Sends the collected text from the destructor, whose body still sees the Str base intact because
 * bases are destroyed after it.
 */
#include "LogStream.h"

namespace Vantorel {

LogStream::LogStream(int level) : level(level) {}

LogStream::~LogStream()
{
    const Str& text = *this;
    switch (level) {
    case 0: Log::info(text); break;
    case 1: Log::warning(text); break;
    case 2: Log::error(text); break;
    case 3: Log::debug(text); break;
    case 4: Log::print(text); break;
    case 5: Log::notify(text); break;
    default: break;
    }
}

} // namespace Vantorel
