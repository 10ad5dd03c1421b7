#pragma once

#include <QDialog>

class QLineEdit;

namespace brantel::collab {

// The Slack webhook settings, run modally by the main window.
class SlackIntegrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit SlackIntegrationDialog(QWidget* parent = nullptr);

    QLineEdit* webhookField() const { return webhook; }

private:
    QLineEdit* webhook = nullptr;
};

} // namespace brantel::collab
