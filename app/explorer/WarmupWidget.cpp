/*
 * Builds a static panel with a large orange title above a smaller white message, both centred and
 * set once from the constructor's arguments.
 */
#include "WarmupWidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brantel::explorer {

WarmupWidget::WarmupWidget(const QString& title, const QString& message, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("warmupWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    // Both labels get this widget as parent, so Qt deletes them with it.
    titleLabel = new QLabel(title, this);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 36px; font-weight: bold; color: #FFA500;"));
    messageLabel = new QLabel(message, this);
    messageLabel->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: #FFFFFF;"));
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);
}

} // namespace brantel::explorer
