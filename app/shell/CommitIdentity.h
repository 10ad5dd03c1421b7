#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <string>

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

// Copies the identity for worker-thread reads; loadSettingsStores calls it.
void refreshCommitIdentitySnapshot();

// Gives a git child the identity as "git -c user.name=... -c user.email=..." would, through
// GIT_CONFIG_COUNT, GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n> after the entries the environment
// already holds: the argument list and the user's git configuration stay as they are, and the
// git commands git starts itself (a rebase's commits, hooks) get it too. An incomplete identity
// adds nothing, so git's own configuration applies.
void addCommitIdentity(QProcessEnvironment& environment, const CommitIdentity& identity);

// What a road that would commit says when there is no identity at all.
QString missingCommitIdentityText();

// Empty when a commit that git makes in the repository has an identity: the program's, else
// git's own (its configuration or environment, as "git var" reads them). Otherwise
// missingCommitIdentityText(). Runs git only when the program has no complete identity.
QString commitIdentityRefusal(const QString& gitProgram, const QString& repositoryPath);

// A safety snapshot's request for the step, its commits by the identity the user gave.
git::SafetySnapshotRequest safetySnapshotRequest(const std::string& step);

} // namespace brantel
