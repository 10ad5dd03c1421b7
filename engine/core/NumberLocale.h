#pragma once

namespace Vantorel {

// Numbers in files, settings, scripts and models are written and read in the C locale's form
// ('.' as the decimal point, no grouping), whatever locale the process runs in: Qt sets the
// process locale from the environment, where a decimal comma would turn "1.5" into 1.
//
// While alive, the calling thread formats and parses in the C locale; other threads keep
// theirs. Cheap enough to wrap a single snprintf.
class CNumberScope {
public:
    CNumberScope();
    ~CNumberScope();
    CNumberScope(const CNumberScope&) = delete;
    CNumberScope& operator=(const CNumberScope&) = delete;

private:
    void* previous = nullptr;
};

// atof's rule (leading blanks, the longest number prefix, 0 when there is none) in the C
// locale.
double parseNumber(const char* text);

} // namespace Vantorel
