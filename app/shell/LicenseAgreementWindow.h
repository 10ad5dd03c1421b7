#pragma once

#include <QDialog>

class QCloseEvent;
class QPushButton;
class QTextEdit;

namespace brantel {

// The welcome-and-agreement window. First-run mode (neither flag): declining, or closing without
// a choice and confirming, ends the process. Preview mode: nothing has consequences. View-only
// mode: for reading, with a single "Close" button.
class LicenseAgreementWindow : public QDialog {
    Q_OBJECT
public:
    LicenseAgreementWindow(QWidget* parent, bool viewOnly, bool preview);

private:
    QTextEdit* textView = nullptr;
    QPushButton* acceptButton = nullptr;
    QPushButton* declineButton = nullptr; // null in view-only mode
    QPushButton* saveButton = nullptr;

public:
    // Read by the caller after exec; they only ever turn from false to true.
    bool accepted = false;
    bool declined = false;
    const bool viewOnly;
    const bool preview;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape lands here; it must not slip past the first-run question, so it closes the window
    // like the frame's close button does.
    void reject() override;

private slots:
    void onAcceptClicked();
    void onDeclineClicked();
    void onSaveLicenseClicked();

private:
    QWidget* buildWelcomePanel();
    QWidget* buildLegalPanel();
};

} // namespace brantel
