#pragma once

#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace brantel {

// A message box with more than a plain message: an informative text under the message, an
// expandable detailed text, and buttons of the accept role before the standard ones.
struct MessageBoxSpec {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QString detailedText;
    QStringList acceptButtons;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // When set, receives the standard button that closed the box (NoButton for an accept button).
    QMessageBox::StandardButton* pressed = nullptr;
};

// Every modal interaction of the program goes through this interface, so that tests can answer
// questions and record what the user would have seen. Widget code never calls the QMessageBox,
// QInputDialog or QFileDialog statics itself.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    virtual QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                         const QString& initial, bool* ok) = 0;
    virtual QString item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                         int current, bool editable, bool* ok) = 0;
    virtual int integer(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                        int maximum, int step, bool* ok) = 0;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // The text of the accept button that closed the box; empty when a standard button did. The
    // default shows the texts one after another in a plain message() (for layers without it).
    virtual QString messageBox(QWidget* parent, const MessageBoxSpec& spec);
    // Shows a message without waiting for an answer: no event loop of its own, so the caller goes
    // on at once. The box deletes itself when closed, by the user or by the caller (close() on
    // the returned box). The default shows a real box.
    virtual QMessageBox* notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
    // Runs a dialog modally and returns its result code.
    virtual int exec(QDialog* dialog) = 0;
    // Runs a pop-up menu modally at a global position; the chosen action, or null when it was
    // closed without a choice. The default runs the menu itself.
    virtual QAction* menu(QMenu* menu, const QPoint& globalPos);

    // Convenience forms of message().
    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text);
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text);
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};

// The program's prompts: the real Qt dialogs unless a test installed its own.
Prompts& prompts();
// Installs a replacement (not owned); null restores the real dialogs.
void setPrompts(Prompts* replacement);

} // namespace brantel
