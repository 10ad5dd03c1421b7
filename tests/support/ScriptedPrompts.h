#pragma once

#include "Prompts.h"

#include <QList>
#include <QVariant>

#include <deque>
#include <functional>

namespace brantel::test {

// A prompts layer for tests: records every interaction and answers from a script. Unscripted
// questions get the default button (else the first button), empty texts and cancelled pickers.
class ScriptedPrompts final : public Prompts {
public:
    struct Shown {
        QString kind; // "message" (also messageBox), "notice", "text", "item", "integer", "open", "save", "folder", "exec", "menu"
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // message() only: the button Enter presses.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // messageBox() only.
        QString informativeText;
        QString detailedText;
        QStringList acceptButtons;
    };

    ScriptedPrompts() { setPrompts(this); }
    ~ScriptedPrompts() override { setPrompts(nullptr); }

    // Queues the next answer: a QMessageBox::StandardButton, a QString, an int, or for exec a
    // dialog result code; for menu the text of the action to choose (a disabled or missing one,
    // or no answer, closes the menu without a choice). For messageBox() a QString names the accept button to press; a
    // standard button (or no answer) presses none.
    void answer(const QVariant& value) { answers.push_back(value); }

    QList<Shown> shown;
    // The message boxes shown so far, each "title: text".
    QStringList messages() const;
    // The same, then forgets everything shown.
    QStringList takeMessages();
    // Called by exec with the dialog, shown or not, before the scripted result answers: a test
    // looks into the dialog here (its tabs, tables, buttons, the clipboard after a click).
    std::function<void(QDialog*)> onExec;
    // Called by message with the shown entry while the question is open, before it answers: what
    // a real box's event loop lets happen meanwhile (a child process ending).
    std::function<void(const Shown&)> onMessage;

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString text(QWidget*, const QString& title, const QString& label, QLineEdit::EchoMode, const QString& initial,
                 bool* ok) override;
    QString item(QWidget*, const QString& title, const QString& label, const QStringList& items, int current, bool,
                 bool* ok) override;
    int integer(QWidget*, const QString& title, const QString& label, int value, int, int, int, bool* ok) override;
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString saveFileName(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString existingFolder(QWidget*, const QString& caption, const QString&) override;
    QString messageBox(QWidget*, const MessageBoxSpec& spec) override;
    // Records the box and shows the real one, which does not wait: a test sees it and sees it go.
    QMessageBox* notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) override;
    int exec(QDialog* dialog) override;
    // Records the menu's title and its action texts, one a line, each "[x] " when checked and
    // "(disabled)" after it when disabled; triggers the chosen action, as QMenu::exec does.
    QAction* menu(QMenu* menu, const QPoint& globalPos) override;

private:
    void record(const QString& kind, const QString& title, const QString& text,
                QMessageBox::Icon icon = QMessageBox::NoIcon, QMessageBox::StandardButtons buttons = {});
    bool next(QVariant& value);
    std::deque<QVariant> answers;
};

} // namespace brantel::test
