#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>

#include <map>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "FileBlame.h"
#include "GitCommands.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "TempHome.h"
#include "TextResultWindow.h"

namespace {

using brantel::explorer::blameFile;
using brantel::explorer::test::readFile;
using brantel::explorer::test::str;
using brantel::explorer::test::text;
using brantel::test::RepoBuilder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

QByteArray numbered(const char* prefix, int from, int to) {
    QByteArray lines;
    for (int i = from; i <= to; ++i)
        lines += prefix + QByteArray::number(i) + '\n';
    return lines;
}

// Final line number -> full commit id, from git's porcelain blame of the committed file.
std::map<int, QString> gitBlameLines(const RepoBuilder& repo, const QString& path) {
    std::map<int, QString> lines;
    static const QRegularExpression header("^([0-9a-f]{40}) \\d+ (\\d+)");
    for (const QString& line : repo.git({"blame", "--porcelain", "HEAD", "--", path}).split('\n'))
        if (const auto match = header.match(line); match.hasMatch())
            lines[match.captured(2).toInt()] = match.captured(1);
    return lines;
}

class BlameHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        repo.file("f.txt", numbered("l", 1, 9)).commitAll("nine lines");
        first = repo.head();
        repo.file("f.txt", numbered("l", 1, 9) + numbered("x", 10, 12)).commitAll("three more");
        second = repo.head();
        QByteArray changed = numbered("l", 1, 9) + numbered("x", 10, 12);
        changed.replace("l2\n", "L2\n");
        repo.file("f.txt", changed).commitAll("second line");
        third = repo.head();
    }

    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    QString first, second, third;
};

TEST_F(BlameHistoryTest, BlameRangesMatchGitBlamePorcelain) {
    // An uncommitted change is not part of the blame.
    repo.file("f.txt", readFile(repo.path() + "/f.txt").append("uncommitted\n").c_str());
    QString error;
    const QString blame = blameFile(repo.path(), "f.txt", error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    static const QRegularExpression hunk("^([0-9a-f]{8})  (.*) <(.*)>  lines (\\d+)-(\\d+)  (.*)$");
    std::map<int, QString> shown;
    for (const QString& line : blame.split('\n', Qt::SkipEmptyParts)) {
        const auto match = hunk.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_EQ(match.captured(2), "Test Author");
        EXPECT_EQ(match.captured(3), "author@example.com");
        for (int at = match.captured(4).toInt(); at <= match.captured(5).toInt(); ++at)
            shown[at] = match.captured(1);
    }
    std::map<int, QString> expected;
    for (const auto& [line, id] : gitBlameLines(repo, "f.txt"))
        expected[line] = id.left(8);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.size(), 12u);
    EXPECT_THAT(blame.toStdString(), HasSubstr(second.left(8).toStdString() +
                                               "  Test Author <author@example.com>  lines 10-12  three more\n"));
    EXPECT_THAT(blame.toStdString(), HasSubstr("lines 2-2  second line\n"));
}

TEST_F(BlameHistoryTest, BlameFailuresCarryLibgit2sMessage) {
    QString error;
    EXPECT_TRUE(blameFile(repo.path(), "nope.txt", error).isEmpty());
    EXPECT_THAT(error.toStdString(), StartsWith("Failed to read blame for 'nope.txt': "));
    EXPECT_TRUE(blameFile(home.folder("plain"), "f.txt", error).isEmpty());
    EXPECT_THAT(error.toStdString(), StartsWith("Failed to open repository: "));
}

// A file named like the branch still gets its own history: the path reaches the log after "--".
TEST_F(BlameHistoryTest, FileHistoryNamesTheCommitsOfGitLog) {
    repo.file("main", "named like the branch\n").commitAll("file main");
    repo.file("main", "changed\n").file("f.txt", "unrelated\n").commitAll("both");
    for (const QString path : {"f.txt", "main"}) {
        SCOPED_TRACE(path.toStdString());
        const std::string log = text(brantel::explorer::runFileLogCommand(str(repo.path()), str(path)));
        QStringList shown;
        static const QRegularExpression commit("^commit ([0-9a-f]{40})$", QRegularExpression::MultilineOption);
        for (auto it = commit.globalMatch(QString::fromStdString(log)); it.hasNext();)
            shown << it.next().captured(1);
        EXPECT_EQ(shown, repo.git({"log", "--format=%H", "--", path}).split('\n'));
    }
}

class TextResultWindowTest : public BlameHistoryTest {
protected:
    // Closed windows are deleted later, from the event loop: the one titled so and shown.
    brantel::views::TextResultWindow* windowTitled(const QString& title) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<brantel::views::TextResultWindow*>(widget))
                if (window->windowTitle() == title && window->isVisible())
                    return window;
        return nullptr;
    }
};

TEST_F(TextResultWindowTest, WithoutSavePathThereIsNoSaveRow) {
    Corvane explorer(nullptr, false);
    explorer.showInTextEdit("AI Summary: f.txt", "# Title\n\nbody\n", QString());
    auto* window = windowTitled("AI Summary: f.txt");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "AI Summary: f.txt");
    EXPECT_EQ(window->saveButton(), nullptr);
    EXPECT_EQ(window->findChildren<QPushButton*>().size(), 0);
    window->close();
}

TEST_F(TextResultWindowTest, SaveWritesTheEditedMarkdownAndStagesIt) {
    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(repo.path()));
    const QString target = repo.path() + "/f.txt-explain.md";
    explorer.showInTextEdit("Code Explanation: f.txt", "# Explained\n", target);
    auto* window = windowTitled("Code Explanation: f.txt");
    ASSERT_NE(window, nullptr);
    window->textView()->append("edited in the window");
    window->addToGitBox()->setChecked(true);
    window->saveButton()->click();

    const std::string saved = readFile(target);
    EXPECT_THAT(saved, HasSubstr("# Explained"));
    EXPECT_THAT(saved, HasSubstr("edited in the window"));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "f.txt-explain.md");
    window->close();
}

TEST_F(TextResultWindowTest, AFailedSaveKeepsTheWindowAndItsText) {
    Corvane explorer(nullptr, false);
    explorer.setLocalPath(str(repo.path()));
    const QString target = repo.path() + "/missing/folder/out.md";
    explorer.showInTextEdit("Result", "kept\n", target);
    auto* window = windowTitled("Result");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->saveText());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(window->isVisible());
    EXPECT_THAT(window->textView()->toPlainText().toStdString(), HasSubstr("kept"));
    window->close();
}

} // namespace
