#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "CommitDiffSelection.h"
#include "List.h"
#include "Str.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QSvgRenderer;
class QTabWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::views {

// The modal commit dialog: the changed files as a checkable tree, the status text, the diff of
// the checked files with one navigation entry per file (generated artifacts listed, not shown),
// the message with its generation, and the author identity. It does no repository work: the
// caller fills it, runs it and commits what it reads back. GUI thread only.
class CommitDialog : public QDialog {
    Q_OBJECT
public:
    CommitDialog(const QString& branch, const QString& repositoryName);
    ~CommitDialog() override;

    void setMergeConflictMode(bool on);
    // A conflicted file to resolve in the dialog: its text as the editor shows it, or none when it
    // holds no text (it is then marked resolved as the work tree holds it).
    struct ConflictedFile {
        QString path;
        QString text;
        bool isText = true;
    };
    // Saves the edited text of a conflicted file (when it is text) and marks it resolved; empty
    // when done, else why not. The caller's: the dialog does no repository work.
    using ConflictResolver = std::function<QString(const QString& path, const QString& text)>;
    // Merge-conflict mode for these files: "Conflicted Files" lists them, the diff view edits the
    // chosen one, "Save and mark as resolved" hands it to the resolver and moves it to "Resolved
    // Files", and "Commit Changes" waits until none is left; then the diff is shown again.
    void setConflictedFiles(const QList<ConflictedFile>& files, ConflictResolver resolver);
    QListWidget* resolvedList() const { return listWidget_2; }
    QPushButton* resolveFileButton() const { return resolveButton; }
    QPushButton* commitButton() const { return pushButton_Ok; }
    void setArtifactPaths(const QStringList& paths);
    bool isArtifactPath(const QString& path) const { return artifacts.contains(path); }
    void setTrackedFiles(const Vantorel::List<Vantorel::Str>& files);
    void getCheckedFiles(Vantorel::List<Vantorel::Str>& files) const;
    void setDiff(const QString& diff);
    void setMessage(const QString& message);
    QString getMessage() const;
    void setStatus(const QString& status);
    void setName(const QString& name);
    void setEmail(const QString& email);
    QString getName() const;
    QString getEmail() const;

    QTextEdit* diffView() const { return textEdit_diff; }
    QListWidget* fileList() const { return listWidget; }
    QTreeWidget* fileTree() const { return treeWidget_Cherry; }
    QLabel* errorLabel() const { return labelErrorMessage; }
    QPushButton* generateButton() const { return pushButton_GenerateCommit; }

    // The diff of the checked files, artifacts left out and listed at the end.
    QString selectedDiffText() const;

    // Asks the collaboration server for a message for the diff; returns at once. Without a
    // configured server nothing is sent and the dialog says so.
    void generateRemoteCommitMessage(const QString& diff);
    // Generate Commit: the selected diff to the back-end the AI settings name.
    void onGenerateCommit();

public slots:
    void diffClicked(QListWidgetItem* item);
    void updateIcon();
    void onNetworkReply(QNetworkReply* reply);
    void selectAllFiles();
    void clearSelection();
    void onCherryItemChanged(QTreeWidgetItem* item, int column);

private:
    void refreshDiffView();
    void renderDiffView(const QString& text);
    void copyDiff();
    void setAllChecked(bool checked);
    void showStatusIcon(bool ok);
    void showFailure(const QString& text);
    void showConflictedFile(int row);
    void resolveShownFile();
    QString editedConflictText() const;

    QLabel* label_branch = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* labelIcon = nullptr;
    QLabel* labelErrorMessage = nullptr;
    QTreeWidget* treeWidget_Cherry = nullptr;
    QTextEdit* textEdit_status = nullptr;
    QTextEdit* textEdit_diff = nullptr;
    QListWidget* listWidget = nullptr;
    QListWidget* listWidget_2 = nullptr;
    QPushButton* resolveButton = nullptr;
    QPushButton* pushButton_GenerateCommit = nullptr;
    QTextEdit* textEdit_message = nullptr;
    QLineEdit* lineEdit_name = nullptr;
    QLineEdit* lineEdit_mail = nullptr;

    QNetworkAccessManager* network = nullptr;
    QTimer* spinnerTimer = nullptr;
    int spinnerAngle = 0;
    QSvgRenderer* spinnerRenderer = nullptr;
    QString fullDiff;
    bool itemChangeGuard = false;
    ArtifactPaths artifacts;
    QTabWidget* tabWidget = nullptr;
    QPushButton* pushButton_Ok = nullptr;
    // Merge-conflict mode: the files still in conflict, the one the view shows, who resolves.
    QList<ConflictedFile> conflicted;
    int shownConflict = -1;
    ConflictResolver resolveConflict;
};

} // namespace brantel::views
