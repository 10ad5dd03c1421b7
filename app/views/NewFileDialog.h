#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace brantel::views {

// The modal new-file dialog. It creates nothing itself: OK emits the name exactly as typed and
// the two choices (delivered directly, so the receiver has acted before the dialog closes).
class NewFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewFileDialog(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name; }
    QCheckBox* trackingBox() const { return tracking; }
    QCheckBox* quickEditBox() const { return quickEdit; }

signals:
    void newFileName(QString fileName, bool enableTracking, bool openInQuickEdit);

public slots:
    void onOKButtonClicked();
    void onCancelButtonClicked();

private:
    QLineEdit* name = nullptr;
    QCheckBox* tracking = nullptr;
    QCheckBox* quickEdit = nullptr;
};

} // namespace brantel::views
