/*
 * Splits a Content-Range header at its slash and dash and checks the numbers against each other.
 * Callers must look at valid first, since some rejected headers leave other fields set.
 */
#include "ContentRange.h"

#include <charconv>

namespace brantel::collab {

namespace {

// A whole field of decimal digits that fits in 63 bits.
bool readNumber(const QByteArray& text, qint64& value) {
    if (text.isEmpty())
        return false;
    // from_chars would accept a leading minus sign, so the digits are checked beforehand; it then
    // still reports numbers too large for qint64.
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    return error == std::errc() && end == text.constData() + text.size();
}

} // namespace

ContentRange readContentRange(const QByteArray& header) {
    ContentRange range;
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes "))
        return range;
    const QByteArray spec = text.mid(6);
    const qsizetype slash = spec.indexOf('/');
    if (slash < 0)
        return range;
    // "bytes 0-499/1234" gives the span "0-499" and the total "1234".
    const QByteArray span = spec.left(slash);
    const QByteArray total = spec.mid(slash + 1);
    if (total != "*" && !readNumber(total, range.total))
        return range;
    if (span == "*") {
        range.unsatisfied = true;
        range.valid = range.total >= 0;
        return range;
    }
    const qsizetype dash = span.indexOf('-');
    if (dash < 0 || !readNumber(span.left(dash), range.first) || !readNumber(span.mid(dash + 1), range.last))
        return ContentRange();
    // last is inclusive: with a total of 500 the highest allowed last is 499.
    if (range.first > range.last || (range.total >= 0 && range.last >= range.total))
        return ContentRange();
    range.valid = true;
    return range;
}

} // namespace brantel::collab
