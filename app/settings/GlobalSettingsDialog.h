#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QStackedWidget;

namespace brantel::settings {

// "Global Settings": a page list beside the stacked pages that edit the JSON settings
// documents. Not modal when shown with show().
class GlobalSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit GlobalSettingsDialog(QWidget* parent = nullptr);

    // The page names in list order.
    static QStringList pageNames();

    QListWidget* pageList() const { return pages; }
    QStackedWidget* pageStack() const { return stack; }

private:
    QListWidget* pages = nullptr;
    QStackedWidget* stack = nullptr;
};

} // namespace brantel::settings
