/*
 * Shows a window that checks a repository by looking at its branch and HEAD files and then loading
 * the objects of its object database one by one. The check runs synchronously on the GUI thread
 * and reports through two signals, whose directly connected handlers update the widgets and then
 * process pending events so the window keeps painting. The open repository, the branch name and
 * the two object counters are members shared by the steps, so the order in check() matters: open,
 * read the branch, test the files, count, then load.
 */
#include "IntegrityChecker.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <git2.h>

#include "Corvane.h"
#include "GuiEvents.h"
#include "Libgit2Support.h"

namespace {

// Callback for the counting pass; payload is the int to increase. Returning 0 keeps
// git_odb_foreach going, a nonzero value would stop it.
int countObject(const git_oid*, void* payload) {
    ++*static_cast<int*>(payload);
    return 0;
}

// The outcome of reading a small text file: what the reference-file check tells apart.
enum class TextFileState { Missing, Empty, Unreadable, Read };

// Sets content only when it returns Read. Empty means a size of zero bytes; a file holding just
// "\n" has size 1 and comes back as Read with empty content, which is why the callers test for
// that too.
TextFileState readTrimmed(const QString& path, QString& content) {
    const QFileInfo info(path);
    if (!info.exists())
        return TextFileState::Missing;
    if (info.size() == 0)
        return TextFileState::Empty;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TextFileState::Unreadable;
    content = QString::fromUtf8(file.readAll()).trimmed();
    return TextFileState::Read;
}

} // namespace

// Builds the widgets and connections only; check() must be called separately. The widgets are
// children of this window, so Qt deletes them with it.
GitFsckChecker::GitFsckChecker(QString path, QWidget* parent)
    : QWidget(parent), repositoryPath(std::move(path)) {
    setWindowTitle(QStringLiteral("Git Integrity Checker"));
    auto* layout = new QVBoxLayout(this);

    titleLabel = new QLabel(QStringLiteral("Git Integrity Check"), this);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    pathLabel = new QLabel(QStringLiteral("Repository Path: ") + repositoryPath, this);
    branchLabel = new QLabel(QStringLiteral("Current Branch: ") + currentBranch, this);
    branchLabel->setObjectName(QStringLiteral("labelBranch"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    logView = new QPlainTextEdit(this);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setReadOnly(true);
    closeButton = new QPushButton(QStringLiteral("Close"), this);

    layout->addWidget(titleLabel);
    layout->addWidget(pathLabel);
    layout->addWidget(branchLabel);
    layout->addWidget(progressBar);
    layout->addWidget(logView);
    layout->addWidget(closeButton);

    connect(closeButton, &QPushButton::clicked, this, &GitFsckChecker::onCancel);
    // Direct: the check runs on this thread and blocks it, so the handlers must run inside emit.
    connect(this, &GitFsckChecker::updateProgress, this, &GitFsckChecker::onProgressUpdate,
            Qt::DirectConnection);
    connect(this, &GitFsckChecker::logMessage, this, &GitFsckChecker::onLogMessage, Qt::DirectConnection);
}

GitFsckChecker::~GitFsckChecker() {
    if (repository)
        git_repository_free(repository);
}

// Expects a percentage from 0 to 100, the range set on the bar. Processing events here lets clicks
// and other handlers run in the middle of check().
void GitFsckChecker::onProgressUpdate(int percent) {
    progressBar->setValue(percent);
    brantel::processGuiEvents();
}

void GitFsckChecker::onLogMessage(QString message) {
    // Plain text: branch names and paths may hold markup characters.
    logView->appendPlainText(message);
    brantel::processGuiEvents();
}

// Closes the window but does not stop a running check, which goes on using this object and its
// widgets. The object must therefore not be deleted on close while check() is still on the stack.
void GitFsckChecker::onCancel() {
    close();
}

// Can be called again: the repository of the previous run is freed first. A failed open does not
// end the check at once, because the reference files are read by path and can still be reported
// on; it ends when the object database cannot be obtained.
void GitFsckChecker::check() {
    brantel::git::ensureLibgit2Initialized();
    if (repository) {
        git_repository_free(repository);
        repository = nullptr;
    }
    const QByteArray path = repositoryPath.toUtf8();
    if (git_repository_open(&repository, path.constData()) != 0) {
        repository = nullptr;
        emit logMessage(QStringLiteral("Error: Failed to open repository."));
    }

    // libgit2 asserts on a null repository, so the steps after a failed open fail here instead.
    git_reference* head = nullptr;
    if (!repository || git_repository_head(&head, repository) != 0) {
        emit logMessage(QStringLiteral("Error: Invalid .git/HEAD reference"));
    } else {
        const char* name = nullptr;
        // Fails when HEAD is detached, since the reference is then not a branch; currentBranch
        // keeps its previous value in that case.
        if (git_branch_name(&name, head) != 0 || !name) {
            branchLabel->setText(QStringLiteral("Undetermined Branch"));
            emit logMessage(QStringLiteral("Unable to determine current branch."));
        } else {
            // The name belongs to the reference, so it is copied before the reference is freed
            // below.
            currentBranch = QString::fromUtf8(name);
            branchLabel->setText(QStringLiteral("Current Branch: ") + currentBranch);
        }
        git_reference_free(head);
    }

    // Must follow the step above, which sets the branch name used to build the file path.
    checkReferenceFiles();

    git_odb* odb = nullptr;
    if (!repository || git_repository_odb(&odb, repository) != 0) {
        emit logMessage(QStringLiteral("Error: Failed to access repository object database."));
        return;
    }

    // A first pass gets the total, which the second pass needs to turn its position into a
    // percentage.
    objectCount = 0;
    git_odb_foreach(odb, countObject, &objectCount);
    emit logMessage(QStringLiteral("Starting repository integrity check..."));
    checkedCount = 0;

    git_odb_foreach(
        odb,
        [](const git_oid* id, void* payload) -> int {
            auto* self = static_cast<GitFsckChecker*>(payload);
            char hex[GIT_OID_HEXSZ + 1] = {};
            git_oid_tostr(hex, sizeof hex, id);
            git_object* object = nullptr;
            // Looking the object up makes libgit2 read and parse it, and that is the test. A
            // failure is logged and 0 returned, so one bad object does not end the pass; it does
            // not advance checkedCount either.
            if (git_object_lookup(&object, self->repository, id, GIT_OBJECT_ANY) != 0) {
                emit self->logMessage(QStringLiteral("Warning: Invalid object %1").arg(QLatin1String(hex)));
                return 0;
            }
            git_object_free(object);
            // Computed before the increment, so with 200 good objects the bar runs from 0 to 199 /
            // 200, shown as 99. The division is by at least 1 when the counting pass has seen an
            // object.
            const float share =
                static_cast<float>(self->checkedCount) / static_cast<float>(self->objectCount);
            emit self->updateProgress(static_cast<int>(share * 100.0f));
            ++self->checkedCount;
            return 0;
        },
        this);
    git_odb_free(odb);

    // The number comes from the counting pass, so it includes objects that were reported as
    // invalid.
    emit logMessage(QStringLiteral("fsck check completed. found ") + QString::number(objectCount) +
                    QStringLiteral(" objects."));
    emit logMessage(QStringLiteral("Repository check complete."));
    // The loop stops short of 100, so the bar is filled here.
    emit updateProgress(100);
}

void GitFsckChecker::checkReferenceFiles() {
    // Literal paths on purpose: the check looks at the files git itself would read first.
    const QString branchFile = repositoryPath + QStringLiteral("/.git/refs/heads/") + currentBranch;
    QString content;
    switch (readTrimmed(branchFile, content)) {
    case TextFileState::Missing:
        emit logMessage(QStringLiteral("Warning: Branch reference file is missing: ") + branchFile);
        break;
    case TextFileState::Empty:
        emit logMessage(QStringLiteral("Warning: Branch reference file is empty: ") + branchFile);
        break;
    case TextFileState::Unreadable:
        emit logMessage(QStringLiteral("Warning: Unable to open branch reference file: ") + branchFile);
        break;
    case TextFileState::Read:
        if (content.isEmpty())
            emit logMessage(QStringLiteral("Warning: Branch reference file is empty or invalid content: ") +
                            branchFile);
        else
            emit logMessage(QStringLiteral("Valid branch reference found: ") + branchFile +
                            QStringLiteral(" -> ") + content);
        break;
    }

    const QString headFile = repositoryPath + QStringLiteral("/.git/HEAD");
    // readTrimmed leaves content alone unless it returns Read, so the branch file's text is
    // cleared first.
    content.clear();
    switch (readTrimmed(headFile, content)) {
    case TextFileState::Missing:
        emit logMessage(QStringLiteral("Warning: .git/HEAD file is missing."));
        break;
    case TextFileState::Empty:
        emit logMessage(QStringLiteral("Warning: .git/HEAD file is empty."));
        break;
    case TextFileState::Unreadable:
        emit logMessage(QStringLiteral("Warning: Unable to open .git/HEAD file."));
        break;
    case TextFileState::Read:
        // The prefix is five characters long, so "ref: refs/heads/main" is logged as
        // "refs/heads/main".
        if (content.startsWith(QLatin1String("ref: ")))
            emit logMessage(QStringLiteral("Valid HEAD file found, pointing to: ") + content.mid(5));
        else if (content.isEmpty())
            emit logMessage(QStringLiteral("Warning: .git/HEAD file is empty or invalid content."));
        else
            emit logMessage(QStringLiteral("Valid detached HEAD found with commit: ") + content);
        break;
    }
}

void Corvane::gitFsck() {
    // A top-level window that outlives the call: closing it only hides it.
    auto* checker = new GitFsckChecker(QString::fromUtf8(repoPath().c_str()), nullptr);
    checker->resize(900, 500);
    checker->show();
    checker->raise();
    // Comes after show() so that the progress is visible; the call returns only when the check has
    // ended.
    checker->check();
}
