#pragma once

#include <QString>
#include <QWidget>

struct git_repository;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The integrity checker window: checks HEAD, the current branch's reference file and every
// object of the object database, and reports each finding as one line of its log view. The
// check blocks the GUI thread; the window repaints because every progress and log signal
// processes pending events.
class GitFsckChecker : public QWidget {
    Q_OBJECT
public:
    GitFsckChecker(QString path, QWidget* parent);
    ~GitFsckChecker() override;

    // Runs the whole check; never stops early except when the object database cannot be opened.
    void check();

signals:
    void updateProgress(int percent);
    void logMessage(QString message);

public slots:
    void onProgressUpdate(int percent);
    void onLogMessage(QString message);
    void onCancel();

private:
    void checkReferenceFiles();

    QString currentBranch = QStringLiteral("unknown");
    QString repositoryPath;
    QLabel* titleLabel = nullptr;
    QLabel* pathLabel = nullptr;
    QLabel* branchLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPlainTextEdit* logView = nullptr;
    QPushButton* closeButton = nullptr;
    git_repository* repository = nullptr;
    int objectCount = 0;
    int checkedCount = 0;
};
