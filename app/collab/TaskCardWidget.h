#pragma once

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "KanbanRecords.h"
#include "KanbanWaits.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace brantel::collab {

class CustomTreeWidget;
class KanbanManager;

// A card's description field: it grows and shrinks with its text between 30 and 200 pixels and
// never scrolls; Ctrl+V pastes the clipboard's text only.
class AutoResizingTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit AutoResizingTextEdit(QWidget* parent = nullptr);

signals:
    void heightChanged();

public slots:
    void adjustHeightToContent();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int minHeight = 30;
    int maxHeight = 200;
};

// One task on a kanban column: its title and description, edited in place or through the details
// dialog, and the buttons to review, archive and delete it. Every change goes to the server first;
// the card shows it once the server has taken it (in-place edits excepted: the typed text stays).
// Each request but the in-place edits' waits in a local event loop, through which the card, its
// column and its board are kept (KanbanWait). An in-place edit is sent without waiting (it comes from the
// field's own signal, which must not run events), its reply taken by a manager that goes with the
// card; at most one is in flight: keystrokes during it fold into one follow-up with the latest texts.
class TaskCardWidget : public QWidget {
    Q_OBJECT
public:
    // A card is made inside its column's viewport, its item widget's parent, so that it is styled once.
    TaskCardWidget(const KanbanTask& task, QTreeWidgetItem* item, CustomTreeWidget* column);
    // The rules of every card, set once on the column that holds them.
    static QString columnStyleSheet();

    void setEditMode(bool on);
    bool isInEditMode() const { return editMode; }
    // The drag handle shows at all times; the other buttons while the pointer is over the card.
    void setButtonsVisible(bool visible);
    // Makes the buttons that show under the pointer: a card is made without them, since most
    // cards of a board are never pointed at.
    void ensureButtons();
    void showDetailsDialog();
    KanbanTask task() const { return record; }
    QTreeWidgetItem* rowItem() const { return item; }
    // Sends an accepted AI suggestion as one update and shows it once the server has taken it.
    void applySuggestion(const QString& newTitle, const QString& newDescription);

signals:
    void editRequested();
    void deleteRequested();
    void heightChanged();

public slots:
    void adjustHeight();
    void onEditClicked();
    void onDeleteClicked();

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static QFont buttonFont();
    QPushButton* addButton(const QFont& icons, const char* name, char32_t glyph, const QString& tip,
                           Qt::CursorShape cursor);
    void onTitleEdited(const QString& text);
    void onDescriptionChanged();
    void sendTextUpdate(const QString& what);
    void toggleEditMode();
    void startDrag();
    void applyDetails(const QString& title, const QString& description, const QString& priority, const QString& status,
                      const QDate& startDate, const QDate& dueDate);
    void showTexts(const QString& title, const QString& description);
    void archive();
    void remove();
    void chat();
    void review();
    // Takes the card's row out of its column and lets the card go after the current event.
    void dropRow();

    bool editMode = false;
    QTreeWidgetItem* item = nullptr;
    QLineEdit* titleEdit = nullptr;
    AutoResizingTextEdit* descriptionEdit = nullptr;
    QPushButton* editButton = nullptr; // null until ensureButtons

    QHBoxLayout* buttonRow = nullptr;
    QWidget* frame = nullptr;
    KanbanTask record;
    bool settingTexts = false;
    QPointer<CustomTreeWidget> column;
    KanbanManager* textUpdates = nullptr;
    bool updateInFlight = false;
    bool updatePending = false;
    friend class KanbanWait;
    WaitHold waitHold;
};

} // namespace brantel::collab
