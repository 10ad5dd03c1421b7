/*
 * Lists branches and switches the working tree to one of them, fetching it from origin when no
 * local branch has that name. switchToBranch checks the name, makes sure a local branch exists,
 * checks out its tree and only then moves HEAD. The fetch can run inside that call or beforehand:
 * switchNeedsFetch tells whether one is due, and fetchBranchFromOrigin does it, with callbacks for
 * a watcher. Failures travel as text, where an empty string from the fetch means success. Text
 * that may name a remote has the URL's user-info removed before it is logged or shown.
 */
#include "BranchSwitch.h"

#include "ParallelStatus.h"

#include <QProgressBar>

#include <git2.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "FetchCallbacks.h"
#include "FilterDriverCheckout.h"
#include "NetworkStepRun.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "RemoteAttempt.h"
#include "RemoteTrust.h"
#include "RemoteUrls.h"
#include "StrText.h"
#include "UrlText.h"

namespace brantel::explorer {

using namespace brantel::git;

using Vantorel::Log;

namespace {

// libgit2's last error for a log line; fetch errors may name the remote's URL with its user-info.
std::string errorText()
{
    return hasLastGitError() ? brantel::withoutUrlUserInfo(std::string_view(lastGitErrorMessage()))
                             : std::string("Unknown error");
}

// Call it right after the failing libgit2 call: it reads the last error, which a later call could
// replace.
void reportOnThreeOutputs(const char* label)
{
    const std::string line = std::string(label) + errorText() + "\n";
    Log::info(Vantorel::Str(line.c_str()));
    Log::error(Vantorel::Str(line.c_str()));
    std::fputs(line.c_str(), stderr);
}

// The files a safe checkout refused to overwrite, as libgit2 names them on the way.
struct CheckoutConflicts {
    QStringList changed;   // tracked, with changes of the user's
    QStringList untracked; // not tracked, where the branch has a file
};

// Called by libgit2 for each conflict it finds while planning the checkout, before any file is
// written. The payload is the caller's CheckoutConflicts, which must outlive the checkout.
int noteCheckoutConflict(git_checkout_notify_t why, const char* path, const git_diff_file* baseline,
                         const git_diff_file*, const git_diff_file*, void* payload)
{
    auto* conflicts = static_cast<CheckoutConflicts*>(payload);
    if (why == GIT_CHECKOUT_NOTIFY_CONFLICT && path) {
        // A file of the current commit is tracked; one it lacks is the user's own.
        const bool tracked = baseline && baseline->mode != 0;
        (tracked ? conflicts->changed : conflicts->untracked) << QString::fromUtf8(path);
    }
    // Zero lets the checkout go on looking, so all conflicts are collected. Another value would
    // end it at the first.
    return 0;
}

// Returns an empty string when no conflict was noted; switchToBranch then falls back to libgit2's
// own error.
QString conflictText(const CheckoutConflicts& conflicts)
{
    const auto listed = [](QStringList paths) {
        paths.sort();
        // Caps the list so the message box stays readable: 23 files give 20 lines and "... and 3
        // more".
        const qsizetype shown = std::min<qsizetype>(paths.size(), 20);
        QString text = QStringLiteral("\n    ") + paths.mid(0, shown).join(QStringLiteral("\n    "));
        if (paths.size() > shown)
            text += QStringLiteral("\n    ... and %1 more").arg(paths.size() - shown);
        return text;
    };
    QStringList parts;
    if (!conflicts.changed.isEmpty())
        parts << QStringLiteral("Your changes to these files would be overwritten by the switch:") +
                     listed(conflicts.changed);
    if (!conflicts.untracked.isEmpty())
        parts << QStringLiteral("These files, which git does not track, would be overwritten by the branch's:") +
                     listed(conflicts.untracked);
    if (parts.isEmpty())
        return QString();
    return parts.join(QStringLiteral("\n")) +
           QStringLiteral("\nCommit or stash the changes (or move the files away), then switch again. Nothing was "
                          "changed.");
}

// Adds to the names already in the list, and remote names are checked against it. Local branches
// must therefore be added first, or a branch that exists on both sides would appear twice.
void appendBranches(git_repository* repo, git_branch_t kind, QStringList& names)
{
    git_branch_iterator* rawIterator = nullptr;
    if (git_branch_iterator_new(&rawIterator, repo, kind) != 0)
        return;
    BranchIteratorHandle iterator(rawIterator);
    git_reference* rawReference = nullptr;
    git_branch_t type;
    while (git_branch_next(&rawReference, &type, iterator.get()) == 0) {
        // Takes ownership in every round, so the skipped entries below are freed as well.
        ReferenceHandle reference(rawReference);
        const char* shortName = nullptr;
        if (git_branch_name(&shortName, rawReference) != 0 || !shortName)
            continue;
        QString name = QString::fromUtf8(shortName);
        if (kind == GIT_BRANCH_REMOTE) {
            // Cuts at the first '/', which ends the remote's name: "origin/feature/x" becomes
            // "feature/x". The same branch on two remotes is listed once.
            const qsizetype slash = name.indexOf(QLatin1Char('/'));
            name = slash >= 0 ? name.mid(slash + 1) : name;
            if (names.contains(name))
                continue;
        }
        names.append(name);
    }
}

} // namespace

QStringList localBranchNames(git_repository* repo)
{
    QStringList names;
    appendBranches(repo, GIT_BRANCH_LOCAL, names);
    appendBranches(repo, GIT_BRANCH_REMOTE, names);
    return names;
}

// An empty result stands for a cancelled dialog as well as for a repository without branches; the
// latter has already been reported to the user.
QString chooseBranchDialog(git_repository* repo, QWidget* parent)
{
    const QStringList names = localBranchNames(repo);
    if (names.isEmpty()) {
        brantel::prompts().warning(parent, QStringLiteral("No Branches"),
                                   QStringLiteral("No branches available in the repository."));
        return QString();
    }
    bool ok = false;
    const QString name = brantel::prompts().item(parent, QStringLiteral("Switch Branch"),
                                                 QStringLiteral("Select a branch to switch to:"), names, 0, false, &ok);
    return ok ? name : QString();
}

void reportBranchSwitch(QWidget* parent, const QString& name, bool switched, const QString& reason)
{
    if (switched)
        brantel::prompts().information(parent, QStringLiteral("Branch Switch"),
                                       QStringLiteral("Successfully switched to branch: ") + name);
    else
        brantel::prompts().critical(parent, QStringLiteral("Branch Switch Failed"), switchFailureText(name, reason));
}

// Also false for an invalid name or a missing origin. That doesn't mean the switch will work:
// switchToBranch meets the same condition and gives the user the reason.
bool switchNeedsFetch(git_repository* repo, const QString& name)
{
    const std::string localName = "refs/heads/" + name.toStdString();
    int valid = 0;
    if (name.isEmpty() || git_reference_name_is_valid(&valid, localName.c_str()) != 0 || !valid)
        return false;
    git_reference* rawLocal = nullptr;
    // Only "not found" calls for a fetch. A found branch and any other lookup error both end here;
    // the pointer is null in the error case, which the free accepts.
    if (git_reference_lookup(&rawLocal, repo, localName.c_str()) != GIT_ENOTFOUND) {
        git_reference_free(rawLocal);
        return false;
    }
    git_remote* rawRemote = nullptr;
    // The remote is looked up only to learn that it exists.
    if (git_remote_lookup(&rawRemote, repo, "origin") != 0)
        return false;
    git_remote_free(rawRemote);
    return true;
}

QString fetchBranchFromOrigin(git_repository* repo, const QString& name, brantel::remote::StepCallbacks* watch)
{
    const std::string localName = "refs/heads/" + name.toStdString();
    git_remote* rawRemote = nullptr;
    if (git_remote_lookup(&rawRemote, repo, "origin") != 0) {
        Log::info("Failed to lookup remote origin\n");
        Log::error("Failed to lookup remote origin\n");
        return QStringLiteral("There is no branch of that name here, and no remote 'origin' to fetch it from.");
    }
    RemoteHandle remote(rawRemote);
    brantel::remote::resolveRemoteUrls(rawRemote, repo);
    git_fetch_options options;
    git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
    options.callbacks.credentials = brantel::remote::credentialAcquireCallback;
    options.callbacks.certificate_check = brantel::remote::certificateCheckCallback;
    options.callbacks.transfer_progress = brantel::remote::fetchTransferProgressCallback;
    options.callbacks.update_tips = brantel::remote::fetchUpdateTipsCallback;
    // Comes after the callbacks are filled in, so that wrap() gets the complete set.
    if (watch)
        watch->wrap(options.callbacks);
    // No destination: libgit2 updates refs/remotes/origin/<name> through the configured
    // fetch refspecs.
    char* refspec = const_cast<char*>(localName.c_str());
    // The array only points at localName's characters, so that string has to live until the fetch
    // is over.
    git_strarray refspecs{&refspec, 1};
    // Named so that it lives until the function returns and spans the whole fetch. A remote
    // without a URL is passed as an empty string, not as null.
    const brantel::remote::RemoteAttempt attempt(
        repo, QString::fromUtf8(git_remote_url(rawRemote) ? git_remote_url(rawRemote) : ""));
    if (git_remote_fetch(rawRemote, &refspecs, &options, nullptr) == 0)
        return QString();
    reportOnThreeOutputs("Error fetching branch: ");
    return QStringLiteral("There is no branch of that name here, and fetching it from origin failed: ") +
           QString::fromStdString(errorText());
}

QString switchFailureText(const QString& name, const QString& reason)
{
    const QString headline = QStringLiteral("Failed to switch to branch: ") + name;
    return reason.isEmpty() ? headline : headline + QStringLiteral("\n\n") + reason;
}

// Has to run on the GUI thread, since it creates a widget. With a fetch value other than
// OnThisThread, a missing local branch is made from the tracking reference as it stands, so the
// caller must have fetched it before.
bool switchToBranch(git_repository* repo, const QString& name, QString* reason, BranchFetch fetch)
{
    // Each early return goes through this, which keeps the reason and the false result together.
    // reason may be null.
    const auto refuse = [reason](const QString& text) {
        if (reason)
            *reason = brantel::withoutUrlUserInfo(text);
        return false;
    };
    const std::string branch = name.toStdString();
    const std::string localName = "refs/heads/" + branch;
    const std::string trackingName = "refs/remotes/origin/" + branch;
    // The name comes from outside (dialog, main window): it becomes a reference, a refspec and a
    // path under .git, so only a valid branch name goes on.
    int branchValid = 0, referenceValid = 0;
    // The two checks differ: "refs/heads/HEAD" is a well-formed reference name, but libgit2
    // refuses HEAD as a branch name.
    if (branch.empty() || git_branch_name_is_valid(&branchValid, branch.c_str()) != 0 || !branchValid ||
        git_reference_name_is_valid(&referenceValid, localName.c_str()) != 0 || !referenceValid) {
        std::fprintf(stderr, "Failed to switch branch: invalid branch name '%s'\n", branch.c_str());
        Log::errorf("Failed to switch branch: invalid branch name '%s'\n", branch.c_str());
        return refuse(QStringLiteral("'%1' is not a valid branch name.").arg(name));
    }

    git_reference* rawLocal = nullptr;
    const int lookup = git_reference_lookup(&rawLocal, repo, localName.c_str());

    QProgressBar progress;
    progress.setWindowTitle(QStringLiteral("Switching Branch"));
    progress.setRange(0, 100);
    progress.setValue(0);
    progress.setTextVisible(true);
    progress.show();

    // Makes the local branch from origin's. For "feature/x" it reads
    // refs/remotes/origin/feature/x, creates refs/heads/feature/x at that commit and sets
    // "origin/feature/x" as its upstream.
    if (lookup == GIT_ENOTFOUND) {
        if (fetch == BranchFetch::OnThisThread) {
            if (const QString failed = fetchBranchFromOrigin(repo, name, nullptr); !failed.isEmpty())
                return refuse(failed);
        }
        git_reference* rawTracking = nullptr;
        git_commit* rawCommit = nullptr;
        git_reference* rawCreated = nullptr;
        const std::string upstream = "origin/" + branch;
        bool created = git_reference_lookup(&rawTracking, repo, trackingName.c_str()) == 0;
        // Each handle takes its pointer even when the step failed and left it null. The && chain
        // skips the remaining steps, and whatever was acquired is still freed.
        ReferenceHandle tracking(rawTracking);
        created = created && git_commit_lookup(&rawCommit, repo, git_reference_target(rawTracking)) == 0;
        CommitHandle commit(rawCommit);
        created = created && git_branch_create(&rawCreated, repo, branch.c_str(), rawCommit, 0) == 0;
        ReferenceHandle createdBranch(rawCreated);
        created = created && git_branch_set_upstream(rawCreated, upstream.c_str()) == 0;
        if (!created) {
            reportOnThreeOutputs("Error creating local branch tracking: ");
            // A null rawTracking means the first lookup failed, so origin has no such branch;
            // otherwise a later step did.
            return refuse(rawTracking ? QStringLiteral("The branch could not be made from origin/%1: %2")
                                            .arg(name, QString::fromStdString(errorText()))
                                      : QStringLiteral("origin has no branch of that name."));
        }
    } else if (lookup == 0) {
        git_reference_free(rawLocal);
    }

    git_object* rawTarget = nullptr;
    // Resolves the full reference name, so a tag or an abbreviated commit id with the same
    // spelling cannot be picked instead.
    if (git_revparse_single(&rawTarget, repo, localName.c_str()) != 0) {
        std::fprintf(stderr, "Failed to switch branch: %s\n", errorText().c_str());
        return refuse(QString::fromStdString(errorText()));
    }
    ObjectHandle target(rawTarget);
    // Safe, set explicitly: a zero strategy is a dry run in libgit2 1.5.
    git_checkout_options checkout = makeCheckoutOptions(CheckoutMode::Safe);
    CheckoutConflicts conflicts;
    checkout.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
    checkout.notify_cb = noteCheckoutConflict;
    checkout.notify_payload = &conflicts;
    // Records which files the checkout writes; the list is used at the end to run filter drivers
    // on just those.
    brantel::git::CheckoutWrites writes;
    writes.watch(checkout);
    // Held until the function returns, so it covers the checkout, the move of HEAD and the filter
    // drivers' writes.
    const brantel::git::IndexWriteTurn indexTurn;
    // The files are switched before HEAD moves. A refused checkout thus leaves HEAD on the old
    // branch, and libgit2 can take the still unmoved HEAD as the baseline for telling the user's
    // changes from committed content.
    if (git_checkout_tree(repo, rawTarget, &checkout) != 0) {
        const QString files = conflictText(conflicts);
        Log::errorf("Failed to switch branch: %s\n", errorText().c_str());
        return refuse(files.isEmpty() ? QString::fromStdString(errorText()) : files);
    }
    // Given the branch's full name, this attaches HEAD to the branch instead of detaching it at
    // the commit.
    if (git_repository_set_head(repo, localName.c_str()) != 0)
        return refuse(QString::fromStdString(errorText()));
    // The switch is done either way; a driver that failed leaves its files as the blobs hold them.
    if (const QString unfiltered = writeWithFilterDrivers(repo, writes.written); !unfiltered.isEmpty())
        Log::warning(brantel::toStr(unfiltered + QLatin1Char('\n')));
    return true;
}

} // namespace brantel::explorer
