/*
 * Runs one git pull for a repository and shows its progress, output and verdict in a dialog. The
 * constructor reads the remote, branch, path and key from the script, checks them and sends a
 * version and identity probe to the background; continueWithProbe then builds the arguments and
 * environment, and startPullProcess starts git. Output reaches showOutput, which also watches for
 * failures the program explains or offers to fix, and updateComplete gives the verdict or starts a
 * retry. Cancelling, closing and destroying all go through stopPullExecution, which lets a pull
 * finish once its transfer is over. completedFlag, canceled, probing, retryPending and
 * closeWhenFinished tell these steps apart, so their order of setting matters.
 */
#include "GitPullDialog.h"

#include "BackgroundCall.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <git2.h>

#include "ChildProcessRun.h"
#include "CommitIdentity.h"
#include "GitExecutable.h"
#include "Libgit2Support.h"
#include "GitPullDialogForm.h"
#include "Log.h"
#include "Prompts.h"
#include "RemoteTrust.h"
#include "RemoteUrls.h"
#include "SettingsStores.h"
#include "UrlText.h"
#include "StrText.h"
#include "GitOperands.h"

using brantel::toQString;

using Vantorel::Log;

namespace {

// Milliseconds. It limits the start of each git run here and the whole run of the short helper
// commands; the pull itself takes only the start limit.
constexpr int processWait = 30000;

// The bytes belong to the returned array, so constData() on an unnamed result is good only within
// the same expression; longer use needs a named array, as in updateText.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// Looks at direct children only and returns the first with that name, or null. The result points
// at the child itself, not at a copy, so it must not be kept across a change to the tree.
const Vantorel::DicVar* childNamed(const Vantorel::DicVar& node, const char* name)
{
    const auto& children = node.getChildren();
    for (int i = 0; i < node.getChildCount(); ++i)
        if (children.get(i).getName() == name)
            return &children.get(i);
    return nullptr;
}

// The key the credential manager keeps for this repository and remote; found tells whether it
// has an entry at all (its key may still be empty).
QString managedKey(const QString& path, const QString& remote, bool& found)
{
    // Set before the early returns, so the caller can tell "no entry" from "an entry with an empty
    // key": the first falls back to the default key, the second ends the pull with an error.
    found = false;
    const Vantorel::DicVar* keys = childNamed(brantel::credentialsManagerDocument.getRoot(), "ssh_keys");
    if (!keys)
        return QString();
    for (int i = 0; i < keys->getChildCount(); ++i) {
        const Vantorel::DicVar& entry = keys->getChildren().get(i);
        const Vantorel::DicVar* repoPath = childNamed(entry, "repo_path");
        if (!repoPath)
            continue;
        const Vantorel::DicVar* entryRemote = childNamed(entry, "remote");
        // Both texts must match exactly, with no path clean-up: an entry for "/w/app/" does not
        // serve "/w/app". An entry without a remote is passed over, and the first full match wins.
        if (toQString(repoPath->getValue()) != path || !entryRemote || toQString(entryRemote->getValue()) != remote)
            continue;
        const Vantorel::DicVar* key = childNamed(entry, "key");
        found = true;
        return key ? toQString(key->getValue()) : QString();
    }
    return QString();
}

// The platform has no hidden or read-only attributes for the key: it gets the owner-only mode
// ssh insists on.
void setPrivateKeyPermissions(const QString& path)
{
    // Both failures are only logged and the caller is not told, so the pull goes on and ssh
    // decides whether it accepts the key.
    if (!QFile::exists(path)) {
        qWarning() << "Private key file does not exist:" << path;
        return;
    }
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        qWarning() << "Failed to set file attributes for" << path;
        return;
    }
    qDebug() << "Private key permissions successfully set (owner read and write only)";
}

// The FailedToStart text already ends with a newline and the others do not, which is why
// continueWithProbe tests for one before adding its own.
QString processErrorText(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart:
        return QStringLiteral("Error: The executable could not be found or started.\n");
    case QProcess::Crashed:
        return QStringLiteral("Error: The process crashed.");
    case QProcess::Timedout:
        return QStringLiteral("Error: The process timed out.");
    case QProcess::ReadError:
        return QStringLiteral("Error: There was a read error.");
    case QProcess::WriteError:
        return QStringLiteral("Error: There was a write error.");
    default:
        return QStringLiteral("Error: An unknown error occurred.");
    }
}

QString pullOption(const QString& mode)
{
    if (mode == QLatin1String("rebase"))
        return QStringLiteral("--rebase");
    if (mode == QLatin1String("fast-forward"))
        return QStringLiteral("--ff-only");
    // A preview: git fetches and reports what it would do, and merges nothing.
    if (mode == QLatin1String("dry-run"))
        return QStringLiteral("--dry-run");
    // Taken for an unknown mode and for the empty default of the setting. Naming the option
    // outright also overrides a pull.rebase in the user's git configuration, so the pull merges as
    // the program expects.
    return QStringLiteral("--no-rebase");
}

// A merge or a rebase makes commits; a fast-forward or a preview makes none.
bool pullMayCommit(const QString& option)
{
    // Compares with the exact strings pullOption returns. A new mode that makes commits has to be
    // added here too, or the identity check is skipped for it.
    return option == QLatin1String("--no-rebase") || option == QLatin1String("--rebase");
}

// git's words for a login it lacked or that the server refused, in the program's.
QString loginFailureText(const QString& output)
{
    // Matches git's English wording, case included. The missing login is tested first, so output
    // holding both messages is explained as a login that was not given; an empty result means
    // neither was seen.
    if (output.contains(QLatin1String("could not read Username")) || output.contains(QLatin1String("could not read Password")))
        return QStringLiteral("The remote wants a user name and password and none was given: store them in Settings > "
                              "Credentials... > Profile (HTTP User, HTTP Password), or enter them when asked.");
    if (output.contains(QLatin1String("Authentication failed")))
        return QStringLiteral("The remote refused the user name and password.");
    return QString();
}

// A blocking git run of the dialog's own (the version probe, the trust fix).
brantel::ChildProcessOutcome runDialogGit(const QString& git, const QStringList& arguments)
{
    // Touches no member of the dialog, which lets the probe call it from a background thread. The
    // trust fix calls it on the GUI thread, where it blocks until git ends or a limit runs out.
    brantel::ChildProcessRequest request;
    request.program = git;
    request.arguments = arguments;
    request.startTimeoutMs = processWait;
    request.finishTimeoutMs = processWait;
    request.ownSession = true;
    return brantel::runChildProcess(request);
}

} // namespace

// Carries the background answers to continueWithProbe. noIdentity stays false when the question
// was not asked: the mode makes no commits, the typed identity is complete, or git did not run.
struct GitPullDialog::GitProbe {
    brantel::ChildProcessOutcome version;
    bool noIdentity = false;
};

GitPullDialog::GitPullDialog(Vantorel::GameScript* script, QWidget* parent, ExecutionMode mode)
    : QDialog(parent), script(script), ui(new Ui_GitPullDialog), mode(mode)
{
    ui->setupUi(this);
    process = new brantel::ChildProcessRun(this);
    timer = new QTimer(this);
    outputTimer = new QTimer(this);
    // Ten times a second, while a pull runs, the timer takes what pullProcess has gathered;
    // startPullProcess starts it, and updateComplete or a cancel stops it.
    outputTimer->setInterval(100);
    connect(outputTimer, &QTimer::timeout, this, [this] { readPullOutput(false); });
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    trustRepoButton = new QPushButton(QStringLiteral("Trust Repo"), this);
    trustRepoButton->setObjectName(QStringLiteral("pushButtonTrustRepo"));
    // Stays hidden until maybeOfferSafeDirectoryFix sees git refuse the repository in interactive
    // mode.
    trustRepoButton->hide();
    trustRepoButton->setEnabled(false);
    ui->horizontalLayout->insertWidget(1, cancelButton);
    ui->horizontalLayout->insertWidget(2, trustRepoButton);

    connect(process, &brantel::ChildProcessRun::standardOutputRead, this,
            [this](const QByteArray& chunk) { showOutput(QString::fromUtf8(chunk), false); });
    connect(process, &brantel::ChildProcessRun::standardErrorRead, this,
            [this](const QByteArray& chunk) { showOutput(QString::fromUtf8(chunk), true); });
    // On an abnormal end errorOccurred comes first, so errorText already holds the crash text when
    // updateComplete shows the verdict.
    connect(process, &brantel::ChildProcessRun::finished, this, [this](const brantel::ChildProcessOutcome& outcome) {
        // Killed by anyone but the dialog's own cancel, which blocks these signals.
        if (!outcome.normalExit)
            errorOccurred(QProcess::Crashed);
        updateComplete(outcome.exitCode, outcome.normalExit ? QProcess::NormalExit : QProcess::CrashExit);
    });
    connect(ui->pushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &GitPullDialog::cancelPull);
    connect(trustRepoButton, &QPushButton::clicked, this, &GitPullDialog::trustRepository);
    ui->pushButton->setEnabled(false);
    cancelButton->setEnabled(true);
    // A range of 0 to 0 makes Qt draw a busy bar, since the length of a pull is not known.
    ui->progressBar->setRange(0, 0);

    const QString remote = toQString(script->getString(Vantorel::Str("remote")));
    const QString branch = toQString(script->getString(Vantorel::Str("branch")));
    repositoryPath = toQString(script->getString(Vantorel::Str("path")));
    {
        // The repository is opened only to learn its git directory, which pullProcess.prepare gets
        // later. With NO_SEARCH the path itself must be the repository; parent directories are not
        // tried. A failed open leaves gitDir empty and does not end the pull, since git reports
        // such trouble itself.
        git_repository* opened = nullptr;
        brantel::git::ensureLibgit2Initialized();
        if (git_repository_open_ext(&opened, repositoryPath.toUtf8().constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                    nullptr) == 0) {
            gitDir = QString::fromUtf8(git_repository_path(opened));
            git_repository_free(opened);
        }
        // Drops the message a failed open leaves behind, so that later libgit2 code on this thread
        // does not take it for its own.
        git_error_clear();
    }

    // The key: the script's, the credential manager's for this repository and remote, else
    // the store's default (taken as it is).
    QString publicKey;
    // True for a key named by the script or the credential manager: it was chosen for this pull,
    // so an empty or missing one is an error. The default key is not tested, and an empty default
    // just means no key of the program's own.
    bool checked = false;
    if (script->has(Vantorel::Str("key"))) {
        publicKey = toQString(script->getString(Vantorel::Str("key")));
        checked = true;
    } else {
        bool found = false;
        publicKey = managedKey(repositoryPath, remote, found);
        if (found) {
            checked = true;
            Log::info(Vantorel::Str(utf8(QStringLiteral("Found key for repo in credentials manager: remote %1 path %2 key: %3\n")
                                             .arg(remote, repositoryPath, publicKey))
                                        .constData()));
        } else {
            publicKey = brantel::credentialText("ssh_key");
        }
    }
    if (checked && (publicKey.isEmpty() || !QFile::exists(publicKey))) {
        errorText = publicKey.isEmpty() ? QStringLiteral("Error: public key parameter is empty.")
                                        : QStringLiteral("Error: public key file not found: ") + publicKey;
        qDebug() << errorText;
        Log::info(Vantorel::Str(utf8(errorText + QLatin1Char('\n')).constData()));
        showOutput(errorText, true);
        // This ends the dialog inside its constructor, before a caller can connect to completed().
        // Such a caller learns of the failure from isCompleted() and executionError().
        endWithError();
        return;
    }
    // The private key is the public key's path without its last extension: in "keys/id.pub" the
    // dot is at 7, and the first 7 characters give "keys/id". A path with no dot gives an empty
    // private key, and GIT_SSH_COMMAND is then left unset.
    const qsizetype dot = publicKey.lastIndexOf(QLatin1Char('.'));
    const QString privateKey = dot > 0 ? publicKey.left(dot) : QString();

    gitProgram = brantel::resolveGitExecutable();
    // Only a notice: the pull goes on with whatever program was resolved, and the probe below
    // finds out whether it runs.
    if (brantel::bundledGitChosenButMissing()) {
        appendLine(QString::fromLatin1(brantel::bundledGitMissingText), true);
        if (!gitProgram.isEmpty() && gitProgram != brantel::shippedGitPath())
            appendLine(QStringLiteral("Falling back to System Git: %1").arg(gitProgram), true);
    }
    // Keeps what follows the last separator of either kind: "/usr/bin/git" has its last one at 8,
    // so the name starts at 9 and is "git". With no separator both searches give -1, the start is
    // 0 and the whole text stays.
    const QString programName = gitProgram.mid(qMax(gitProgram.lastIndexOf(QLatin1Char('/')),
                                                    gitProgram.lastIndexOf(QLatin1Char('\\'))) + 1);
    // A remote may be a URL with a login in it. That part is taken out for the label, while git
    // later gets the remote unchanged.
    ui->label_command->setText(QString::asprintf("%s pull %s %s", utf8(programName).constData(),
                                                 utf8(brantel::withoutUrlUserInfo(remote)).constData(),
                                                 utf8(branch).constData()));

    // A remote or branch that begins with "-" would reach git as an option.
    errorText = brantel::dashNameError(QStringLiteral("remote"), remote);
    if (errorText.isEmpty())
        errorText = brantel::dashNameError(QStringLiteral("branch"), branch);
    if (!errorText.isEmpty()) {
        Log::info(Vantorel::Str(utf8(errorText + QLatin1Char('\n')).constData()));
        showOutput(errorText, true);
        endWithError();
        return;
    }

    // The version probe tells whether git can run at all, and a pull that may commit asks git for
    // the identity: each may take seconds, so they run off the GUI thread and the start goes on
    // when they are back. The script is read only here; the settings are the GUI thread's.
    const QString pullMode = toQString(brantel::settingsDocument.getString("pull_mode", Vantorel::Str("")));
    // The worker captures these copies and not the dialog, so it reads no member that the GUI
    // thread may change or destroy while git is being asked.
    const QString git = gitProgram;
    const QString path = repositoryPath;
    // The typed identity is the GUI thread's; only git's own is asked off it.
    const bool mayCommit = pullMayCommit(pullOption(pullMode)) && !brantel::commitIdentity().isComplete();
    // Set before the call because continueWithProbe clears it. While it is true no pull process
    // exists, and stopPullExecution uses it to recognise a cancel in this phase.
    probing = true;
    const bool running = brantel::runInBackground<GitProbe>(
        this,
        [git, path, mayCommit] {
            GitProbe probe;
            probe.version = runDialogGit(git, {QStringLiteral("--version")});
            // Git is asked for the identity only after it has proved that it runs; otherwise a
            // second call could wait out the same limits again.
            if (probe.version.started && !probe.version.timedOut && mayCommit)
                probe.noIdentity = !brantel::commitIdentityRefusal(git, path).isEmpty();
            return probe;
        },
        [this, remote, branch, publicKey, privateKey, pullMode](const GitProbe& probe) {
            continueWithProbe(probe, remote, branch, publicKey, privateKey, pullMode);
        });
    // With no thread to be had, the reply handler is called directly, so this failure is shown by
    // the same code as a git that did not start, and probing is cleared as well.
    if (!running) {
        GitProbe probe;
        probe.version.errorString = QStringLiteral("no thread for git");
        continueWithProbe(probe, remote, branch, publicKey, privateKey, pullMode);
    }
}

void GitPullDialog::continueWithProbe(const GitProbe& gitProbe, const QString& remote, const QString& branch,
                                      const QString& publicKey, const QString& privateKey, const QString& pullMode)
{
    probing = false;
    // Cancelled or closed while git was asked: nothing starts.
    if (completedFlag)
        return;
    const brantel::ChildProcessOutcome& probe = gitProbe.version;
    if (!probe.started || probe.timedOut) {
        const QString probeError = processErrorText(probe.started ? QProcess::Timedout : QProcess::FailedToStart);
        qDebug() << probeError;
        const QByteArray line = utf8(probeError.endsWith(QLatin1Char('\n')) ? probeError : probeError + '\n');
        Log::info(Vantorel::Str(line.constData()));
        Log::print(Vantorel::Str(line.constData()));
    }
    // A git that did not start leaves the dialog open with the reason in view, whereas one that
    // timed out also closes it. In that second case completedFlag is set before close(), so
    // closeEvent has nothing to stop.
    if (!probe.started) {
        errorText = processErrorText(QProcess::FailedToStart);
        appendLine(QStringLiteral("Error: Process did not start"), true);
        appendLine(errorText, true);
        endWithError();
        return;
    }
    if (probe.timedOut) {
        markCompletedOnce();
        qDebug() << "Error: Process did not finish, time out!";
        appendLine(QStringLiteral("Error: Process did not finish, time out!"), true);
        errorText = QStringLiteral("Error: Process did not finish, time out!");
        endWithError();
        close();
        return;
    }
    const QString version = QString::fromUtf8(probe.standardOutput);
    Log::info(Vantorel::Str(utf8(QStringLiteral("OUTPUT: ") + version + '\n').constData()));
    Log::info(Vantorel::Str(utf8(QStringLiteral("ERROR: ") + QString::fromUtf8(probe.standardError) + '\n').constData()));
    ui->textEdit->append(version);
    qDebug() << "Git version:" << version.trimmed();

    for (const QString& line : {QStringLiteral("Using public key: ") + publicKey,
                                QStringLiteral("Using private key: ") + privateKey, QString(),
                                QStringLiteral("Remote: ") + brantel::withoutUrlUserInfo(remote),
                                QStringLiteral("Branch: ") + branch}) {
        appendLine(line, false);
    }
    Log::info(Vantorel::Str(utf8(QStringLiteral("Using public key: ") + publicKey + '\n').constData()));
    Log::info(Vantorel::Str(utf8(QStringLiteral("Using private key: ") + privateKey + '\n').constData()));

    // Starting from the program's own environment keeps PATH, HOME and proxy settings for git.
    // Additions go to the child only and do not alter this process.
    pullEnvironment = QProcessEnvironment::systemEnvironment();
    // Without a private key git uses ssh as the user has configured it. With one,
    // IdentitiesOnly=yes keeps ssh from also offering unrelated keys from an agent, which could
    // use up the server's allowed tries before the right key's turn.
    if (!privateKey.isEmpty()) {
        setPrivateKeyPermissions(privateKey);
        // git runs this through a shell: the path is one quoted word.
        const QString command =
            QStringLiteral("ssh -i %1 -o IdentitiesOnly=yes").arg(brantel::remote::shellQuoted(privateKey));
        pullEnvironment.insert(QStringLiteral("GIT_SSH_COMMAND"), command);
        appendLine(QStringLiteral("Using env GIT_SSH_COMMAND: ") + command, false);
        Log::info(Vantorel::Str(utf8(QStringLiteral("Adding key env GIT_SSH_COMMAND: ") + command + '\n').constData()));
    }

    appendLine(QStringLiteral("Pull mode: ") + pullMode, false);
    QStringList options{pullOption(pullMode)};
    // A merge or a rebase makes commits: with no identity at all git would fetch, then stop at
    // its first commit (a rebase part-way through). The pull only fast-forwards then.
    if (pullMayCommit(options.first()) && gitProbe.noIdentity) {
        // Remembered so that updateComplete can explain a failed pull by the missing identity. In
        // the default mode the options are now "--no-rebase --ff-only".
        fastForwardOnlyForIdentity = true;
        options << QStringLiteral("--ff-only");
        appendLine(QStringLiteral("No commit identity is set: the pull only fast-forwards."), false);
    }
    const QString commandText = QStringLiteral("git command: git pull ") + options.join(QLatin1Char(' ')) +
                                QLatin1Char(' ') + brantel::withoutUrlUserInfo(remote) + QLatin1Char(' ') + branch;
    appendLine(commandText, false);
    Log::print(Vantorel::Str(utf8(commandText + '\n').constData()));
    // A list, so no shell splits or expands the names. With rebase, path "/w/app", remote "origin"
    // and branch "main" git gets: -C /w/app pull --rebase origin main. It is kept in a member
    // because a retry after the trust fix runs the same arguments.
    pullArguments = QStringList{QStringLiteral("-C"), repositoryPath, QStringLiteral("pull")} + options +
                    QStringList{remote, branch};
    timer->setInterval(500);
    // Connected here and not in startPullProcess, which can run again for a retry; a second
    // connection would call updateProgress twice on each tick.
    connect(timer, &QTimer::timeout, this, &GitPullDialog::updateProgress);
    startPullProcess();
}

GitPullDialog::~GitPullDialog()
{
    // Stops a pull that may still be stopped, without calling reject(). If the process still runs
    // afterwards it was past its transfer, which is the case handled next. ui is deleted last
    // because this call still writes to its widgets.
    stopPullExecution(false);
    if (process && process->isRunning()) {
        // Past its transfer: destroying the run would kill git in the middle of its checkout.
        // It is left to git, and goes when git ends.
        process->release();
        process = nullptr;
    }
    delete ui;
}

void GitPullDialog::readPullOutput(bool final)
{
    // Within one batch standard output is shown before the errors, so the exact order between the
    // two streams is not kept. updateComplete passes true for the last batch.
    const QByteArray out = pullProcess.takeOutput(final);
    const QByteArray err = pullProcess.takeErrors(final);
    if (!out.isEmpty())
        showOutput(QString::fromUtf8(out), false);
    if (!err.isEmpty())
        showOutput(QString::fromUtf8(err), true);
}

// Shown at once, so that git's last words stand above the verdict that follows them; the
// signal tells a listener (a scheduled run's log) the same text.
void GitPullDialog::showOutput(const QString& text, bool isError)
{
    updateText(text, isError);
    emit updateTextSignal(text, isError);
}

// Writes to the view only: nothing is logged, signalled or added to collectedOutput. The program's
// own remarks belong here, since through updateText they would be searched as if git had said
// them.
void GitPullDialog::appendLine(const QString& text, bool isError)
{
    ui->textEdit->setTextColor(isError ? QColor(55, 155, 255) : QColor(192, 192, 200));
    ui->textEdit->append(text);
}

// Puts the dialog in its final state when no pull is running. Set errorText before the call,
// because completed() may go out from here and its listeners may ask for the error.
void GitPullDialog::endWithError()
{
    ui->pushButton->setEnabled(true);
    cancelButton->setEnabled(false);
    ui->progressBar->hide();
    markCompletedOnce();
}

// The answer is completedFlag alone; the process state is merely logged. During the background
// probe the log says "Not Running" although the pull is not complete.
bool GitPullDialog::isCompleted()
{
    // The run waits for git's start before it returns: it is never seen starting.
    const char* state = process->isRunning() ? "QProcess state: Running" : "QProcess state: Not Running";
    Log::print(Vantorel::Str(state) + "\n");
    return completedFlag;
}

QString GitPullDialog::executionError() const
{
    return errorText;
}

void GitPullDialog::setCorvane(Corvane* value)
{
    explorer = value;
}

QString GitPullDialog::outputText() const
{
    return ui->textEdit->toPlainText();
}

void GitPullDialog::markCompletedOnce()
{
    completedFlag = true;
    // completed() goes out once per dialog. startPullProcess clears completedFlag but not this
    // flag, so a retry begun after a finished pull sends no second signal; its end shows in
    // isCompleted().
    if (!completionSignalled) {
        completionSignalled = true;
        emit completed();
    }
}

bool GitPullDialog::startPullProcess()
{
    // Clears what belongs to a single attempt, so old output or an old error cannot colour a
    // retry. ownershipProblem and trustPromptShown are kept on purpose of the once-only offer: the
    // trust question is not put again in this dialog.
    collectedOutput.clear();
    errorText.clear();
    completedFlag = false;
    succeeded = false;
    canceled = false;
    ui->pushButton->setEnabled(false);
    cancelButton->setEnabled(true);
    if (trustRepoButton->text() != QLatin1String("Trusted"))
        trustRepoButton->setEnabled(false);
    closeWhenFinished = false;
    loginFailureSaid = false;
    hostKeyRefusalSaid = false;
    // No time limit: a pull is cancelled by the user, and once past its transfer it finishes.
    brantel::ChildProcessRequest request;
    request.program = gitProgram;
    request.arguments = pullArguments;
    request.environment = pullEnvironment;
    request.startTimeoutMs = processWait;
    request.finishTimeoutMs = 0;
    request.killWaitMs = 2000;
    // A background pull nobody watches takes the stored login only.
    request.mayAskForLogin = mode == Interactive;
    // prepare comes before the start and started() right after it, whether or not git started; the
    // request handed to start is the prepared one.
    pullProcess.prepare(request, gitDir);
    const bool started = process->start(request);
    pullProcess.started();
    if (started) {
        // Held from a successful start until updateComplete or a cancel resets it; a start that
        // fails takes no guard.
        pullWork = std::make_unique<brantel::GitWorkGuard>(QStringLiteral("pull"));
        outputTimer->start();
        ui->label_status->setText(QStringLiteral("Running"));
        ui->progressBar->show();
        ui->progressBar->setRange(0, 0);
        progressCounter = 0;
        if (!timer->isActive())
            timer->start();
        return true;
    }
    // Called first because it fills errorText, which is shown just below. The false result lets
    // updateComplete finish normally when a retry cannot start.
    errorOccurred(QProcess::FailedToStart);
    appendLine(QStringLiteral("Error: Process did not start"), true);
    appendLine(errorText, true);
    endWithError();
    return false;
}

void GitPullDialog::updateText(QString text, bool isError)
{
    // The searches below run over the whole attempt, not the latest chunk, because a phrase may
    // arrive in pieces: "Authentication fai" and then "led" match only once joined. The text
    // therefore has to be added before they run.
    collectedOutput += text;
    maybeOfferSafeDirectoryFix(text);
    // The log lines are made from the text with the user part of URLs removed. Error text is
    // logged at both levels.
    const QByteArray line = utf8(brantel::withoutUrlUserInfo(text));
    Log::infof("Pull: %s\n", line.constData());
    if (isError)
        Log::errorf("Pull: %s\n", line.constData());
    appendLine(text, isError);
    // git's words for a missing or refused login, followed once by the program's.
    if (!loginFailureSaid) {
        const QString loginFailure = loginFailureText(collectedOutput);
        if (!loginFailure.isEmpty()) {
            loginFailureSaid = true;
            appendLine(loginFailure, true);
        }
    }
    // A changed host key, said as Fetch and Push say it: the fingerprint and the two commands.
    if (!hostKeyRefusalSaid) {
        const QString hostKeyRefusal = brantel::remote::openSshHostKeyRefusalText(collectedOutput);
        if (!hostKeyRefusal.isEmpty()) {
            hostKeyRefusalSaid = true;
            appendLine(hostKeyRefusal, true);
        }
    }
}

void GitPullDialog::maybeOfferSafeDirectoryFix(const QString& text)
{
    if (ownershipProblem)
        return;
    const QString searched = collectedOutput.isEmpty() ? text : collectedOutput;
    if (!searched.contains(QLatin1String("detected dubious ownership in repository at")))
        return;
    // Set before the question below, so that output arriving while it is open does not make the
    // offer a second time.
    ownershipProblem = true;
    safeDirectoryPath = repositoryPath;
    static const QRegularExpression pathPattern(QStringLiteral("detected dubious ownership in repository at '([^']+)'"));
    const QRegularExpressionMatch match = pathPattern.match(searched);
    // Git's own spelling of the path is preferred, since safe.directory is compared with the path
    // git sees: from "repository at '/srv/app'" the capture is /srv/app. Otherwise repositoryPath
    // stands.
    if (match.hasMatch())
        safeDirectoryPath = match.captured(1);
    if (mode == Interactive) {
        trustRepoButton->show();
        trustRepoButton->setEnabled(true);
        appendLine(QStringLiteral("Git blocked this repository because it is not marked as safe. Click 'Trust Repo' to "
                                  "run: git config --global --add safe.directory %1")
                       .arg(safeDirectoryPath),
                   false);
        if (!trustPromptShown) {
            trustPromptShown = true;
            const auto answer = brantel::prompts().question(
                this, QStringLiteral("Trust Repository"),
                QStringLiteral("Git blocked access to this repository because of ownership metadata.\n\nAdd it to "
                               "your global safe.directory list?\n\n%1")
                    .arg(safeDirectoryPath),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer == QMessageBox::Yes)
                trustRepository();
        }
        return;
    }
    appendLine(QStringLiteral("Git blocked this repository because it is not marked as safe: %1").arg(safeDirectoryPath),
               false);
    const QString notice = QStringLiteral("Background pull will not open the trust prompt. Run a manual pull or execute: "
                                          "git config --global --add safe.directory %1")
                               .arg(safeDirectoryPath);
    appendLine(notice, false);
    // appendLine reaches only the view, so the notice is also signalled for listeners, who are the
    // ones to read it in a background pull.
    emit updateTextSignal(notice + QLatin1Char('\n'), true);
}

void GitPullDialog::trustRepository()
{
    // Disabled while git config runs, so the entry is not added twice by a second click; a failure
    // enables it again for another try.
    trustRepoButton->setEnabled(false);
    if (!applySafeDirectoryFix()) {
        appendLine(QStringLiteral("Unable to add the repository to git safe.directory."), true);
        trustRepoButton->setEnabled(true);
        return;
    }
    trustRepoButton->setText(QStringLiteral("Trusted"));
    // The refused git may still be ending, and the dialog runs one pull at a time. retryPending
    // hands the restart to updateComplete, which acts on it when that attempt fails.
    if (process->isRunning()) {
        retryPending = true;
        appendLine(QStringLiteral("Safe.directory updated. Waiting for the current pull attempt to finish, then "
                                  "retrying automatically."),
                   false);
        return;
    }
    appendLine(QStringLiteral("Retrying pull with updated safe.directory settings..."), false);
    startPullProcess();
}

bool GitPullDialog::applySafeDirectoryFix()
{
    const QString directory = safeDirectoryPath.isEmpty() ? repositoryPath : safeDirectoryPath;
    if (directory.isEmpty())
        return false;
    // --global writes to the user's own git configuration, so the trust holds for that user's
    // other git runs too. --add appends a value and keeps directories listed earlier.
    const brantel::ChildProcessOutcome fix =
        runDialogGit(gitProgram, {QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--add"),
                                  QStringLiteral("safe.directory"), directory});
    if (!fix.started) {
        appendLine(QStringLiteral("Failed to start git while applying safe.directory fix."), true);
        return false;
    }
    if (fix.timedOut) {
        appendLine(QStringLiteral("Timed out while applying safe.directory fix."), true);
        return false;
    }
    const QString out = QString::fromUtf8(fix.standardOutput).trimmed();
    const QString err = QString::fromUtf8(fix.standardError).trimmed();
    if (!out.isEmpty())
        appendLine(out, false);
    if (!err.isEmpty())
        appendLine(err, true);
    // Starting and finishing in time are not enough: git config reports a configuration it could
    // not write through its exit code.
    if (!fix.normalExit || fix.exitCode != 0)
        return false;
    appendLine(QStringLiteral("Repository trusted: %1").arg(directory), false);
    appendLine(QStringLiteral("You can retry the pull now."), false);
    return true;
}

void GitPullDialog::updateComplete(int exitCode, QProcess::ExitStatus exitStatus)
{
    ui->pushButton->setEnabled(true);
    cancelButton->setEnabled(false);
    ui->progressBar->hide();
    timer->stop();
    outputTimer->stop();
    // Output still queued for the view is shown before the verdict.
    readPullOutput(true);
    // Tested first, so a git that ended because of a cancel is not reported as a failed pull.
    if (canceled) {
        ui->label_status->setText(QStringLiteral("Canceled"));
    } else if (exitStatus != QProcess::NormalExit || exitCode != 0) {
        if (retryPending) {
            // Cleared before the restart, so a second failure is reported and does not loop. When
            // the retry starts, the return leaves the dialog uncompleted, and the new attempt
            // reaches this method in its turn.
            retryPending = false;
            appendLine(QStringLiteral("Retrying pull after updating git safe.directory..."), false);
            if (startPullProcess())
                return;
        } else {
            appendLine(QStringLiteral("Pull operation failed. Please check the error messages above."), true);
            Log::print("Pull operation failed. Please check the error messages above.\n");
            // What a pull that had to merge or rebase needs.
            if (fastForwardOnlyForIdentity)
                appendLine(brantel::missingCommitIdentityText(), true);
            ui->label_status->setText(QStringLiteral("Failed"));
            if (ownershipProblem)
                trustRepoButton->setEnabled(true);
        }
    } else {
        appendLine(QStringLiteral("Pull operation completed successfully."), false);
        Log::print("Pull operation completed successfully.\n");
        ui->label_status->setText(QStringLiteral("Completed"));
        trustRepoButton->setEnabled(false);
        // Exit code 0 counts as success only if no error was recorded since startPullProcess
        // cleared errorText.
        succeeded = errorText.isEmpty();
    }
    markCompletedOnce();
    pullWork.reset();
    if (closeWhenFinished) {
        // A close was put off until git finished. The flag is cleared first because closeEvent
        // turns a close down while it is set.
        closeWhenFinished = false;
        reject();
    }
}

void GitPullDialog::errorOccurred(QProcess::ProcessError error)
{
    // A cancel has its own text in errorText, which the end of the killed process must not
    // replace.
    if (canceled)
        return;
    if (error == QProcess::FailedToStart && brantel::bundledGitChosenButMissing()) {
        errorText = QString::fromLatin1(brantel::bundledGitMissingText) + QLatin1Char('\n');
    } else if (error == QProcess::FailedToStart) {
        errorText = QStringLiteral("Error: The executable could not be found or started.\nGit executable: %1\n").arg(gitProgram);
        qDebug() << "Error: The executable could not be found or started." << gitProgram;
        Log::info("Error: The executable could not be found or started.\n");
        Log::print("Error: The executable could not be found or started.\n");
    } else {
        errorText = processErrorText(error);
        qDebug() << errorText;
        Log::info(Vantorel::Str(utf8(errorText + '\n').constData()));
        Log::print(Vantorel::Str(utf8(errorText + '\n').constData()));
    }
    cancelButton->setEnabled(false);
    markCompletedOnce();
}

void GitPullDialog::updateProgress()
{
    if (!errorText.isEmpty()) {
        cancelButton->setEnabled(false);
        markCompletedOnce();
    }
    ui->progressBar->setValue(progressCounter);
    // The count shows passing time, not progress: it grows by 10 on each half-second tick and
    // returns to 0 after 1000.
    progressCounter = progressCounter >= 1000 ? 0 : progressCounter + 10;
}

void GitPullDialog::cancelPull()
{
    stopPullExecution(true);
}

void GitPullDialog::closeEvent(QCloseEvent* event)
{
    // Must come before the next test: stopPullExecution may decide that git has to finish and set
    // closeWhenFinished, in which case the window stays open and updateComplete closes it later.
    if (!completedFlag)
        stopPullExecution(false);
    if (closeWhenFinished) {
        event->ignore();
        return;
    }
    event->accept();
}

void GitPullDialog::stopPullExecution(bool rejectDialog)
{
    if (process && process->isRunning()) {
        // git and its children are held while the dialog looks where they are, so that the
        // fetch cannot end and the checkout begin in between.
        const qint64 pid = process->processId();
        // From here each path must either resume or stop the held processes, or git would stay
        // suspended.
        brantel::remote::PullProcess::pause(pid);
        if (pullProcess.pastTransfer()) {
            brantel::remote::PullProcess::resume(pid);
            // Repeated attempts to close come through here again; the flag keeps the explanation
            // from being added each time.
            if (!closeWhenFinished) {
                closeWhenFinished = true;
                ui->label_status->setText(QStringLiteral("Finishing"));
                appendLine(QStringLiteral("Git has fetched and is updating the branch and the work tree; stopping it now "
                                          "would leave them half done. The pull finishes first, then this window closes."),
                           false);
                cancelButton->setEnabled(false);
            }
            // Leaves without marking completion or rejecting, because the pull is still running;
            // updateComplete does both when git ends.
            return;
        }
        canceled = true;
        timer->stop();
        outputTimer->stop();
        // Stopping git ends the process, and its finished signal would run errorOccurred and
        // updateComplete as for a crash. With signals blocked the cancelled state is set here
        // instead, and they are unblocked afterwards so a later run is heard.
        process->blockSignals(true);
        brantel::remote::PullProcess::stop(*process, 2000);
        process->blockSignals(false);
        errorText = QStringLiteral("Pull operation canceled.");
        succeeded = false;
        ui->label_status->setText(QStringLiteral("Canceled"));
        appendLine(QStringLiteral("Pull operation canceled."), false);
        pullWork.reset();
        ui->progressBar->hide();
        cancelButton->setEnabled(false);
        ui->pushButton->setEnabled(true);
    } else if (probing && !completedFlag) {
        canceled = true;
        errorText = QStringLiteral("Pull operation canceled.");
        ui->label_status->setText(QStringLiteral("Canceled"));
        appendLine(QStringLiteral("Pull operation canceled."), false);
        ui->progressBar->hide();
        cancelButton->setEnabled(false);
        ui->pushButton->setEnabled(true);
    }
    // Also reached when nothing was running, where it has no second effect on a dialog already
    // completed. It precedes reject(), so listeners hear of the end before the dialog is
    // dismissed.
    markCompletedOnce();
    if (rejectDialog)
        reject();
}
