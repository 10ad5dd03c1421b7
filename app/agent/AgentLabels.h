#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace Agentic {

// Every label of the chat panel, its cards and dialogs: plain text, so a server message, a model
// name, a path or a saved prompt that begins with a tag shows as written and cannot draw markup.
QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent);
// A tool tip for outside text: escaped, since a tool tip that looks like rich text is rendered.
QString plainToolTip(const QString& text);
// A button of an approval card (object name "ApprovalButton", the fixed tool tip given), added to
// the card's button row.
QPushButton* addApprovalButton(QBoxLayout* row, QWidget* card, const QString& caption, const QString& toolTip);

} // namespace Agentic
