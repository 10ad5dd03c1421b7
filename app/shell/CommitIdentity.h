#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

#include "RepositoryIdentity.h"

namespace brantel {

namespace git {
struct SafetySnapshotRequest;
}

// Who the program commits as: the name and e-mail address the commit panel shows.
struct CommitIdentity {
    QString name;
    QString email;
    bool isComplete() const { return !name.isEmpty() && !email.isEmpty(); }
};

// credentials.json "Credentials" "name" and "email", trimmed; "(null)" counts as unset. Safe on
// any thread: off the GUI thread it reads the copy that the GUI thread's reads keep current, as
// resolveGitExecutable does with the git settings.
CommitIdentity commitIdentity();

// Copies the identity for worker-thread reads. Whoever changes "Credentials" "name" or "email"
// calls it (loadSettingsStores does), so that workers and the commit panel see the change at once.
void refreshCommitIdentitySnapshot();

// Tells, on the GUI thread and after the change (from the event loop), that the program's
// identity changed: the commit panel shows the new one.
class CommitIdentityNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};
CommitIdentityNotifier* commitIdentityNotifier();

// Who a commit in the repository is by, as git ranks its levels: the repository's own
// configuration (git::repositoryOwnIdentity) first, then the program's identity when it is
// complete; a key neither sets is left to the user's and the system's git configuration, which
// only git and commitSignature read. Each key is ranked alone.
struct RepositoryCommitIdentity {
    CommitIdentity identity;
    bool nameFromRepository = false;
    bool emailFromRepository = false;
    // Neither the repository nor the program names it: the user's or the system's git
    // configuration does, as git's own commit would take it.
    bool nameFromGitConfig = false;
    bool emailFromGitConfig = false;
    bool fromRepository() const { return nameFromRepository || emailFromRepository; }
    bool fromGitConfig() const { return nameFromGitConfig || emailFromGitConfig; }
};
RepositoryCommitIdentity commitIdentityFor(const git::OwnIdentity& own);
RepositoryCommitIdentity commitIdentityFor(const QString& repositoryPath);

// The repository a child works in, as git finds it: its working folder (the caller's when empty)
// moved by the -C options before the git command, or the --git-dir or GIT_DIR given to it. Only
// a program named git takes the options; any other child is in its working folder.
struct ChildRepository {
    QString folder;
    bool gitDirectory = false; // the folder is the git directory itself
    bool git = false;          // the child is git
};
ChildRepository childRepository(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                                const QProcessEnvironment& environment);
git::OwnIdentity childRepositoryOwnIdentity(const QString& program, const QStringList& arguments,
                                            const QString& workingDirectory,
                                            const QProcessEnvironment& environment);

// Gives a git child the identity as "git -c user.name=... -c user.email=..." would, through
// GIT_CONFIG_COUNT, GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n> after the entries the environment
// already holds: the argument list and the user's git configuration stay as they are, and the
// git commands git starts itself (a rebase's commits, hooks) get it too. A key that the
// repository's own configuration sets is left out, since -c would rank above it. An incomplete
// identity adds nothing, so git's own configuration applies.
void addCommitIdentity(QProcessEnvironment& environment, const CommitIdentity& identity,
                       const git::OwnIdentity& repositoryOwn = {});

// What a road that would commit says when there is no identity at all.
QString missingCommitIdentityText();

// Empty when a commit that git makes in the repository has an identity: the program's, else
// git's own (its configuration or environment, as "git var" reads them). Otherwise
// missingCommitIdentityText(). Runs git only when the program has no complete identity.
QString commitIdentityRefusal(const QString& gitProgram, const QString& repositoryPath);

// A safety snapshot's request for the step, its commits by the identity the user gave.
git::SafetySnapshotRequest safetySnapshotRequest(const std::string& step);

} // namespace brantel
