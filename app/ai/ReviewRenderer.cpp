/*
 * Writes the log lines of a rendered review and then puts its fragments into a document as
 * formatted text. The order of the fragments matters: one kind reuses the format an earlier one
 * set up, and the paragraph kind moves the cursor to the document's end.
 */
#include "ReviewRenderer.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "Log.h"

namespace brantel::ai {

void insertReview(QTextCursor& cursor, const QJsonObject& review, const QFont& iconFont) {
    const ReviewRendering rendering = renderReview(review);
    for (const QString& line : rendering.logLines)
        Vantorel::Log::info(line.toUtf8().constData());
    // Lives outside the loop so that an IconContinued fragment gets the font and colour of the
    // last Icon before it; with no Icon yet, it is a default format.
    QTextCharFormat iconFormat;
    for (const ReviewFragment& fragment : rendering.fragments) {
        switch (fragment.kind) {
        case ReviewFragment::Icon: {
            iconFormat = QTextCharFormat();
            iconFormat.setFont(iconFont, QTextCharFormat::FontPropertiesAll);
            iconFormat.setForeground(QColor(fragment.colour));
            cursor.insertText(fragment.text, iconFormat);
            break;
        }
        case ReviewFragment::Status: {
            QTextCharFormat format;
            format.setForeground(QColor(fragment.colour));
            format.setFontWeight(QFont::DemiBold);
            cursor.insertText(fragment.text, format);
            break;
        }
        case ReviewFragment::Severity: {
            QTextCharFormat format;
            format.setForeground(QColor(fragment.colour));
            cursor.insertText(fragment.text, format);
            break;
        }
        case ReviewFragment::IconContinued:
            cursor.insertText(fragment.text, iconFormat);
            break;
        case ReviewFragment::Plain:
            cursor.insertText(fragment.text, QTextCharFormat());
            break;
        case ReviewFragment::Paragraph:
            // A block of its own at the end, always plain: the value comes from a model or a server.
            cursor.movePosition(QTextCursor::End);
            // An empty document already has one empty block; inserting another would leave a blank
            // line above the text.
            if (!cursor.document()->isEmpty())
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            cursor.insertText(fragment.text, QTextCharFormat());
            break;
        }
    }
}

} // namespace brantel::ai
