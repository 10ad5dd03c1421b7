/*
 * Builds the small text widgets that panel code shares, fixing how Qt reads their text.
 */
#include "AgentLabels.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

namespace Agentic {

QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A QLabel guesses the format by default, so a text such as "<b>x</b>" would be drawn bold.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text)
{
    // Empty text stays empty, which in Qt means no tool tip.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QPushButton* addApprovalButton(QBoxLayout* row, QWidget* card, const QString& caption, const QString& toolTip)
{
    auto* button = new QPushButton(caption, card);
    button->setObjectName(QStringLiteral("ApprovalButton"));
    button->setToolTip(toolTip);
    row->addWidget(button);
    return button;
}

} // namespace Agentic
