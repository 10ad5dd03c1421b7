#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QResizeEvent;
class QVBoxLayout;

namespace brantel {

class AutoResizeTextEdit;

// The quick-start guide: guide texts and tutorial pictures in a scroll area, then the commit
// identity in use as it was when the window was built.
class FirstLoginDialog : public QWidget {
    Q_OBJECT
public:
    explicit FirstLoginDialog(QWidget* parent = nullptr);

public slots:
    void onAcceptClicked();
    void onViewPublicKeyClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AutoResizeTextEdit* addGuideText(const QString& html, int minimumHeight);
    QLabel* addTutorialImage(const QString& resourcePath, int width);

    QString publicKey;
    QWidget* contentWidget = nullptr;
    QVBoxLayout* contentLayout = nullptr;
};

} // namespace brantel
