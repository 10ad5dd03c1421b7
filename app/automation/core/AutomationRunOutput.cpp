#include "AutomationRunOutput.h"

namespace brantel::automation {

namespace {

// Where the last `keep` bytes of a UTF-8 text begin, moved forward to a character's start.
qsizetype utf8TailStart(std::string_view text, qsizetype keep) {
    qsizetype start = qsizetype(text.size()) - keep;
    while (start < qsizetype(text.size()) && (static_cast<unsigned char>(text[size_t(start)]) & 0xC0) == 0x80)
        ++start;
    return start;
}

QString decode(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

AutomationRunOutput::AutomationRunOutput(qsizetype limitBytes, qsizetype limitTexts)
    : halfBytes(qMax<qsizetype>(limitBytes / 2, textOverheadBytes + 1)), halfTexts(qMax<qsizetype>(limitTexts / 2, 1)) {}

void AutomationRunOutput::append(std::string_view utf8) {
    ++appended;
    const auto bytes = qsizetype(utf8.size());
    if (!headClosed) {
        if (headCost + cost(bytes) <= halfBytes && qsizetype(head.size()) < halfTexts) {
            head.push_back(Piece{decode(utf8), bytes, false});
            headCost += cost(bytes);
            return;
        }
        headClosed = true;
    }
    // A text larger than the tail's share keeps its end, cut at a character, and is decoded
    // only there: a program that prints a 16 MiB text costs a 512 KiB one here.
    const qsizetype room = halfBytes - textOverheadBytes;
    if (bytes > room) {
        const qsizetype start = utf8TailStart(utf8, room);
        while (!tail.empty())
            dropTailFront();
        droppedBytes += start;
        ++droppedTexts;
        tail.push_back(Piece{decode(utf8.substr(size_t(start))), bytes - start, true});
        tailCost = cost(bytes - start);
        return;
    }
    tail.push_back(Piece{decode(utf8), bytes, false});
    tailCost += cost(bytes);
    while (tailCost > halfBytes || qsizetype(tail.size()) > halfTexts)
        dropTailFront();
}

void AutomationRunOutput::dropTailFront() {
    const Piece& first = tail.front();
    droppedBytes += first.bytes;
    if (!first.cut)
        ++droppedTexts;
    tailCost -= cost(first.bytes);
    tail.pop_front();
}

QString AutomationRunOutput::cutNotice() const {
    if (droppedBytes == 0)
        return QString();
    return QStringLiteral("[... %1 bytes of output in %2 texts left out ...]").arg(droppedBytes).arg(droppedTexts);
}

QStringList AutomationRunOutput::texts() const {
    QStringList all;
    all.reserve(qsizetype(head.size() + tail.size()) + 1);
    for (const Piece& piece : head)
        all.append(piece.text);
    if (wasCut())
        all.append(cutNotice());
    for (const Piece& piece : tail)
        all.append(piece.text);
    return all;
}

QString AutomationRunOutput::joined() const {
    return texts().join(QLatin1Char('\n'));
}

} // namespace brantel::automation
