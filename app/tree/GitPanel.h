#pragma once

#include <QWidget>

class Corvane;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QModelIndex;
class QPushButton;
class QSplitter;
class QTextEdit;
class QToolButton;

namespace Vantorel {
class GameScript;
}

namespace brantel::tree {

// A compact tool panel over the explorer: remote, branch, fetch, pull, push, add, search,
// preferences, menu, user and diff buttons, a diff view with its file list, a commit message and
// a Commit button. Nothing in the program creates it; the explorer must be set before a button
// is used (without one the buttons are ignored). GUI thread only.
class GitPanel : public QWidget {
    Q_OBJECT
public:
    explicit GitPanel(Vantorel::GameScript* script = nullptr, QWidget* parent = nullptr);

    void setCorvane(Corvane* explorer);

public slots:
    void addDropPath(const QMimeData* data);
    void diffFuncPtr(QListWidgetItem* item);

private slots:
    void activated(const QModelIndex& index);
    void clicked(const QModelIndex& index);
    void selectAll();
    void remote();
    void branch();
    void update();
    void pull();
    void push();
    void add();
    void search();
    void menu();
    void user();
    void settings();
    void togglediff();
    void commit();

private:
    QToolButton* toolButton(const char* name, const char* text, const char* tip, const char* icon);
    bool hasExplorer(const char* action) const;

    Vantorel::GameScript* script = nullptr; // stored, not owned
    Corvane* explorer = nullptr;            // not owned
    QSplitter* splitterDiff = nullptr;
    QTextEdit* textEditDiff = nullptr;
    QListWidget* listWidget = nullptr;
    QTextEdit* textEditMessage = nullptr;
    QPushButton* pushButtonCommit = nullptr;
};

} // namespace brantel::tree
