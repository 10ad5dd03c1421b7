#pragma once

#include <QDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "GameScript.h"
#include "GitWorkInProgress.h"
#include "PullProcess.h"

#include <memory>

class Corvane;
class QCloseEvent;
namespace brantel {
class ChildProcessRun;
}
class QPushButton;
class QTimer;
struct Ui_GitPullDialog;

// Pulls one branch of one remote into a repository with the git executable and shows what git
// prints. Interactive: run modally by its caller, offers to trust a repository git refuses for
// its ownership. Background: never shown; callers read executionError and isCompleted and
// listen to the signals. Everything starts in the constructor.
class GitPullDialog : public QDialog {
    Q_OBJECT
public:
    enum ExecutionMode { Interactive = 0, Background = 1 };

    explicit GitPullDialog(Vantorel::GameScript* script, QWidget* parent = nullptr, ExecutionMode mode = Interactive);
    ~GitPullDialog() override;

    bool isCompleted();
    // True until git's version probe and identity check, which run off the GUI thread, are back
    // and the pull has started (or failed to).
    bool isStarting() const { return probing; }
    QString executionError() const;
    // True once git ended normally with code 0 and the pull was not cancelled; false before the
    // end and after any error. Background callers record this as the pull's result.
    bool pullSucceeded() const { return succeeded; }
    void setCorvane(Corvane* explorer);

    // For tests and the Skellan pull window.
    Ui_GitPullDialog* form() const { return ui; }
    QPushButton* trustButton() const { return trustRepoButton; }
    QStringList arguments() const { return pullArguments; }
    QProcessEnvironment environment() const { return pullEnvironment; }
    QString outputText() const;

signals:
    void updateTextSignal(QString text, bool isError);
    void updateCompleteSignal(bool success);
    void completed();

public slots:
    void updateText(QString text, bool isError);
    void updateProgress();
    void updateComplete(int exitCode, QProcess::ExitStatus exitStatus);
    void errorOccurred(QProcess::ProcessError error);
    void cancelPull();
    void trustRepository();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showOutput(const QString& text, bool isError);
    bool applySafeDirectoryFix();
    void markCompletedOnce();
    void maybeOfferSafeDirectoryFix(const QString& text);
    bool startPullProcess();
    void stopPullExecution(bool rejectDialog);
    void appendLine(const QString& text, bool isError);
    void endWithError();
    // What the constructor leaves to git's answers (the version probe, the commit identity),
    // which run off the GUI thread: the rest of the start, on the GUI thread once they came.
    struct GitProbe;
    void continueWithProbe(const GitProbe& probe, const QString& remote, const QString& branch,
                           const QString& publicKey, const QString& privateKey, const QString& pullMode);
    // Hands what git wrote since the last call to the view.
    void readPullOutput(bool final);

    Vantorel::GameScript* script = nullptr;
    int progressCounter = 0;
    Ui_GitPullDialog* ui = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* trustRepoButton = nullptr;
    Corvane* explorer = nullptr;
    brantel::ChildProcessRun* process = nullptr;
    QTimer* timer = nullptr;
    QTimer* outputTimer = nullptr;
    brantel::remote::PullProcess pullProcess;
    QString gitDir; // of the pulled repository; empty when it cannot be opened
    // Cancel or close came once git was past its transfer: the dialog closes when git ends.
    bool closeWhenFinished = false;
    // Held while git runs: Quit waits for the pull.
    std::unique_ptr<brantel::GitWorkGuard> pullWork;
    bool completedFlag = false;
    bool succeeded = false;
    bool canceled = false;
    bool completionSignalled = false;
    bool ownershipProblem = false;
    bool trustPromptShown = false;
    bool retryPending = false;
    bool loginFailureSaid = false; // this attempt's login failure is explained
    bool hostKeyRefusalSaid = false; // and its refused host key
    bool fastForwardOnlyForIdentity = false; // no identity at all: "--ff-only" was added
    bool probing = false; // git's version and identity are being asked, off the GUI thread
    QString errorText;
    QString repositoryPath;
    QString gitProgram;
    QString collectedOutput;
    QString safeDirectoryPath;
    QStringList pullArguments;
    QProcessEnvironment pullEnvironment;
    ExecutionMode mode = Interactive;
};
