#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brantel::ai {

// The commit inspector panel: the new-commit form whose buttons hand commit, amend and undo
// requests to the explorer through its signals, and the staged files and diff the explorer
// hands it after each index refresh. GUI thread only.
class CommitInspectorWidget : public QWidget {
    Q_OBJECT
public:
    explicit CommitInspectorWidget(QWidget* parent = nullptr);

    // Empties the commit fields, texts and stash index.
    void clear();
    // Unless the e-mail field is read-only: e-mail and author name from credentials.json
    // "Credentials" (entries created empty when missing).
    void reloadIdentity();
    void setAutomaticAiAllowed(bool allowed);
    void setCommitDetails(const QString& repositoryPath, const QString& shortId, const QString& fullId,
                          const QString& authorName, const QString& authorEmail, const QString& message,
                          const QStringList& parentIds, int conflictCount);
    void setDiffText(const QString& diffText, const QString& repositoryPath);
    void setStagedFiles(const QStringList& files);
    void showCommitEditor(bool editable);
    // The shown HEAD commit's message, editable, for Amend.
    void showAmendEditor();
    // The shown stash's message, editable; Commit then renames the stash at index.
    void showStashEditor(int index);

    enum class Editor { NewCommit, ReadOnly, Amend, Stash };
    Editor editor() const { return shownEditor; }
    int shownStashIndex() const { return stashIndex; }

    QStringList stagedFiles() const { return staged; }
    QString diffText() const { return diff; }
    int conflictCount() const { return conflicts; }

    QString repositoryPath;

signals:
    void commitMessageReady(QString message, QString author, QString email);
    void ammendMessageReady(QString message, QString author, QString email);
    void stashReady();
    void stashMessageReady(int index, QString message);
    void undoCommitReady();
    void animationStartRequested();
    void animationStopRequested();

private:
    void commitClicked();
    void amendClicked();

    QLabel* header = nullptr;
    QPlainTextEdit* messageEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* emailEdit = nullptr;
    QCheckBox* automaticAi = nullptr;
    QPushButton* commitButton = nullptr;
    QPushButton* amendButton = nullptr;
    QPushButton* undoButton = nullptr;

    QString shownShortId;
    QString shownFullId;
    QStringList parents;
    QStringList staged;
    QString diff;
    int conflicts = 0;
    int stashIndex = -1;
    Editor shownEditor = Editor::NewCommit;
};

} // namespace brantel::ai
