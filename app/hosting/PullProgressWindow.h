#pragma once

#include <QWidget>

class QDialog;
struct Ui_GitPullDialog;

namespace brantel::hosting {

// A window that embeds the pull dialog's form (GitPullDialogForm.h) in a plain dialog child.
// Kept beside PushProgressWindow for the Skellan pull; nothing shows it yet. The meta-type
// system knows it by name, and its meta-object makes one without a parent (newInstance).
class PullProgressWindow : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PullProgressWindow(QWidget* parent = nullptr);
    ~PullProgressWindow() override;

    QDialog* form() const { return dialog; }

private:
    QDialog* dialog = nullptr;
    Ui_GitPullDialog* ui = nullptr;
};

} // namespace brantel::hosting

Q_DECLARE_METATYPE(brantel::hosting::PullProgressWindow*)
