/*
 * Checks that artifact files are taken out of a git diff and named in a footer instead. The first
 * tests take the parts alone: reading the two paths of a diff --git line, loading rules from
 * .brantel/artifact-rules.json and matching a path against them. The later ones run
 * filterArtifactSections on hand-written diffs, on real git output and on random input. The filter
 * reads its rules from disk, so a rules file has to be written before the call that depends on it.
 */
#include "ArtifactFilter.h"
#include "DiffGitHeader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include "RepoBuilder.h"

namespace {

using brantel::ai::filterArtifactSections;
using brantel::ai::isArtifactPath;
using brantel::ai::loadArtifactRules;
using brantel::ai::parseDiffGitHeader;

// WriteOnly truncates, so a second call replaces the earlier rules, and the QFile destructor
// flushes them before the caller goes on. A failed ASSERT_TRUE leaves this helper only; the
// calling test keeps running.
void writeArtifactRules(const QString& repository, const QByteArray& json)
{
    ASSERT_TRUE(QDir().mkpath(repository + "/.brantel"));
    QFile file(repository + "/.brantel/artifact-rules.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

QString diffSection(const QString& path)
{
    return QString("diff --git a/%1 b/%1\nindex 1..2 100644\n--- a/%1\n+++ b/%1\n@@ -1 +1 @@\n-old\n+new\n").arg(path);
}

TEST(DiffGitHeader, HeadersOfEveryQuotingGitWrites)
{
    struct Row {
        const char* line;
        bool parsed;
        const char* first;
        const char* second;
    };
    // Unquoted names with blanks have no clear border. The same name on both sides settles it, as
    // in a/a b c b/a b c, while a/x b/y z is refused. Quoted names are decoded and dot segments
    // resolved, so ./x/../y.txt gives y.txt.
    const Row rows[] = {
        {"diff --git a/src/a.c b/src/a.c", true, "src/a.c", "src/a.c"},
        {"diff --git a/old.txt b/new.txt", true, "old.txt", "new.txt"},
        {"diff --git \"a/my file.txt\" \"b/my file.txt\"", true, "my file.txt", "my file.txt"},
        // git quotes only special characters: blanks arrive bare.
        {"diff --git a/build/my out.o b/build/my out.o", true, "build/my out.o", "build/my out.o"},
        {"diff --git a/a b c b/a b c", true, "a b c", "a b c"},
        {"diff --git \"a/build/caf\\303\\251.o\" \"b/build/caf\\303\\251.o\"", true, "build/caf\xC3\xA9.o",
         "build/caf\xC3\xA9.o"},
        {"diff --git \"a/tab\\there\" b/plain", true, "tab\there", "plain"},
        {"diff --git \"a/say \\\"hi\\\".txt\" \"b/say \\\"hi\\\".txt\"", true, "say \"hi\".txt", "say \"hi\".txt"},
        {"diff --git \"a/back\\\\slash\" \"b/back\\\\slash\"", true, "back\\slash", "back\\slash"},
        {"diff --git a/./x/../y.txt b//y.txt", true, "y.txt", "y.txt"},
        {"diff --git onlyone", false, "", ""},
        {"diff --git a/x b/y z", false, "", ""},
        {"diff --git ", false, "", ""},
        {"diff --gitx a/x b/x", false, "", ""},
        {"index 1..2", false, "", ""},
        {"diff --git a/ b/", false, "", ""},
    };
    for (const Row& row : rows) {
        // Preset so that a refused line has to clear both outputs: rows with false expect empty
        // strings, not the old values.
        QString first = "stale", second = "stale";
        EXPECT_EQ(parseDiffGitHeader(QString::fromUtf8(row.line), first, second), row.parsed) << row.line;
        EXPECT_EQ(first.toStdString(), row.first) << row.line;
        EXPECT_EQ(second.toStdString(), row.second) << row.line;
    }
}

TEST(ArtifactRules, RulesFilesAsWrittenOrDamaged)
{
    struct Row {
        const char* json; // null: no file
        QStringList rules;
    };
    // Entries of a wrong type are skipped singly, so out.bin survives among numbers and nested
    // values. Paths that normalize to nothing, such as a dot or blanks, are dropped. A closing
    // slash is kept because it changes the meaning: build and build/ stay two rules.
    const Row rows[] = {
        {nullptr, {}},
        {"not json", {}},
        {"[\"build/\"]", {}},
        {"{\"version\":1}", {}},
        {"{\"artifactPaths\":\"build/\"}", {}},
        {"{\"artifactPaths\":[1, null, {\"p\":\"x\"}, \"out.bin\", [\"y\"]]}", {"out.bin"}},
        {"{\"artifactPaths\":[\"./build/x.o\", \"/abs/y\", \".\", \"\", \"  \"]}", {"build/x.o", "abs/y"}},
        {"{\"artifactPaths\":[\"build\", \"build/\", \"gen//\", \"a/./b/\"], \"artifactGlobs\":[\"*.o\"]}",
         {"build", "build/", "gen/", "a/b/"}},
    };
    for (const Row& row : rows) {
        QTemporaryDir repository;
        if (row.json)
            writeArtifactRules(repository.path(), row.json);
        const QSet<QString> rules = loadArtifactRules(repository.path());
        EXPECT_EQ(rules, QSet<QString>(row.rules.cbegin(), row.rules.cend())) << (row.json ? row.json : "(none)");
    }

    const QSet<QString> folder{"build/"};
    const QSet<QString> file{"build"};
    struct Match {
        const QSet<QString>* rules;
        const char* path;
        bool artifact;
    };
    // A rule with a closing slash covers the folder name itself and what lies below it, but not
    // builds/x, which merely starts with the same letters. Without the slash only the exact path
    // matches. Case counts.
    const Match matches[] = {
        {&folder, "build", true},   {&folder, "build/x.o", true}, {&folder, "./build/sub/y", true},
        {&folder, "builds/x", false}, {&folder, "Build/x", false}, {&folder, "", false},
        {&file, "build", true},     {&file, "build/x.o", false},
    };
    for (const Match& m : matches)
        EXPECT_EQ(isArtifactPath(*m.rules, m.path), m.artifact) << m.path;
}

TEST(ArtifactFilter, DropsArtifactSectionsAndListsThemOnceSorted)
{
    QTemporaryDir repository;
    // build/x.o comes twice to show that the footer names it once. In the rename only the old side
    // matches the rule; that is enough to drop the section, which is then listed under its new
    // name.
    const QString diff = "preamble\n" + diffSection("src/a.c") + diffSection("build/x.o") + diffSection("build")
                         + diffSection("builds/x") + diffSection("build/x.o")
                         + "diff --git a/build/old.c b/src/moved.c\nsimilarity index 100%\n" + diffSection("zz.c");

    // No rules file, and a repository path of blanks: unchanged.
    EXPECT_EQ(filterArtifactSections(diff, repository.path()), diff);
    writeArtifactRules(repository.path(), "{\"artifactPaths\":[\"build/\"]}");
    EXPECT_EQ(filterArtifactSections(diff, "  "), diff);
    EXPECT_EQ(filterArtifactSections(QString(), repository.path()), QString());

    const QString expected = "preamble\n" + diffSection("src/a.c") + diffSection("builds/x") + diffSection("zz.c")
                             + "\n# Artifact generated:\n# - build\n# - build/x.o\n# - src/moved.c\n";
    EXPECT_EQ(filterArtifactSections(diff, repository.path() + "/./").toStdString(), expected.toStdString());

    // The last section dropped takes the final newline with it; one is put back before the list.
    const QString tail = diffSection("src/a.c") + diffSection("build/y");
    EXPECT_EQ(filterArtifactSections(tail, repository.path()).toStdString(),
              (diffSection("src/a.c") + "\n# Artifact generated:\n# - build/y\n").toStdString());
    // An unparsable header keeps its section.
    const QString odd = "diff --git onlyone\n+x";
    EXPECT_EQ(filterArtifactSections(odd, repository.path()), odd);
}

// Real git writes the diff; with the rule build/ the filter must agree with git's own exclusion.
TEST(ArtifactFilter, AgreesWithGitExcludingTheFolder)
{
    QTemporaryDir folder;
    brantel::test::RepoBuilder repo(folder.path());
    repo.file("src/main.c", "int main;\n").file("build/old.c", "moved out of build\nline two\nline three\n");
    repo.file("build/keep.o", "object\n").commitAll("first");
    repo.git({"mv", "build/old.c", "src/moved.c"});
    repo.file("src/main.c", "int main(void);\n").file("src/a b.c", "blank\n").file("build/out.o", "o\n");
    repo.file("build/my out.o", "blank object\n").file("build/caf\xC3\xA9.o", "accent\n").file("build/keep.o", "v2\n");
    repo.stage();
    // Written after staging, so the rules file cannot show up in the cached diff.
    writeArtifactRules(repo.path(), "{\"artifactPaths\":[\"build/\"]}");

    const QString full = repo.git({"diff", "--cached"}) + "\n";
    // Both checks make sure git produced the hard cases, a detected rename and an octal-quoted
    // name, before the outputs are compared.
    ASSERT_TRUE(full.contains("rename from build/old.c")) << full.toStdString();
    ASSERT_TRUE(full.contains("\"b/build/caf\\303\\251.o\"")) << full.toStdString();
    // src/moved.c is excluded too because git, with build out of view, would show it as a newly
    // added file, whereas the filter drops the whole rename section.
    const QString kept = repo.git({"diff", "--cached", "--", ".", ":(exclude)build", ":(exclude)src/moved.c"}) + "\n";

    const QString filtered = filterArtifactSections(full, repo.path());
    const QString footer = "\n# Artifact generated:\n# - build/caf\xC3\xA9.o\n# - build/keep.o\n"
                           "# - build/my out.o\n# - build/out.o\n# - src/moved.c\n";
    EXPECT_EQ(filtered.toStdString(), (kept + footer).toStdString());
}

// Damaged rules files and diffs, for the sanitizer build.
TEST(ArtifactFilter, RandomRulesAndDiffsAreReadSafely)
{
    const char* const pieces[] = {"diff --git ", "a/", "b/", "build/", "\"", "\\", "\\303", "\\t", " ", "\n",
                                  "@@", "x.o", "é", "{", "}", "[", "]", ",", "\"artifactPaths\":", ":", "./",
                                  "/", "\r", "\\\"", "1", "null"};
    // Fixed seed, so a failing round can be repeated with the same standard library.
    std::mt19937 random(102);
    std::uniform_int_distribution<int> count(0, 30);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> byte(1, 255);
    QTemporaryDir repository;
    const QByteArray valid = "{\"artifactPaths\":[\"build/\", \"x.o\", \"\\u00e9/\"]}";
    const QString sample = diffSection("build/x.o") + "diff --git \"a/\\303\\251/y\" \"b/\\303\\251/y\"\n"
                           + diffSection("src/a.c");
    for (int round = 0; round < 2000; ++round) {
        // The remainders of the round number mix the kinds of damage. Round 5, for example, has
        // one rules byte overwritten (5 % 4 = 1) and a shortened sample as its diff (5 % 5 = 0).
        QByteArray rules = round % 4 == 0 ? valid.left(int(random() % (valid.size() + 1))) : valid;
        if (round % 4 == 1)
            rules[int(random() % rules.size())] = char(byte(random));
        QByteArray diff;
        const int n = count(random);
        for (int i = 0; i < n; ++i)
            diff += round % 3 == 0 ? QByteArray(1, char(byte(random))) : QByteArray(pieces[pick(random)]);
        writeArtifactRules(repository.path(), rules);
        const QString text = round % 5 == 0 ? sample.left(int(random() % (sample.size() + 1))) : QString::fromUtf8(diff);
        const QString filtered = filterArtifactSections(text, repository.path());
        // No footer means nothing was dropped, so the text must come back unchanged. Rounds that
        // do produce a footer check only that the call returns.
        if (!filtered.contains("# Artifact generated:")) {
            EXPECT_EQ(filtered, text) << diff.toHex().constData();
        }
    }
}

} // namespace
