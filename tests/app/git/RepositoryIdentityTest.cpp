// A repository's own identity as git reads it there (git config --show-scope): its config file
// and, with extensions.worktreeConfig, the worktree's config.worktree, what they include, for the
// main and for a linked worktree; never the user's file. Each row is checked against git itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "RepoBuilder.h"
#include "RepositoryIdentity.h"

namespace repository_identity_test {

using brantel::git::OwnIdentity;
using brantel::git::repositoryOwnIdentity;
using brantel::test::RepoBuilder;

// The parent folder must exist, since QFile::open creates no directories: the rows build the
// repository first, then write into its .git. ASSERT_TRUE needs a void function and leaves only
// this helper, so a row goes on after a failed open.
void write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// What git takes from the local and worktree scopes of the folder for the key.
std::string gitsOwn(const QString& folder, const char* key)
{
    // With --show-scope a line reads "local<tab>user.name Local Name". When no key matches, the
    // output is empty and so is the result; the exit code is not looked at.
    const QStringList lines =
        brantel::test::runGit(folder, {"config", "--show-scope", "--get-regexp", QStringLiteral("^%1$").arg(key)})
            .out.split('\n', Qt::SkipEmptyParts);
    std::string value;
    // Git lists the scopes from lowest to highest precedence, so worktree lines come after local
    // ones and overwrite them. The value is everything after the first space, which keeps the
    // spaces inside a name: "Local Name", not "Local".
    for (const QString& line : lines) // the last one of a scope of the repository wins
        if (line.startsWith("local\t") || line.startsWith("worktree\t"))
            value = line.section(' ', 1).toStdString();
    return value;
}

TEST(RepositoryIdentity, IsWhatGitTakesFromTheRepositorysOwnConfiguration)
{
    // Holds every row's repository but is itself a plain folder. The closing check needs that: the
    // search for a repository goes up through parents, never down into the rows' folders.
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::function<QString(const QString& folder)> make; // returns the folder to read from
        const char* expectedName;
        const char* expectedEmail;
    } rows[] = {
        {"nothing set", [](const QString& f) { RepoBuilder repo(f); return repo.path(); }, "", ""},
        {"local",
         [](const QString& f) {
             RepoBuilder repo(f);
             repo.git({"config", "user.name", "Local Name"});
             repo.git({"config", "user.email", "local@example.com"});
             return repo.path();
         },
         "Local Name", "local@example.com"},
        {"from a subfolder",
         [](const QString& f) {
             RepoBuilder repo(f);
             repo.git({"config", "user.email", "local@example.com"});
             QDir().mkpath(f + "/deep/sub");
             return f + "/deep/sub";
         },
         "", "local@example.com"},
        {"an empty value is none",
         [](const QString& f) {
             RepoBuilder repo(f);
             // The key is present in the config with an empty value, and the result must equal
             // that of a key never set.
             repo.git({"config", "user.name", ""});
             return repo.path();
         },
         "", ""},
        {"included, relative to the config file",
         [](const QString& f) {
             RepoBuilder repo(f);
             // A relative include.path is resolved against the folder of the config file naming
             // it, so who.inc stands beside .git/config.
             write(f + "/.git/who.inc", "[user]\n\tname = Included Name\n\temail = included@example.com\n");
             repo.git({"config", "include.path", "who.inc"});
             return repo.path();
         },
         "Included Name", "included@example.com"},
        {"includeIf gitdir",
         [](const QString& f) {
             RepoBuilder repo(f);
             write(f + "/.git/work.inc", "[user]\n\temail = work@example.com\n");
             // Git splits a key at its first and last dots: the section is includeIf, the
             // subsection "gitdir:<f>/.git" and the variable path, so dots within the folder do no
             // harm.
             repo.git({"config", "includeIf.gitdir:" + f + "/.git.path", "work.inc"});
             return repo.path();
         },
         "", "work@example.com"},
        {"worktree over local",
         [](const QString& f) {
             RepoBuilder repo(f);
             // This comes first because without the extension --worktree writes to .git/config,
             // where the second email would simply replace the first and no layering would be
             // tested.
             repo.git({"config", "extensions.worktreeConfig", "true"});
             repo.git({"config", "user.name", "Local Name"});
             repo.git({"config", "user.email", "local@example.com"});
             repo.git({"config", "--worktree", "user.email", "worktree@example.com"});
             return repo.path();
         },
         "Local Name", "worktree@example.com"},
        {"config.worktree without the extension",
         [](const QString& f) {
             RepoBuilder repo(f);
             // Written by hand, as git config --worktree would not create this file while the
             // extension is off.
             write(f + "/.git/config.worktree", "[user]\n\temail = ignored@example.com\n");
             return repo.path();
         },
         "", ""},
        {"a linked worktree's own",
         [](const QString& f) {
             RepoBuilder repo(f);
             // The new branch of the linked worktree needs a commit to start from.
             repo.file("a.txt", "a\n").commitAll("first");
             repo.git({"config", "extensions.worktreeConfig", "true"});
             repo.git({"config", "user.name", "Main Name"});
             repo.git({"worktree", "add", "-q", f + "-linked", "-b", "linked"});
             // Run inside the linked worktree, so the name lands in that worktree's own
             // config.worktree and overrides the shared "Main Name".
             brantel::test::runGit(f + "-linked", {"config", "--worktree", "user.name", "Linked Name"});
             return f + "-linked";
         },
         "Linked Name", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name becomes its folder, "from a subfolder" giving "from_a_subfolder", so
        // names must be unique or two rows would share a repository.
        const QString folder = row.make(dir.filePath(QString::fromLatin1(row.name).replace(' ', '_')));
        const OwnIdentity own = repositoryOwnIdentity(folder.toStdString());
        EXPECT_EQ(own.name, row.expectedName);
        EXPECT_EQ(own.email, row.expectedEmail);
        // git agrees (an empty value aside, which names no one).
        if (*row.expectedName || *row.expectedEmail) {
            // One expected value is enough to compare both keys, so "from a subfolder" also checks
            // that git finds no user.name.
            EXPECT_EQ(gitsOwn(folder, "user.name"), row.expectedName);
            EXPECT_EQ(gitsOwn(folder, "user.email"), row.expectedEmail);
        }
    }
    // Not a repository: nothing.
    EXPECT_TRUE(repositoryOwnIdentity(dir.path().toStdString()).empty());
    EXPECT_TRUE(repositoryOwnIdentity(std::string()).empty());
}

} // namespace repository_identity_test
