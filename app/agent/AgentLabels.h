#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace Agentic {

// Every label of the chat panel, its cards and dialogs: plain text, so a server message, a model
// name, a path or a saved prompt that begins with a tag shows as written and cannot draw markup.
QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent);
// A tool tip for outside text: escaped, since a tool tip that looks like rich text is rendered.
QString plainToolTip(const QString& text);

} // namespace Agentic
