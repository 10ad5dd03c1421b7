#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTemporaryDir>

#include <unistd.h>

#include "ArtifactRules.h"
#include "RepoBuilder.h"

namespace brantel::explorer {
namespace {

using brantel::test::RepoBuilder;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

const QString rulesPath = QStringLiteral(".brantel/artifact-rules.json");

class ArtifactRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        repo = std::make_unique<RepoBuilder>(temp.path() + QStringLiteral("/repo"));
        repo->file("tracked.txt", "one\n").commitAll("first");
    }

    QString path() const { return repo->path(); }

    void writeRules(const QByteArray& text)
    {
        QDir().mkpath(path() + QStringLiteral("/.brantel"));
        QFile file(path() + QLatin1Char('/') + rulesPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QByteArray rulesText() const
    {
        QFile file(path() + QLatin1Char('/') + rulesPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The "artifactPaths" array of the file, in file order.
    QStringList pathsInFile() const
    {
        QStringList paths;
        for (const QJsonValue& value : QJsonDocument::fromJson(rulesText()).object().value("artifactPaths").toArray())
            paths << value.toString();
        return paths;
    }
    QStringList staged() const
    {
        return repo->git({"-c", "core.quotePath=false", "diff", "--cached", "--name-only"})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The rules file as staged equals the one in the working tree.
    void expectStagedAsWritten() const
    {
        EXPECT_EQ(repo->git({"show", ":" + rulesPath}).toUtf8(), rulesText().trimmed());
    }

    QTemporaryDir temp;
    std::unique_ptr<RepoBuilder> repo;
};

TEST_F(ArtifactRulesTest, FirstMarkCreatesTheFileInItsWrittenFormAndStagesOnlyIt)
{
    QString error = QStringLiteral("stale");
    EXPECT_TRUE(readArtifactRules(path(), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty());

    repo->file("tracked.txt", "changed, not to be staged\n");
    ASSERT_TRUE(setArtifactRule(path(), QStringLiteral("build"), true, true, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    // Qt's indented writer: keys in alphabetical order, four-space indentation.
    EXPECT_EQ(rulesText().toStdString(), "{\n"
                                         "    \"artifactGlobs\": [\n"
                                         "    ],\n"
                                         "    \"artifactPaths\": [\n"
                                         "        \"build/\"\n"
                                         "    ],\n"
                                         "    \"version\": 1\n"
                                         "}\n");
    EXPECT_EQ(staged(), QStringList{rulesPath});
    expectStagedAsWritten();
    EXPECT_EQ(readArtifactRules(path()), QSet<QString>{QStringLiteral("build/")});
}

struct RuleCase {
    const char* name;
    QStringList before; // written as the file's "artifactPaths" first; empty: no file
    QString path;
    bool isFolder;
    bool mark;
    QStringList after; // in file order
};

class ArtifactRuleChangeTest : public ArtifactRulesTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ArtifactRuleChangeTest, WritesTheNormalFormSortedAndStagesIt)
{
    const RuleCase& row = GetParam();
    if (!row.before.isEmpty()) {
        QJsonObject rules{{"version", 1}, {"artifactPaths", QJsonArray::fromStringList(row.before)}};
        writeRules(QJsonDocument(rules).toJson());
    }
    const QString given = QString(row.path).replace(QStringLiteral("<repo>"), path());

    QString error;
    ASSERT_TRUE(setArtifactRule(path(), given, row.isFolder, row.mark, &error)) << error.toStdString();
    EXPECT_THAT(pathsInFile(), ElementsAreArray(row.after));
    EXPECT_EQ(QJsonDocument::fromJson(rulesText()).object().value("artifactGlobs").toArray(), QJsonArray());
    EXPECT_EQ(staged(), QStringList{rulesPath});
    expectStagedAsWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ArtifactRuleChangeTest,
    ::testing::Values(
        RuleCase{"FolderGetsSlash", {}, "build", true, true, {"build/"}},
        RuleCase{"FolderAlreadySlashed", {}, "docs/", true, true, {"docs/"}},
        RuleCase{"LeadingDotSlash", {}, "./dist/app.js", false, true, {"dist/app.js"}},
        RuleCase{"LeadingSlashAndDotSegments", {}, "/out/../gen/x.o", false, true, {"gen/x.o"}},
        RuleCase{"AbsoluteInsideRepository", {}, "<repo>/lib/x.o", false, true, {"lib/x.o"}},
        // A backslash is part of a Linux file name, not a separator.
        RuleCase{"BackslashStaysInName", {}, "out\\gen.txt", false, true, {"out\\gen.txt"}},
        RuleCase{"Utf8Path", {}, "données/résumé.txt", false, true, {"données/résumé.txt"}},
        RuleCase{"MarkedOnce", {"build/"}, "build", true, true, {"build/"}},
        RuleCase{"CaseInsensitiveOrder", {"Zeta/", "b.txt"}, "alpha", false, true, {"alpha", "b.txt", "Zeta/"}},
        RuleCase{"UnmarkFileFormRemovesBoth", {"build", "build/", "keep"}, "build", false, false, {"keep"}},
        RuleCase{"UnmarkFolderFormRemovesBoth", {"build", "build/", "keep"}, "build/", true, false, {"keep"}},
        RuleCase{"UnmarkLastLeavesEmptyList", {"build/"}, "build", true, false, {}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(ArtifactRulesTest, ReadKeepsOnlyStringsInTheirNormalForm)
{
    writeRules(R"({"version": 1, "artifactPaths": ["./a/b", 5, "c\\d/", "/e/", ".", "", "  f  ", null, "a/b"]})");
    QString error;
    EXPECT_EQ(readArtifactRules(path(), &error),
              (QSet<QString>{"a/b", "c\\d/", "e/", "f"}));
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(ArtifactRulesTest, UnreadableRulesAreReportedAndLeftAsTheyWere)
{
    struct Case {
        QByteArray text;
        std::string expectedError;
    };
    QJsonParseError parseError;
    QJsonDocument::fromJson("{\"artifactPaths\": [", &parseError);
    const std::vector<Case> cases = {
        // The parser takes an array as a document without error; the reader says why it refuses it.
        {"[\"build/\"]", "Invalid artifact rules JSON: the root is not an object"},
        {"{\"artifactPaths\": [", "Invalid artifact rules JSON: " + parseError.errorString().toStdString()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        writeRules(row.text);
        QString error;
        EXPECT_TRUE(readArtifactRules(path(), &error).isEmpty());
        EXPECT_EQ(error.toStdString(), row.expectedError);

        EXPECT_FALSE(setArtifactRule(path(), QStringLiteral("build"), true, true, &error));
        EXPECT_EQ(error.toStdString(), row.expectedError);
        EXPECT_EQ(rulesText(), row.text);
        EXPECT_TRUE(staged().isEmpty());
    }
}

TEST_F(ArtifactRulesTest, PathsThatNameNothingInTheRepositoryAreRefused)
{
    for (const QString& given :
         {QString(), QStringLiteral("."), QStringLiteral("  ./ "), QStringLiteral("/"), path(), path() + "/sub/.."}) {
        SCOPED_TRACE(given.toStdString());
        QString error;
        EXPECT_FALSE(setArtifactRule(path(), given, false, true, &error));
        EXPECT_EQ(error, QStringLiteral("Invalid path"));
    }
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("/.brantel")));
}

TEST_F(ArtifactRulesTest, AFailedWriteIsNotStaged)
{
    // A file where the folder should be: the rules cannot be written.
    repo->file(".brantel", "not a folder\n");
    QString error;
    EXPECT_FALSE(setArtifactRule(path(), QStringLiteral("build"), true, true, &error));
    EXPECT_THAT(error.toStdString(), StartsWith("Failed to write artifact rules: "));
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(ArtifactRulesTest, ARewriteReplacesTheFile)
{
    writeRules("{\"artifactPaths\": [\"old/\"]}\n");
    const QString file = path() + QLatin1Char('/') + rulesPath;
    const QString previous = path() + QStringLiteral("/.brantel/previous");
    // A second name for the old file shows whether it was rewritten in place or replaced.
    ASSERT_EQ(::link(file.toUtf8().constData(), previous.toUtf8().constData()), 0);
    QString error;
    ASSERT_TRUE(setArtifactRule(path(), QStringLiteral("build"), true, true, &error)) << error.toStdString();
    EXPECT_EQ(pathsInFile(), (QStringList{"build/", "old/"}));
    QFile old(previous);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "{\"artifactPaths\": [\"old/\"]}\n") << "replaced, not rewritten";
    EXPECT_EQ(QDir(path() + QStringLiteral("/.brantel")).entryList(QDir::Files),
              (QStringList{"artifact-rules.json", "previous"}));
}

TEST_F(ArtifactRulesTest, StagingOutsideARepositoryReportsLibgit2)
{
    const QString folder = temp.path() + QStringLiteral("/plain");
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    EXPECT_FALSE(setArtifactRule(folder, QStringLiteral("build"), true, true, &error));
    EXPECT_THAT(error.toStdString(), StartsWith("Failed to open repository: "));
    EXPECT_GT(error.size(), QStringLiteral("Failed to open repository: ").size());
    // The rules were written before staging failed.
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + rulesPath));
}

TEST_F(ArtifactRulesTest, RepositoryPathWithNonAsciiCharacters)
{
    RepoBuilder other(temp.path() + QStringLiteral("/dépôt ünï"));
    other.file("a.txt", "a\n").commitAll("first");
    QString error;
    ASSERT_TRUE(setArtifactRule(other.path(), QStringLiteral("build"), true, true, &error)) << error.toStdString();
    EXPECT_EQ(other.git({"diff", "--cached", "--name-only"}), rulesPath);
    EXPECT_EQ(readArtifactRules(other.path()), QSet<QString>{QStringLiteral("build/")});
}

} // namespace
} // namespace brantel::explorer
