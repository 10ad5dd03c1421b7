#pragma once

#include <QTextEdit>

namespace brantel {

// A read-only rich-text block of the quick-start guide that wraps to the width it is given.
class AutoResizeTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit AutoResizeTextEdit(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace brantel
