#pragma once

#include <QWidget>

class QLabel;

namespace brantel::explorer {

// Shown while the local model prepares a code translation; closed at its first reply piece.
class WarmupWidget : public QWidget {
    Q_OBJECT
public:
    WarmupWidget(const QString& title, const QString& message, QWidget* parent = nullptr);

private:
    QLabel* titleLabel = nullptr;
    QLabel* messageLabel = nullptr;
};

} // namespace brantel::explorer
