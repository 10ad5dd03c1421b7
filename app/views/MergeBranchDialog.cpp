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

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "GitExecutable.h"
#include "Log.h"
#include "Prompts.h"

namespace brantel::views {

using Vantorel::Log;

namespace {

const int listingTimeoutMs = 30000;
const char* const noBranchText = "Please select a branch to merge.";
const char* const conflictText = "Merge conflicts detected. Please resolve them.";

// Runs one listing command; whatever standard output arrived within the time-out is used.
QString gitOutput(const QStringList& arguments) {
    QProcess git;
    git.start(resolveGitExecutable(), arguments);
    git.waitForFinished(listingTimeoutMs);
    const QString out = QString::fromUtf8(git.readAllStandardOutput());
    if (git.state() != QProcess::NotRunning) {
        git.kill();
        git.waitForFinished(1000);
    }
    return out;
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
    process = new QProcess(this);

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
    connect(process, &QProcess::readyReadStandardOutput, this, &MergeBranchDialog::onProcessOutput);
    connect(process, &QProcess::readyReadStandardError, this, &MergeBranchDialog::onProcessError);
    connect(message, &QPlainTextEdit::textChanged, this, &MergeBranchDialog::updatePreviewCommand);
    connect(strategyGroup, &QButtonGroup::idClicked, this, &MergeBranchDialog::updatePreviewCommand);
    connect(branches, &QComboBox::currentTextChanged, this, &MergeBranchDialog::branchSelected);
    // How the merge ended is part of its output: a failed or conflicting merge exits non-zero.
    connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        const QString line = status == QProcess::NormalExit
                                 ? QStringLiteral("git merge finished with exit code %1").arg(code)
                                 : QStringLiteral("git merge crashed");
        output->appendPlainText(line);
        Log::infof("%s\n", line.toUtf8().constData());
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString line = QStringLiteral("git could not be started: ") + process->errorString();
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

void MergeBranchDialog::onMergeClicked() {
    const QString branch = branches->currentText();
    if (branch.isEmpty()) {
        prompts().warning(this, tr("Error"), tr(noBranchText));
        return;
    }
    // One argument per element, no shell: the message and branch reach git unchanged.
    QStringList arguments{QStringLiteral("-C"), repoPath, QStringLiteral("merge"), branch};
    if (noFastForward->isChecked())
        arguments << QStringLiteral("--no-ff");
    else if (squash->isChecked())
        arguments << QStringLiteral("--squash");
    arguments << QStringLiteral("-m") << effectiveMessage(branch);
    const QString git = resolveGitExecutable();
    output->appendPlainText(QStringLiteral("Executing: ") + git + QLatin1Char(' ') +
                            arguments.join(QLatin1Char(' ')));
    Log::infof("%s\n", arguments.join(QLatin1Char(' ')).toUtf8().constData());
    // Nothing answers git or its hooks: a hook that reads input gets its end at once. git runs
    // in its own process group, so that stopping it also ends the hooks it started.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::setsid(); });
    process->start(git, arguments, QIODevice::ReadOnly);
    started = true;
}

void MergeBranchDialog::done(int result) {
    if (process->state() != QProcess::NotRunning) {
        const auto answer = prompts().question(
            this, tr("Merge Branch"),
            tr("git merge is still running. Stop it? The repository may be left in the middle of the merge."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        // git may have ended while the question was open: then its own outcome stands.
        if (process->state() != QProcess::NotRunning)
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
    endGit();
}

void MergeBranchDialog::endGit() {
    if (process->state() == QProcess::NotRunning)
        return;
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process->kill();
    process->waitForFinished(1000);
}

void MergeBranchDialog::stopMerge() {
    endGit();
    const QString line = tr("git merge was stopped; \"git merge --abort\" undoes a merge left half-way.");
    output->appendPlainText(line);
    Log::infof("%s\n", line.toUtf8().constData());
    prompts().information(this, tr("Merge Branch"), line);
}

void MergeBranchDialog::reportFinishedMerge() {
    const QString line = process->exitStatus() != QProcess::NormalExit ? tr("git merge crashed")
                         : process->exitCode() == 0
                             ? tr("git merge finished before it could be stopped.")
                             : tr("git merge finished before it could be stopped, with exit code %1.")
                                   .arg(process->exitCode());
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

void MergeBranchDialog::onProcessOutput() {
    showChunk(QString::fromUtf8(process->readAllStandardOutput()), false);
}

void MergeBranchDialog::onProcessError() {
    showChunk(QString::fromUtf8(process->readAllStandardError()), true);
}

} // namespace brantel::views
