#include "NumberLocale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Vantorel {

namespace {

// Made once and never freed: threads may format while the process exits.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

CNumberScope::CNumberScope()
{
    if (const locale_t c = cLocale())
        previous = uselocale(c);
}

CNumberScope::~CNumberScope()
{
    if (previous)
        uselocale(static_cast<locale_t>(previous));
}

double parseNumber(const char* text)
{
    if (!text)
        return 0.0;
    if (const locale_t c = cLocale())
        return strtod_l(text, nullptr, c);
    return std::strtod(text, nullptr);
}

} // namespace Vantorel
