#include "AutomationRunOutput.h"

namespace brantel::automation {

AutomationRunOutput::AutomationRunOutput(qsizetype limitBytes) : half(qMax<qsizetype>(limitBytes / 2, 1)) {}

void AutomationRunOutput::append(const QString& text, qsizetype bytes) {
    ++appended;
    if (!headClosed) {
        if (headBytes + bytes <= half) {
            head.append(text);
            headBytes += bytes;
            return;
        }
        headClosed = true;
    }
    tail.push_back(Piece{text, bytes});
    tailBytes += bytes;
    while (tailBytes > half && tail.size() > 1) {
        droppedBytes += tail.front().bytes;
        ++droppedTexts;
        tailBytes -= tail.front().bytes;
        tail.pop_front();
    }
    if (tailBytes > half) {
        // One text larger than the tail's share keeps its end, cut at a character.
        Piece& only = tail.front();
        const qsizetype keep = qMin(only.text.size(), half);
        const qsizetype cut = only.text.size() - keep;
        droppedBytes += only.bytes - keep;
        only.text = only.text.mid(cut);
        only.bytes = keep;
        tailBytes = keep;
    }
}

QStringList AutomationRunOutput::texts() const {
    QStringList all = head;
    if (droppedBytes > 0)
        all.append(QStringLiteral("[... %1 bytes of output in %2 texts left out ...]")
                       .arg(droppedBytes)
                       .arg(droppedTexts + (droppedTexts == 0 ? 1 : 0)));
    for (const Piece& piece : tail)
        all.append(piece.text);
    return all;
}

QString AutomationRunOutput::joined() const {
    return texts().join(QLatin1Char('\n'));
}

} // namespace brantel::automation
