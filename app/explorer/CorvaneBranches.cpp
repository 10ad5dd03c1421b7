/*
 * Lists references, creates and switches branches, and restores the work tree or a single file
 * from git. Each operation opens the shared repository member, does its work and closes it again;
 * helpers such as readyToReplaceWork and runFilterDrivers rely on the caller having it open. A
 * replacing step runs in a fixed order: settle locks, keep uncommitted work, check out, run the
 * filter drivers, close, report. linksRemovedForStep is set to zero at the start of such a step
 * and read by reportStepEnd at its end. A switch that needs a fetch closes the repository first
 * and finishes in a callback.
 */
#include "Corvane.h"
#include "ParallelStatus.h"

#include <QLineEdit>

#include <git2.h>

#include <cstdio>
#include <string>

#include "BranchSwitch.h"
#include "FilterDriverCheckout.h"
#include "UrlText.h"
#include "CorvaneForm.h"
#include "GitCommands.h"
#include "GitLockFiles.h"
#include "Leftovers.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "NewBranchDialog.h"
#include "Prompts.h"
#include "RefNode.h"
#include "SafetyQuestion.h"
#include "SafetySnapshot.h"
#include "StrText.h"

using brantel::git::CheckoutMode;
using brantel::explorer::RefNode;
using brantel::explorer::refNodes;
using Vantorel::List;
using Vantorel::Log;
using Vantorel::Str;

namespace brantel::explorer {

using namespace brantel::git;

// The function-local static is the one list behind branch() and ls_branches(). Callers get a
// reference to it, so a later branch() call changes what they see.
List<RefNode>& refNodes()
{
    static List<RefNode> nodes;
    return nodes;
}

} // namespace brantel::explorer

namespace {

// Returning 0 lets the checkout go on; libgit2 cancels it on any other value.
int checkoutNotify(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                   const git_diff_file*, void*)
{
    std::printf("checkout_notify_cb\n");
    const char* kind = "";
    switch (why) {
    case GIT_CHECKOUT_NOTIFY_CONFLICT: kind = "conflict\n"; break;
    case GIT_CHECKOUT_NOTIFY_DIRTY: kind = "dirty\n"; break;
    case GIT_CHECKOUT_NOTIFY_UPDATED: kind = "updated\n"; break;
    case GIT_CHECKOUT_NOTIFY_UNTRACKED: kind = "untracked\n"; break;
    case GIT_CHECKOUT_NOTIFY_IGNORED: kind = "ignored\n"; break;
    default: break;
    }
    std::printf("path '%s' - %s", path ? path : "", kind);
    return 0;
}

void checkoutProgress(const char* path, size_t completed, size_t total, void*)
{
    // A total of zero would divide by zero, so that case prints raw counts. Otherwise the
    // percentage is cut to a whole number: 3 of 8 gives 300 / 8 = 37.
    if (total != 0)
        std::printf("checkout: %3d%% - %s\n", static_cast<int>(completed * 100 / total), path ? path : "");
    else
        std::printf("checkout: current %d total %d - %s\n", static_cast<int>(completed), static_cast<int>(total),
                    path ? path : "");
}

} // namespace

void Corvane::branch()
{
    List<RefNode>& nodes = refNodes();
    // Cleared before the open, so a repository that cannot be opened leaves an empty list and not
    // the names of an earlier one.
    nodes.clear();
    std::printf("GitBranch !\n");
    if (!openRepo())
        return;
    git_reference_iterator* rawIterator = nullptr;
    if (git_reference_iterator_new(&rawIterator, repository) == 0) {
        git_reference* reference = nullptr;
        // The iterator covers all references, tags and remote branches included. The name points
        // into the reference, so it is used before the free. Any nonzero result ends the loop, the
        // normal end as well as an error.
        while (git_reference_next(&reference, rawIterator) == 0) {
            const char* name = git_reference_name(reference);
            std::printf("ref -> %s\n", name);
            nodes.append(RefNode{Str(name), 0});
            git_reference_free(reference);
        }
        git_reference_iterator_free(rawIterator);
    }
    closeRepo();
}

List<RefNode>& Corvane::ls_branches()
{
    branch();
    return refNodes();
}

void Corvane::branchChanged(int) {}

void Corvane::createBranch()
{
    if (!openRepo())
        return;
    // The dialog works on the open handle, so closeRepo must wait until exec has returned.
    brantel::views::NewBranchDialog dialog(repository, this);
    // The refresh runs while the repository is still open, so it shares the handle.
    if (brantel::prompts().exec(&dialog) == QDialog::Accepted)
        update();
    closeRepo();
}

void Corvane::checkout()
{
    std::printf("checkout\n");
    if (!openRepo())
        return;
    // Without a commit the checkout fails and replaces nothing: no question then.
    QString kept;
    // git_repository_head_unborn gives 1 for a branch without commits, 0 otherwise and a negative
    // value on error. Comparing with 1 means that an error still leads to the question.
    if (!readyToReplaceWork(QStringLiteral("Checkout"), git_repository_head_unborn(repository) != 1,
                            brantel::explorer::ReplacingStep::MatchHead, kept)) {
        closeRepo();
        return;
    }
    git_checkout_options options = brantel::git::makeCheckoutOptions(CheckoutMode::Force);
    // libgit2 calls notify_cb only for the kinds set in notify_flags, so a kind left out here
    // would not reach checkoutNotify.
    options.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT | GIT_CHECKOUT_NOTIFY_DIRTY | GIT_CHECKOUT_NOTIFY_UPDATED |
                           GIT_CHECKOUT_NOTIFY_UNTRACKED | GIT_CHECKOUT_NOTIFY_IGNORED;
    options.notify_cb = checkoutNotify;
    options.progress_cb = checkoutProgress;
    const brantel::git::CheckoutOutcome outcome = brantel::git::checkoutInTurn(
        options, [this](const git_checkout_options* given) { return git_checkout_head(repository, given); });
    runFilterDrivers(QStringLiteral("Checkout"), outcome);
    closeRepo();
    replacedWork(QStringLiteral("Checkout"), outcome, kept);
}

// Needs an open repository, because the uncommitted work is read from it. Returns false when the
// step must not go on. With ask false the short circuit returns true once the locks are settled,
// without reading the work, and keptText stays empty.
bool Corvane::readyToReplaceWork(const QString& step, bool ask, brantel::explorer::ReplacingStep kind,
                                 QString& keptText)
{
    keptText.clear();
    linksRemovedForStep = 0;
    const QString folder = ui->lineEditPath->text();
    if (!brantel::settleGitLocks(this, folder, step))
        return false;
    // keepWorkBefore settles them again once the question is answered.
    return !ask || keepWorkBefore(step, brantel::git::uncommittedWork(repository), QStringLiteral("the last commit"),
                                  kind, keptText);
}

void Corvane::replacedWork(const QString& step, const brantel::git::CheckoutOutcome& outcome, const QString& keptText)
{
    update();
    reportStepEnd(step, outcome, keptText);
}

// Must run while the repository is still open. An empty text from writeWithFilterDrivers means
// success; a failure is logged and shown, but outcome stays as it was, so the step still counts as
// done.
void Corvane::runFilterDrivers(const QString& step, const brantel::git::CheckoutOutcome& outcome)
{
    // A step that failed may have left the index as it was: git would write the old bytes.
    if (outcome.code != 0)
        return;
    const QString failure = brantel::explorer::writeWithFilterDrivers(repository, outcome.writtenPaths);
    if (failure.isEmpty())
        return;
    Log::warning(brantel::toStr(failure + QLatin1Char('\n')));
    brantel::prompts().warning(this, step, failure);
}

void Corvane::reportStepEnd(const QString& step, const brantel::git::CheckoutOutcome& outcome, const QString& keptText)
{
    if (outcome.code == 0) {
        reportKept(keptText);
        return;
    }
    // The box says it: the mark is for a run that stops before it can. Stopped half way, the step
    // leaves what a kill would, and the command for that brings the work back.
    const QString stoppedText = brantel::explorer::stoppedTextOf(keptText);
    brantel::explorer::markSnapshotReported(keptText);
    const QString reason =
        outcome.error.empty() ? QStringLiteral("unknown libgit2 error") : QString::fromStdString(outcome.error);
    QString text;
    // Replacement counts as not begun only if no file was written and no link was removed. With
    // written 0 and one link removed, the text is already one of the two failure forms below, and
    // the one naming the command needs a non-empty keptText.
    if (outcome.written == 0 && linksRemovedForStep == 0)
        text = QStringLiteral("%1 did not run: %2. Nothing was replaced.").arg(step, reason);
    else if (keptText.isEmpty())
        text = QStringLiteral("%1 failed: %2").arg(step, reason);
    else
        text = QStringLiteral("%1 failed: %2\n\nThe work tree may be partly replaced, while the index is as it was. "
                              "%3. Once no other program works in this repository, run that command.")
                   .arg(step, reason, stoppedText);
    Log::warning(brantel::toStr(text + QLatin1Char('\n')));
    brantel::prompts().critical(this, step, text);
}

// Does the work of readyToReplaceWork itself, as its question concerns one path only. It therefore
// resets the link count and settles the locks on its own, and it ends in reportStepEnd without the
// update() that replacedWork makes.
void Corvane::checkoutFile(Str path)
{
    // The checkout writes the file, then the index: a lock stops it half way.
    linksRemovedForStep = 0;
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), QStringLiteral("Checkout")))
        return;
    if (!openRepo())
        return;
    // Only the file's work-tree changes (and a conflict) are replaced: what is staged stays.
    brantel::git::UncommittedWork work = brantel::git::uncommittedWork(repository, path.c_str() ? path.c_str() : "");
    // With nothing unstaged and no conflict, the file has no work-tree change to lose, so its path
    // is dropped from the work to keep. If the status could not be read, ok is false and the paths
    // stay.
    if (work.ok && work.unstaged == 0 && work.conflicted == 0)
        work.paths.clear();
    // The wording must be chosen before staged is zeroed. For a file with one staged and one
    // unstaged change, replacedBy becomes "its staged version", and then only the unstaged change
    // is left to keep.
    const QString replacedBy = work.staged > 0 ? QStringLiteral("its staged version") : QStringLiteral("the last commit");
    work.staged = 0;
    QString kept;
    if (!keepWorkBefore(QStringLiteral("Checkout"), work, replacedBy, brantel::explorer::ReplacingStep::OnePath, kept,
                        QString::fromUtf8(path.c_str() ? path.c_str() : ""))) {
        closeRepo();
        return;
    }
    // The path is taken literally: a file name with '*' or '?' must not match other files.
    git_checkout_options options = brantel::git::makeCheckoutOptions(
        CheckoutMode::Force, GIT_CHECKOUT_ALLOW_CONFLICTS | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH);
    // options.paths only points at this array, so the array has to live until checkoutInTurn
    // returns. The cast is there because git_strarray takes non-const strings.
    char* paths[] = {const_cast<char*>(path.c_str() ? path.c_str() : "")};
    options.paths = {paths, 1};
    options.progress_cb = checkoutProgress;
    // A null index makes libgit2 use the repository's own index, which is why the staged version
    // of the file is what gets written.
    const brantel::git::CheckoutOutcome outcome = brantel::git::checkoutInTurn(
        options, [this](const git_checkout_options* given) { return git_checkout_index(repository, nullptr, given); });
    runFilterDrivers(QStringLiteral("Checkout"), outcome);
    closeRepo();
    reportStepEnd(QStringLiteral("Checkout"), outcome, kept);
}

// Returns the chosen name, not the result of the switch. When a fetch is needed the callback can
// run after this method has returned, so it holds its own copy of chosen.
QString Corvane::switchBranch()
{
    if (!openRepo())
        return QString();
    const QString chosen = brantel::explorer::chooseBranchDialog(repository, this);
    closeRepo();
    if (!chosen.isEmpty())
        switchBranchThen(chosen, [this, chosen](bool switched, bool cancelled, const QString& reason) {
            if (!cancelled)
                brantel::explorer::reportBranchSwitch(this, chosen, switched, reason);
        });
    return chosen;
}

// Hands its result to then as switched, cancelled and reason. Without a fetch, then runs before
// this method returns; with one, it runs when the outcome arrives.
void Corvane::switchBranchThen(const QString& name, std::function<void(bool, bool, const QString&)> then)
{
    bool fetchFirst = false;
    // If the open fails, fetchFirst stays false and the direct path is taken, where switchBranch
    // tries again and supplies the reason for the failure.
    if (openRepo()) {
        fetchFirst = brantel::explorer::switchNeedsFetch(repository, name);
        closeRepo();
    }
    if (!fetchFirst) {
        QString reason;
        const bool switched = switchBranch(name, &reason);
        then(switched, false, reason);
        return;
    }
    const bool started = fetchOnWorker(
        QStringLiteral("origin"),
        [this, name, then](const brantel::remote::NetworkStepRun::Outcome& outcome) {
            if (outcome.cancelled) {
                then(false, true, QString());
                return;
            }
            if (!outcome.succeeded) {
                // The bound's text stands for itself; libgit2's reasons come with the switch's words.
                const QString failure = outcome.failure.startsWith(QLatin1String("There is no branch"))
                                            ? outcome.failure
                                            : QStringLiteral("There is no branch of that name here, and fetching it "
                                                             "from origin failed: ") +
                                                  outcome.failure;
                then(false, false, brantel::withoutUrlUserInfo(failure));
                return;
            }
            QString reason;
            bool switched = false;
            // The repository was closed before the fetch began, so it is opened anew here.
            // AlreadyFetched tells switchToBranch that the fetch has been made.
            if (openRepo()) {
                switched = brantel::explorer::switchToBranch(repository, name, &reason,
                                                             brantel::explorer::BranchFetch::AlreadyFetched);
                closeRepo();
            } else {
                reason = QStringLiteral("The repository cannot be opened.");
            }
            then(switched, false, reason);
        },
        [name](git_repository* repo, brantel::remote::StepCallbacks* watch) {
            return brantel::explorer::fetchBranchFromOrigin(repo, name, watch);
        });
    if (!started)
        then(false, false, QStringLiteral("Another fetch of this repository is running."));
}

// reason may be null. This method writes it only when the open fails and otherwise passes it on to
// switchToBranch.
bool Corvane::switchBranch(QString name, QString* reason)
{
    if (!openRepo()) {
        if (reason)
            *reason = QStringLiteral("The repository cannot be opened.");
        return false;
    }
    const bool switched = brantel::explorer::switchToBranch(repository, name, reason);
    closeRepo();
    return switched;
}

Str Corvane::targetBranch()
{
    if (isRemoteMode)
        return currentRepo.branch;
    // The byte array is a named local so that constData() stays valid for the call below.
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    if (path.isEmpty())
        return Str("");
    return brantel::explorer::currentBranchName(Str(path.constData()));
}

void Corvane::setTargetBranch(Str branch)
{
    targetTreeBranch = branch;
}

void Corvane::guessTargetBranch(char* path)
{
    const Str branches = brantel::explorer::listBranches(Str(path ? path : ""));
    std::printf("remotes : %s\n", branches.c_str() ? branches.c_str() : "");
    // The finding is not used yet: nobody reads it after a clone or a chosen path.
    const std::string text = branches.c_str() ? branches.c_str() : "";
    size_t start = 0;
    while (start <= text.size()) {
        // Entries are separated by ':'. After the last one find gives npos, min turns that into
        // the text's length, and start then moves past the end and stops the loop.
        const size_t end = std::min(text.find(':', start), text.size());
        const std::string entry = text.substr(start, end - start);
        const size_t slash = entry.find('/');
        if (slash != std::string::npos) {
            const size_t next = entry.find('/', slash + 1);
            // Takes what lies between the first and second slash, or up to the end if there is no
            // second: "origin/main" gives "main", and "a/b/c" gives "b".
            const std::string field = entry.substr(slash + 1, next == std::string::npos ? next : next - slash - 1);
            if (field == "main" || field == "master")
                break;
        }
        start = end + 1;
    }
}

void Corvane::merge()
{
    if (!openRepo())
        return;
    closeRepo();
    update();
}
