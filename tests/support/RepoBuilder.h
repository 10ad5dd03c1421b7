#pragma once

#include <QString>
#include <QStringList>

namespace brantel::test {

struct GitOutput {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs real git in `folder` with a fixed author, committer and clock and an isolated
// configuration (no system file; the global file from the environment, else none).
GitOutput runGit(const QString& folder, const QStringList& arguments);

// Builds test repositories with real git, fluently:
//   RepoBuilder repo(dir); repo.file("a.txt", "x\n").commitAll("first");
// Every git failure is reported as a test failure with git's standard error.
class RepoBuilder {
public:
    // Creates the folder and runs `git init` with the branch "main".
    explicit RepoBuilder(const QString& folder, bool bare = false);

    const QString& path() const { return root; }

    RepoBuilder& file(const QString& relativePath, const QByteArray& content);
    RepoBuilder& remove(const QString& relativePath);
    RepoBuilder& stage(const QStringList& paths = {QStringLiteral("-A")});
    // Commits what is staged; each commit is one minute later than the one before.
    RepoBuilder& commit(const QString& message);
    RepoBuilder& commitAll(const QString& message);
    // Commits what is staged with the message's bytes exactly as given (not UTF-8, separators).
    RepoBuilder& commitVerbatim(const QByteArray& message);
    // Merges the branch into the checked-out one with a merge commit.
    RepoBuilder& merge(const QString& branch, const QString& message);
    RepoBuilder& setExecutable(const QString& relativePath);
    RepoBuilder& branch(const QString& name);
    RepoBuilder& checkout(const QString& name);
    RepoBuilder& tag(const QString& name);
    RepoBuilder& remote(const QString& name, const QString& url);

    // Runs git and returns its trimmed standard output; a non-zero exit fails the test.
    QString git(const QStringList& arguments) const;
    QString head() const { return git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}); }

private:
    QString root;
};

} // namespace brantel::test
