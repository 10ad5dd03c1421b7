#include "AutoResizeTextEdit.h"

namespace brantel {

AutoResizeTextEdit::AutoResizeTextEdit(QWidget* parent) : QTextEdit(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setReadOnly(true);
}

// The overrides keep the text edit's own behaviour; they are the hooks a height-for-width
// layout would take over.
QSize AutoResizeTextEdit::sizeHint() const {
    return QTextEdit::sizeHint();
}

QSize AutoResizeTextEdit::minimumSizeHint() const {
    return QTextEdit::minimumSizeHint();
}

void AutoResizeTextEdit::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
}

} // namespace brantel
