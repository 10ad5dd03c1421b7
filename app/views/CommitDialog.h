#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

#include "List.h"
#include "Str.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;
class QTextEdit;
class QTimer;
class QTreeWidget;

namespace brantel::views {

// The modal commit dialog: the changed files as a checkable list, the status text, the diff with
// one navigation row per file, the message and the author identity. It does no repository work:
// the caller fills it, runs it and commits what it reads back. GUI thread only.
class CommitDialog : public QDialog {
    Q_OBJECT
public:
    CommitDialog(const QString& branch, const QString& repositoryName);

    void setMergeConflictMode(bool on);
    void setArtifactPaths(const QStringList& paths);
    QSet<QString> artifactPaths() const { return artifacts; }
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

    // Asks the collaboration server for a message for the diff; returns at once.
    void generateRemoteCommitMessage(const QString& diff);

public slots:
    void diffClicked(QListWidgetItem* item);

private:
    void renderDiffView();
    void onNetworkReply(QNetworkReply* reply);

    QLabel* label_branch = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* labelIcon = nullptr;
    QTreeWidget* treeWidget_Cherry = nullptr;
    QTextEdit* textEdit_status = nullptr;
    QTextEdit* textEdit_diff = nullptr;
    QListWidget* listWidget = nullptr;
    QListWidget* listWidget_2 = nullptr;
    QWidget* resolveButton = nullptr;
    QTextEdit* textEdit_message = nullptr;
    QLineEdit* lineEdit_name = nullptr;
    QLineEdit* lineEdit_mail = nullptr;

    QNetworkAccessManager* network = nullptr;
    QTimer* spinnerTimer = nullptr;
    int spinnerAngle = 0;
    QString fullDiff;
    QSet<QString> artifacts;
};

} // namespace brantel::views
