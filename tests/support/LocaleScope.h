#pragma once

#include <clocale>
#include <string>

namespace brantel::test {

// The process's C library locale set as Qt sets it from a German environment (a decimal
// comma), the one before given back at the end. scripts/setup generates de_DE.UTF-8.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : previous(std::setlocale(LC_ALL, nullptr)) {
        set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, previous.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    bool isSet() const { return set; }

private:
    std::string previous;
    bool set = false;
};

} // namespace brantel::test
