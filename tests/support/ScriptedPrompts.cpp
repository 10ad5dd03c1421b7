/*
 * Replaces user interaction with a script: each prompt is appended to the shown list and, except
 * for notices, takes its reply from the front of one queue. The queue is shared by all kinds of
 * prompt, so answers must be queued in the order the prompts appear. The onMessage and onExec
 * hooks run between recording and answering, and can therefore still queue the reply.
 */
#include "ScriptedPrompts.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

namespace brantel::test {

// Covers message() and messageBox(), which record the same kind; notices and other prompts are
// left out, as is the informative text.
QStringList ScriptedPrompts::messages() const {
    QStringList texts;
    for (const Shown& entry : shown)
        if (entry.kind == QLatin1String("message"))
            texts << entry.title + QStringLiteral(": ") + entry.text;
    return texts;
}

// Clears the entries of every kind, not just messages; queued answers stay.
QStringList ScriptedPrompts::takeMessages() {
    const QStringList texts = messages();
    shown.clear();
    return texts;
}

// Fills the fields common to all prompts. Callers set the special ones through shown.last() right
// afterwards, before another prompt can be appended.
void ScriptedPrompts::record(const QString& kind, const QString& title, const QString& text, QMessageBox::Icon icon,
                             QMessageBox::StandardButtons buttons) {
    Shown entry;
    entry.kind = kind;
    entry.title = title;
    entry.text = text;
    entry.icon = icon;
    entry.buttons = buttons;
    shown.append(entry);
}

// Leaves the value untouched and returns false when the script has run out, which callers treat as
// no answer.
bool ScriptedPrompts::next(QVariant& value) {
    if (answers.empty())
        return false;
    value = answers.front();
    answers.pop_front();
    return true;
}

QMessageBox::StandardButton ScriptedPrompts::message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    record(QStringLiteral("message"), title, text, icon, buttons);
    // Set before the hook runs, so that the hook sees the complete entry.
    shown.last().defaultButton = defaultButton;
    if (onMessage)
        onMessage(shown.back());
    QVariant value;
    if (next(value))
        return static_cast<QMessageBox::StandardButton>(value.toInt());
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    // Picks the lowest set flag, which follows the enum's values and not the order on screen: for
    // Cancel | Yes it is Yes (0x4000 before 0x400000).
    for (int bit = 0; bit < 32; ++bit) {
        const auto button = static_cast<QMessageBox::StandardButton>(1u << bit);
        if (buttons.testFlag(button))
            return button;
    }
    return QMessageBox::NoButton;
}

QMessageBox* ScriptedPrompts::notice(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text) {
    // Takes no answer from the queue, since a notice asks nothing.
    record(QStringLiteral("notice"), title, text, icon, QMessageBox::Ok);
    return Prompts::notice(parent, icon, title, text);
}

QString ScriptedPrompts::messageBox(QWidget*, const MessageBoxSpec& spec) {
    record(QStringLiteral("message"), spec.title, spec.text, spec.icon, spec.buttons);
    shown.last().informativeText = spec.informativeText;
    shown.last().detailedText = spec.detailedText;
    shown.last().acceptButtons = spec.acceptButtons;
    QVariant value;
    const bool answered = next(value);
    // With the accept button "Delete", the answer "Delete" is returned and pressed becomes
    // NoButton. A text that names no accept button is used up all the same and counts as no
    // answer: the result is empty and pressed gets the default button.
    if (answered && value.typeId() == QMetaType::QString && spec.acceptButtons.contains(value.toString())) {
        if (spec.pressed)
            *spec.pressed = QMessageBox::NoButton;
        return value.toString();
    }
    if (spec.pressed) {
        // A scripted standard button, else the default one, else none.
        if (answered && value.typeId() != QMetaType::QString)
            *spec.pressed = static_cast<QMessageBox::StandardButton>(value.toInt());
        else
            *spec.pressed = spec.defaultButton;
    }
    return QString();
}

QString ScriptedPrompts::text(QWidget*, const QString& title, const QString& label, QLineEdit::EchoMode,
                              const QString& initial, bool* ok) {
    record(QStringLiteral("text"), title, label);
    QVariant value;
    const bool answered = next(value);
    if (ok)
        *ok = answered;
    // Without an answer the caller gets the initial text, but with ok false.
    return answered ? value.toString() : initial;
}

// The answer is not checked against the items, so a test can also return a text that is not
// listed.
QString ScriptedPrompts::item(QWidget*, const QString& title, const QString& label, const QStringList& items,
                              int current, bool, bool* ok) {
    record(QStringLiteral("item"), title, label);
    QVariant value;
    const bool answered = next(value);
    if (ok)
        *ok = answered;
    if (answered)
        return value.toString();
    // An index outside the list, such as -1 or any index into an empty list, gives an empty text.
    return current >= 0 && current < items.size() ? items[current] : QString();
}

// The limits and the step are ignored: a scripted number is returned as it is.
int ScriptedPrompts::integer(QWidget*, const QString& title, const QString& label, int initial, int, int, int,
                             bool* ok) {
    record(QStringLiteral("integer"), title, label);
    QVariant value;
    const bool answered = next(value);
    if (ok)
        *ok = answered;
    return answered ? value.toInt() : initial;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& caption, const QString&, const QString&) {
    record(QStringLiteral("open"), caption, QString());
    QVariant value;
    // An empty path stands for a cancelled picker, here and in the two pickers below.
    return next(value) ? value.toString() : QString();
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& caption, const QString&, const QString&) {
    record(QStringLiteral("save"), caption, QString());
    QVariant value;
    return next(value) ? value.toString() : QString();
}

QString ScriptedPrompts::existingFolder(QWidget*, const QString& caption, const QString&) {
    record(QStringLiteral("folder"), caption, QString());
    QVariant value;
    return next(value) ? value.toString() : QString();
}

// The dialog is not run here. Its object name is recorded as the text, so a test can tell dialogs
// with equal titles apart.
int ScriptedPrompts::exec(QDialog* dialog) {
    record(QStringLiteral("exec"), dialog->windowTitle(), dialog->objectName());
    if (onExec)
        onExec(dialog);
    QVariant value;
    return next(value) ? value.toInt() : QDialog::Rejected;
}

// The lines are recorded before an action is triggered, so they show the state the menu opened
// with.
QAction* ScriptedPrompts::menu(QMenu* menu, const QPoint&) {
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        QString line = action->isChecked() ? QStringLiteral("[x] ") + action->text() : action->text();
        if (!action->isEnabled())
            line += QStringLiteral(" (disabled)");
        lines.append(line);
    }
    record(QStringLiteral("menu"), menu->title(), lines.join(QLatin1Char('\n')));
    QVariant value;
    if (!next(value))
        return nullptr;
    for (QAction* action : menu->actions()) {
        // Compares the whole text, including any "&" that marks a shortcut key. The first match
        // decides: if it is disabled, later actions with the same text are not tried.
        if (action->text() != value.toString())
            continue;
        if (!action->isEnabled())
            return nullptr;
        // As QMenu::exec does: the chosen action is triggered, then returned.
        action->trigger();
        return action;
    }
    return nullptr;
}

} // namespace brantel::test
