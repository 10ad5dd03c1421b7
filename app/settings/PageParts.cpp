/*
 * Builds the form layout and the row label shared by the settings pages. The layout comes back
 * without a parent, so the caller must set it on a widget, while the label belongs to the given
 * parent.
 */
#include "PageParts.h"

#include <QFormLayout>
#include <QLabel>

namespace brantel::settings {

QFormLayout* pageForm() {
    auto* form = new QFormLayout();
    // Sets both directions, so the two specific spacings must follow it to take effect.
    form->setSpacing(10);
    form->setHorizontalSpacing(25);
    form->setVerticalSpacing(20);
    form->setLabelAlignment(Qt::AlignRight);
    return form;
}

QLabel* rowLabel(const QString& text, QWidget* parent, int fixedWidth) {
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("Arial"), 14));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (fixedWidth > 0)
        label->setFixedWidth(fixedWidth);
    return label;
}

} // namespace brantel::settings
