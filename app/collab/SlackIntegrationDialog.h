#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTextEdit;

namespace brantel::collab {

// The Slack webhook form, run modally by the main window. It has no back end: it sends nothing,
// stores nothing, and what is typed lives in the widgets until the dialog closes.
class SlackIntegrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit SlackIntegrationDialog(QWidget* parent = nullptr);

    QListWidget* webhookList() const { return hooks; }
    QTextEdit* statusLog() const { return log; }

public slots:
    void addWebhook();
    void removeWebhook();
    void testWebhook();
    void validateApiToken();
    void saveHook();

private:
    QListWidget* hooks = nullptr;
    QTextEdit* log = nullptr;
};

} // namespace brantel::collab
