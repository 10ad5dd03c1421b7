#pragma once

#include <QDialog>

#include <functional>

#include "ScriptedPrompts.h"

namespace brantel::explorer::test {

// Scripted prompts whose modal dialogs are played by the test: drive() gets the dialog (fill
// it, check rows, accept it) and returns its result code. Without a driver a dialog is
// rejected. Installed for the object's lifetime.
class DrivingPrompts final : public Prompts {
public:
    DrivingPrompts() { setPrompts(this); }
    ~DrivingPrompts() override { setPrompts(nullptr); }

    std::function<int(QDialog*)> drive;
    QStringList dialogs; // object names of the dialogs run, in order
    brantel::test::ScriptedPrompts scripted;

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        return scripted.message(parent, icon, title, text, buttons, defaultButton);
    }
    QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                 const QString& initial, bool* ok) override {
        return scripted.text(parent, title, label, echo, initial, ok);
    }
    QString item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                 int current, bool editable, bool* ok) override {
        return scripted.item(parent, title, label, items, current, editable, ok);
    }
    int integer(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                int maximum, int step, bool* ok) override {
        return scripted.integer(parent, title, label, value, minimum, maximum, step, ok);
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return scripted.openFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return scripted.saveFileName(parent, caption, folder, filter);
    }
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override {
        return scripted.existingFolder(parent, caption, folder);
    }
    int exec(QDialog* dialog) override {
        dialogs << dialog->objectName();
        return drive ? drive(dialog) : QDialog::Rejected;
    }
};

} // namespace brantel::explorer::test
