#include "MergeBranchDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "BackgroundCall.h"
#include "ChildProcessRun.h"
#include "CommitIdentity.h"
#include "GitExecutable.h"
#include "Log.h"
#include "Prompts.h"

namespace brantel::views {

using Vantorel::Log;

namespace {

const int listingTimeoutMs = 30000;
const char* const noBranchText = "Please select a branch to merge.";
const char* const conflictText = "Merge conflicts detected. Please resolve them.";

// One short git run of the dialog's own, before any merge.
ChildProcessOutcome runListing(const QStringList& arguments) {
    ChildProcessRequest request;
    request.program = resolveGitExecutable();
    request.arguments = arguments;
    request.finishTimeoutMs = listingTimeoutMs;
    request.ownSession = true;
    return runChildProcess(request);
}

// Runs one listing command; whatever standard output arrived within the time-out is used.
QString gitOutput(const QStringList& arguments) {
    return QString::fromUtf8(runListing(arguments).standardOutput);
}

// git's boolean text (as git_parse_maybe_bool reads it): 1, 0, or -1 for neither.
int gitBoolean(const QString& text) {
    const QString value = text.trimmed().toLower();
    if (value.isEmpty() || value == QLatin1String("false") || value == QLatin1String("no") ||
        value == QLatin1String("off"))
        return 0;
    if (value == QLatin1String("true") || value == QLatin1String("yes") || value == QLatin1String("on"))
        return 1;
    bool number = false;
    const long long parsed = value.toLongLong(&number);
    return number ? (parsed != 0 ? 1 : 0) : -1;
}

// Whether git's configuration makes a merge into the current branch a merge commit even where
// HEAD could move up: merge.ff false, or --no-ff in branch.<branch>.mergeoptions, whose options
// git reads after merge.ff (a later --ff or --ff-only there takes it back).
bool configuredNoFastForward(const QString& repoPath) {
    const auto value = [&repoPath](const QString& key) {
        return gitOutput({QStringLiteral("-C"), repoPath, QStringLiteral("config"), QStringLiteral("--get"), key})
            .trimmed();
    };
    bool noFastForward = false;
    if (const QString ff = value(QStringLiteral("merge.ff")); !ff.isEmpty())
        noFastForward = gitBoolean(ff) == 0;
    const QString current = gitOutput({QStringLiteral("-C"), repoPath, QStringLiteral("symbolic-ref"),
                                       QStringLiteral("--quiet"), QStringLiteral("--short"), QStringLiteral("HEAD")})
                                .trimmed();
    if (current.isEmpty())
        return noFastForward;
    for (const QString& option :
         QProcess::splitCommand(value(QStringLiteral("branch.%1.mergeoptions").arg(current)))) {
        if (option == QLatin1String("--no-ff"))
            noFastForward = true;
        else if (option == QLatin1String("--ff") || option == QLatin1String("--ff-only"))
            noFastForward = false;
    }
    return noFastForward;
}

bool isAncestor(const QString& repoPath, const QString& ancestor, const QString& descendant) {
    const ChildProcessOutcome outcome =
        runListing({QStringLiteral("-C"), repoPath, QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"),
                    ancestor, descendant});
    return outcome.normalExit && outcome.exitCode == 0;
}

// Whether merging branch needs no commit: HEAD already holds it, or HEAD only trails it and
// moves up (unless --no-ff, given or configured, asks for a commit).
bool mergesWithoutCommit(const QString& repoPath, const QString& branch) {
    const QString head = QStringLiteral("HEAD");
    if (isAncestor(repoPath, branch, head))
        return true;
    return isAncestor(repoPath, head, branch) && !configuredNoFastForward(repoPath);
}

// One double-quoted POSIX shell word: the preview reads as a command a user could paste, while the
// merge itself runs without a shell.
QString shellDoubleQuoted(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString defaultMessage(const QString& branch) {
    return QStringLiteral("Merge branch '") + branch + QLatin1Char('\'');
}

} // namespace

MergeBranchDialog::MergeBranchDialog(const QString& path, QWidget* parent) : QDialog(parent), repoPath(path) {
    setObjectName(QStringLiteral("MergeBranchDialog"));
    setWindowTitle(tr("Merge Branch"));
    resize(700, 520);
    auto* layout = new QVBoxLayout(this);
    strategyGroup = new QButtonGroup(this);
    branches = new QComboBox(this);
    defaultStrategy = new QRadioButton(tr("Default (Fast-Forward if Possible)"), this);
    defaultStrategy->setToolTip(
        tr("Default Git behavior: fast-forward if possible, otherwise create a merge commit."));
    defaultStrategy->setChecked(true);
    noFastForward = new QRadioButton(tr("No Fast-Forward (--no-ff)"), this);
    noFastForward->setToolTip(tr("Always create a merge commit, even if a fast-forward merge is possible."));
    squash = new QRadioButton(tr("Squash (--squash)"), this);
    squash->setToolTip(tr("Combine all commits from the branch being merged into a single commit."));
    for (QRadioButton* button : {defaultStrategy, noFastForward, squash})
        strategyGroup->addButton(button);
    output = new QPlainTextEdit(this);
    output->setReadOnly(true);
    message = new QPlainTextEdit(this);
    preview = new QLabel(this);
    preview->setWordWrap(true);
    preview->setStyleSheet(QStringLiteral("QLabel { background-color: black; padding: 4px; }"));
    mergeButton = new QPushButton(tr("Merge"), this);
    mergeButton->setFixedHeight(50);
    mergeButton->setStyleSheet(QStringLiteral(
        "QPushButton {    background-color: transparent;    border: 1px solid lightblue;    color: white;    "
        "padding: 10px;}QPushButton:hover {    background-color: #1e90ff;}QPushButton:pressed {    "
        "background-color: #0077cc;}"));
    process = new ChildProcessRun(this);

    layout->addWidget(new QLabel(tr("Select Branch to Merge:"), this));
    layout->addWidget(branches);
    layout->addWidget(new QLabel(tr("Custom Commit Message:"), this));
    layout->addWidget(message);
    layout->addWidget(new QLabel(tr("Merge Strategy:"), this));
    layout->addWidget(defaultStrategy);
    layout->addWidget(noFastForward);
    layout->addWidget(squash);
    layout->addWidget(new QLabel(tr("Preview Git Command:"), this));
    layout->addWidget(preview);
    layout->addWidget(new QLabel(tr("Merge Output:"), this));
    layout->addWidget(output);
    layout->addWidget(mergeButton);

    connect(mergeButton, &QPushButton::clicked, this, &MergeBranchDialog::onMergeClicked);
    connect(process, &ChildProcessRun::standardOutputRead, this, &MergeBranchDialog::onProcessOutput);
    connect(process, &ChildProcessRun::standardErrorRead, this, &MergeBranchDialog::onProcessError);
    connect(message, &QPlainTextEdit::textChanged, this, &MergeBranchDialog::updatePreviewCommand);
    connect(strategyGroup, &QButtonGroup::idClicked, this, &MergeBranchDialog::updatePreviewCommand);
    connect(branches, &QComboBox::currentTextChanged, this, &MergeBranchDialog::branchSelected);
    // How the merge ended is part of its output: a failed or conflicting merge exits non-zero.
    connect(process, &ChildProcessRun::finished, this, [this](const ChildProcessOutcome& outcome) {
        lastOutcome = outcome;
        const QString line = outcome.normalExit
                                 ? QStringLiteral("git merge finished with exit code %1").arg(outcome.exitCode)
                                 : QStringLiteral("git merge crashed");
        output->appendPlainText(line);
        Log::infof("%s\n", line.toUtf8().constData());
    });

    loadBranches();
    updatePreviewCommand();
}

QString MergeBranchDialog::currentBranch() const {
    return gitOutput({QStringLiteral("-C"), repoPath, QStringLiteral("rev-parse"),
                      QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")})
        .trimmed();
}

void MergeBranchDialog::loadBranches() {
    const QString listing =
        gitOutput({QStringLiteral("-C"), repoPath, QStringLiteral("branch"), QStringLiteral("--list")});
    const QString current = currentBranch();
    for (const QString& part : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString name = part.trimmed();
        if (name.startsWith(QLatin1Char('*')))
            name = name.mid(2).trimmed();
        if (name == current)
            continue;
        branches->addItem(name);
    }
    if (!branches->currentText().isEmpty())
        branches->setCurrentIndex(0);
}

void MergeBranchDialog::branchSelected(const QString& branch) {
    if (branch.isEmpty())
        preview->setText(tr(noBranchText));
    else
        message->setPlainText(defaultMessage(branch));
    updatePreviewCommand();
}

QString MergeBranchDialog::effectiveMessage(const QString& branch) const {
    const QString typed = message->toPlainText().trimmed();
    return typed.isEmpty() ? defaultMessage(branch) : typed;
}

void MergeBranchDialog::updatePreviewCommand() {
    const QString branch = branches->currentText();
    if (branch.isEmpty()) {
        preview->setText(tr(noBranchText));
        return;
    }
    QString line =
        resolveGitExecutable() + QStringLiteral(" -C ") + repoPath + QStringLiteral(" merge ") + branch;
    if (noFastForward->isChecked())
        line += QStringLiteral(" --no-ff");
    else if (squash->isChecked())
        line += QStringLiteral(" --squash");
    line += QStringLiteral(" -m ") + shellDoubleQuoted(effectiveMessage(branch));
    preview->setText(line);
}

// What a Merge click asked for, taken when it came: the checks run meanwhile.
struct MergeBranchDialog::MergeRequest {
    QString git;
    QString branch;
    bool noFastForward = false;
    bool squash = false;
    QString message;
};

struct MergeBranchDialog::MergeCheck {
    QString refusal;
};

void MergeBranchDialog::onMergeClicked() {
    const QString branch = branches->currentText();
    if (branch.isEmpty()) {
        prompts().warning(this, tr("Error"), tr(noBranchText));
        return;
    }
    if (checking || process->isRunning())
        return;
    MergeRequest request{resolveGitExecutable(), branch, noFastForward->isChecked(), squash->isChecked(),
                         effectiveMessage(branch)};
    // git var and git merge-base can take seconds on a slow file system: they run off the GUI
    // thread, and the merge follows in a guarded continuation. One click at a time.
    checking = true;
    mergeButton->setEnabled(false);
    const QString path = repoPath;
    // The typed identity is the GUI thread's; only git's own is asked off it.
    const bool typedIdentity = commitIdentity().isComplete();
    const bool running = runInBackground<MergeCheck>(
        this,
        [request, path, typedIdentity] {
            MergeCheck check;
            // git asks for an identity for every merge but a fast-forward or one with nothing to
            // merge, a squash's too.
            const QString refusal = typedIdentity ? QString() : commitIdentityRefusal(request.git, path);
            if (!refusal.isEmpty() && (request.noFastForward || !mergesWithoutCommit(path, request.branch)))
                check.refusal = refusal;
            return check;
        },
        [this, request](const MergeCheck& check) { mergeChecked(request, check); });
    if (!running)
        mergeChecked(request, MergeCheck{});
}

void MergeBranchDialog::mergeChecked(const MergeRequest& request, const MergeCheck& check) {
    checking = false;
    mergeButton->setEnabled(true);
    if (!check.refusal.isEmpty()) {
        Log::infof("%s\n", check.refusal.toUtf8().constData());
        prompts().warning(this, tr("Merge Branch"), check.refusal);
        return;
    }
    // One argument per element, no shell: the message and branch reach git unchanged.
    QStringList arguments{QStringLiteral("-C"), repoPath, QStringLiteral("merge"), request.branch};
    if (request.noFastForward)
        arguments << QStringLiteral("--no-ff");
    else if (request.squash)
        arguments << QStringLiteral("--squash");
    arguments << QStringLiteral("-m") << request.message;
    output->appendPlainText(QStringLiteral("Executing: ") + request.git + QLatin1Char(' ') +
                            arguments.join(QLatin1Char(' ')));
    Log::infof("%s\n", arguments.join(QLatin1Char(' ')).toUtf8().constData());
    // Nothing answers git or its hooks: a hook that reads input gets its end at once. git runs
    // in its own process group, so that stopping it also ends the hooks it started. A merge has
    // no time limit: stopped part-way it would leave the repository half merged; for the same
    // reason it finishes when Brantel ends first, writing to files that no death closes.
    ChildProcessRequest childRequest;
    childRequest.program = request.git;
    childRequest.arguments = arguments;
    childRequest.finishTimeoutMs = 0;
    childRequest.outlivesCaller = true;
    started = true;
    if (process->isRunning())
        return;
    if (!process->start(childRequest)) {
        const QString line = QStringLiteral("git could not be started: ") + process->errorString();
        output->appendPlainText(line);
        Log::infof("%s\n", line.toUtf8().constData());
    }
}

void MergeBranchDialog::done(int result) {
    if (process->isRunning()) {
        const auto answer = prompts().question(
            this, tr("Merge Branch"),
            tr("git merge is still running. Stop it? The repository may be left in the middle of the merge."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        // git may have ended while the question was open: then its own outcome stands.
        if (process->isRunning())
            stopMerge();
        else
            reportFinishedMerge();
    }
    QDialog::done(result);
}

MergeBranchDialog::~MergeBranchDialog() {
    // Destroyed with git still running (its owner went away): git and its hooks end, and no
    // output reaches the widgets being destroyed.
    process->disconnect(this);
}

void MergeBranchDialog::stopMerge() {
    process->stop();
    process->waitForFinished(1000);
    const QString line = tr("git merge was stopped; \"git merge --abort\" undoes a merge left half-way.");
    output->appendPlainText(line);
    Log::infof("%s\n", line.toUtf8().constData());
    prompts().information(this, tr("Merge Branch"), line);
}

void MergeBranchDialog::reportFinishedMerge() {
    const QString line = !lastOutcome.normalExit ? tr("git merge crashed")
                         : lastOutcome.exitCode == 0
                             ? tr("git merge finished before it could be stopped.")
                             : tr("git merge finished before it could be stopped, with exit code %1.")
                                   .arg(lastOutcome.exitCode);
    output->appendPlainText(line);
    Log::infof("%s\n", line.toUtf8().constData());
    prompts().information(this, tr("Merge Branch"), line);
}

void MergeBranchDialog::showChunk(const QString& chunk, bool fromErrorStream) {
    output->appendPlainText(chunk);
    Log::infof("%s\n", chunk.toUtf8().constData());
    if (!chunk.contains(QLatin1String("CONFLICT")))
        return;
    if (fromErrorStream) {
        prompts().critical(this, tr("Merge Conflict"), tr(conflictText));
    } else {
        prompts().warning(this, tr("Merge Conflict"), tr(conflictText));
        Log::infof("%s\n", conflictText);
    }
}


void MergeBranchDialog::onProcessOutput(const QByteArray& chunk) {
    showChunk(QString::fromUtf8(chunk), false);
}

void MergeBranchDialog::onProcessError(const QByteArray& chunk) {
    showChunk(QString::fromUtf8(chunk), true);
}

} // namespace brantel::views
