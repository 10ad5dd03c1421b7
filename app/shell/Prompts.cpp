/*
 * Implements the program's dialogs behind the Prompts interface. Callers fetch the current
 * implementation with prompts(), which returns an installed replacement or the Qt-backed object.
 * The convenience forms and the default messageBox() all end in the virtual message(), so a
 * replacement that overrides it sees those too. The default notice() and menu() work on real
 * widgets unless they are overridden as well.
 */
#include "Prompts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>

namespace brantel {
namespace {

class WidgetPrompts final : public Prompts {
public:
    // The default arguments are declared on Prompts and apply to calls made through that type;
    // this override has none of its own.
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        QMessageBox box(icon, title, text, buttons, parent);
        // With NoButton the choice of default button is left to Qt.
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        // The cast holds because this box has only standard buttons, for which exec() returns the
        // button's own value.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                 const QString& initial, bool* ok) override {
        return QInputDialog::getText(parent, title, label, echo, initial, ok);
    }
    QString item(QWidget* parent, const QString& title, const QString& label, const QStringList& items, int current,
                 bool editable, bool* ok) override {
        return QInputDialog::getItem(parent, title, label, items, current, editable, ok);
    }
    int integer(QWidget* parent, const QString& title, const QString& label, int value, int minimum, int maximum,
                int step, bool* ok) override {
        return QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, ok);
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, folder, filter);
    }
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override {
        return QFileDialog::getExistingDirectory(parent, caption, folder);
    }
    QString messageBox(QWidget* parent, const MessageBoxSpec& spec) override {
        QMessageBox box(spec.icon, spec.title, spec.text, spec.buttons, parent);
        if (!spec.informativeText.isEmpty())
            box.setInformativeText(spec.informativeText);
        if (!spec.detailedText.isEmpty())
            box.setDetailedText(spec.detailedText);
        // Kept in the order of spec.acceptButtons, so that a position here is also the position of
        // its label there.
        QList<QAbstractButton*> extra;
        for (const QString& label : spec.acceptButtons)
            extra.append(box.addButton(label, QMessageBox::AcceptRole));
        if (spec.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(spec.defaultButton);
        box.exec();
        // Added buttons have no standard value, so the result is taken from clickedButton() rather
        // than from exec(). For an added button this writes NoButton.
        if (spec.pressed)
            *spec.pressed = box.standardButton(box.clickedButton());
        // With accept buttons {"Retry", "Skip"}, a click on "Skip" gives index 1 and returns
        // "Skip". A standard button is not in the list, gives -1 and returns an empty text. Two
        // equal labels could not be told apart by the caller.
        const int index = extra.indexOf(box.clickedButton());
        return index >= 0 ? spec.acceptButtons.at(index) : QString();
    }
    int exec(QDialog* dialog) override { return dialog->exec(); }
};

WidgetPrompts realPrompts;
// Null selects realPrompts. The replacement is not owned, so it has to outlive its installation.
Prompts* installed = nullptr;

} // namespace

QAction* Prompts::menu(QMenu* menu, const QPoint& globalPos) {
    return menu->exec(globalPos);
}

QMessageBox* Prompts::notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    // The box lives on the heap and frees itself on closing, so the returned pointer is valid only
    // until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), because Qt does not apply a change of modality to a visible window.
    box->setModal(false);
    box->show();
    return box;
}

// The accept buttons are not offered here, so the result is always empty and the answer arrives
// only through spec.pressed.
QString Prompts::messageBox(QWidget* parent, const MessageBoxSpec& spec) {
    QString body = spec.text;
    // Empty parts add no blank lines: text "A", no informative text and detailed text "C" give
    // "A", a blank line, then "C".
    for (const QString& part : {spec.informativeText, spec.detailedText})
        if (!part.isEmpty())
            body += QStringLiteral("\n\n") + part;
    const QMessageBox::StandardButton button = message(parent, spec.icon, spec.title, body, spec.buttons, spec.defaultButton);
    if (spec.pressed)
        *spec.pressed = button;
    return QString();
}

Prompts& prompts() {
    return installed ? *installed : realPrompts;
}

void setPrompts(Prompts* replacement) {
    installed = replacement;
}

QMessageBox::StandardButton Prompts::information(QWidget* parent, const QString& title, const QString& text) {
    return message(parent, QMessageBox::Information, title, text);
}

QMessageBox::StandardButton Prompts::warning(QWidget* parent, const QString& title, const QString& text) {
    return message(parent, QMessageBox::Warning, title, text);
}

QMessageBox::StandardButton Prompts::critical(QWidget* parent, const QString& title, const QString& text) {
    return message(parent, QMessageBox::Critical, title, text);
}

QMessageBox::StandardButton Prompts::question(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
    return message(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

} // namespace brantel
