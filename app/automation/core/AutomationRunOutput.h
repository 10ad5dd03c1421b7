#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <string_view>

namespace brantel::automation {

// The program output of one run, kept to a bounded size however much the program prints and in
// however many pieces: the first texts up to half the limits, the last texts up to the other
// half, and between them one entry that says how many texts and bytes were left out. The bytes
// count each text's overhead besides its own bytes, so a million one-byte texts cost what a
// megabyte does. A run that prints for hours costs the same memory, and writes the same bundle
// files, as one that prints a megabyte.
class AutomationRunOutput {
public:
    static constexpr qsizetype defaultLimitBytes = 1024 * 1024;
    static constexpr qsizetype defaultLimitTexts = 10000;
    // What a kept text costs besides its bytes: its line in stdout.json (indent, quotes, comma,
    // line feed) and in the joined text, and its bookkeeping here.
    static constexpr qsizetype textOverheadBytes = 16;

    explicit AutomationRunOutput(qsizetype limitBytes = defaultLimitBytes, qsizetype limitTexts = defaultLimitTexts);

    // One output text in UTF-8. Only the part that can be kept is decoded.
    void append(std::string_view utf8);
    bool isEmpty() const { return head.empty() && tail.empty() && droppedBytes == 0; }
    // The kept texts in order, the entry about the left-out part between first and last ones.
    QStringList texts() const;
    // The texts joined with line feeds.
    QString joined() const;
    // Grows with every append, so that a writer can tell whether anything new came.
    quint64 revision() const { return appended; }
    bool wasCut() const { return droppedBytes > 0; }
    qint64 leftOutBytes() const { return droppedBytes; }
    // Texts left out whole or in part.
    qint64 leftOutTexts() const { return droppedTexts; }
    // The entry between the first and the last part, "[... N bytes of output in M texts left
    // out ...]"; empty when nothing was.
    QString cutNotice() const;

private:
    struct Piece {
        QString text;
        qsizetype bytes = 0;
        // Its start was cut off (it is counted among the left-out texts already).
        bool cut = false;
    };
    static qsizetype cost(qsizetype bytes) { return bytes + textOverheadBytes; }
    void dropTailFront();

    qsizetype halfBytes;
    qsizetype halfTexts;
    std::deque<Piece> head;
    qsizetype headCost = 0;
    bool headClosed = false;
    std::deque<Piece> tail;
    qsizetype tailCost = 0;
    qint64 droppedTexts = 0;
    qint64 droppedBytes = 0;
    quint64 appended = 0;
};

} // namespace brantel::automation
