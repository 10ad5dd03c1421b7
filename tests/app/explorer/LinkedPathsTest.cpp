// Reset, Checkout and the file menu's Checkout where a symbolic link stands at a tracked file or
// in place of a tracked folder: the question names the link, the step replaces the link itself
// and never writes through it (whatever it points at keeps its bytes), a dangling link stops
// nothing, and the command the step names gives the link back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>

#include <unistd.h>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "FileContents.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

namespace {

using brantel::explorer::test::LogCapture;
using brantel::explorer::test::readFile;
using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;
using ::testing::HasSubstr;

// Where the link stands and what it points at.
struct LinkShape {
    const char* name;
    const char* link;    // "cfg" (a tracked file) or "lib" (a tracked folder)
    const char* written; // the tracked path below or at it that the file menu's Checkout restores
    const char* target;  // as the link holds it; "%1" the outside folder
    const char* replacedBy;
};

const LinkShape linkShapes[] = {
    {"FileOutside", "cfg", "cfg", "%1/victim.txt", "the tracked file"},
    {"UntrackedFileInside", "cfg", "cfg", "notes.txt", "the tracked file"},
    {"FolderOutside", "lib", "lib/a.c", "%1/lib", "the tracked folder"},
    {"Dangling", "cfg", "cfg", "missing/gone", "the tracked file"},
};

struct LinkRoad {
    const char* name;
    const char* title;
    std::function<void(Corvane&, ScriptedPrompts&, const QString& path)> run;
};

// The file menu of the path's row: rows made as the hierarchic view makes them.
void checkoutFromLinkedFileMenu(Corvane& explorer, ScriptedPrompts& prompts, const QString& path)
{
    QTreeWidgetItem* row = brantel::explorer::test::rowsForPath(explorer.ui->treeWidget, path);
    explorer.fileTreeState.workingTreeShown = true;
    prompts.answer(QStringLiteral("Checkout"));
    prompts.answer(QMessageBox::Yes);
    explorer.showItemContextMenu(row, QPoint());
}

const LinkRoad linkRoads[] = {
    {"Reset", "Reset",
     [](Corvane& explorer, ScriptedPrompts& prompts, const QString&) {
         prompts.answer(QMessageBox::Yes);
         explorer.ui->toolButtonResetHard->click();
     }},
    {"Checkout", "Checkout",
     [](Corvane& explorer, ScriptedPrompts& prompts, const QString&) {
         prompts.answer(QMessageBox::Yes);
         explorer.ui->toolButtonCheckout->click();
     }},
    {"FileMenuCheckout", "Checkout", checkoutFromLinkedFileMenu},
};

// Every file below the folder with its bytes, links as "-> target".
std::map<std::string, std::string> linkedContentsBelow(const QString& folder)
{
    std::map<std::string, std::string> found;
    QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot)) {
        const std::string name = entry.fileName().toStdString();
        if (entry.isSymLink())
            found[name] = "-> " + entry.symLinkTarget().toStdString();
        else if (entry.isDir())
            for (const auto& [below, bytes] : linkedContentsBelow(entry.filePath()))
                found[name + "/" + below] = bytes;
        else
            found[name] = readFile(entry.filePath());
    }
    return found;
}

// What the link holds, as it holds it (QFileInfo makes it absolute).
QString linkTextOf(const QString& path)
{
    std::error_code failed;
    return QString::fromStdString(std::filesystem::read_symlink(path.toStdString(), failed).string());
}

void PrintTo(const LinkShape& shape, std::ostream* out)
{
    *out << shape.name;
}

void PrintTo(const LinkRoad& road, std::ostream* out)
{
    *out << road.name;
}

class LinkedPaths : public ::testing::TestWithParam<std::tuple<LinkShape, LinkRoad>> {};

TEST_P(LinkedPaths, TheLinkIsReplacedNeverWrittenThroughAndComesBack)
{
    const LinkShape& shape = std::get<0>(GetParam());
    const LinkRoad& road = std::get<1>(GetParam());
    brantel::test::TempHome home;
    const QString outside = home.folder("outside");
    ASSERT_TRUE(brantel::test::writeWholeFile(outside + "/victim.txt", "precious\n"));
    ASSERT_TRUE(QDir().mkpath(outside + "/lib"));
    ASSERT_TRUE(brantel::test::writeWholeFile(outside + "/lib/a.c", "the user's a.c\n"));
    ASSERT_TRUE(brantel::test::writeWholeFile(outside + "/lib/b.c", "the user's b.c\n"));
    RepoBuilder repo(home.folder("repo"));
    repo.file("cfg", "cfg\n").file("lib/a.c", "tracked\n").file("keep.txt", "k\n").commitAll("base");
    repo.file("notes.txt", "mine\n");
    const QString link = repo.path() + "/" + shape.link;
    ASSERT_TRUE(QFileInfo(link).isDir() ? QDir(link).removeRecursively() : QFile::remove(link));
    const QString target = QString::fromLatin1(shape.target).replace("%1", outside);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const auto outsideBefore = linkedContentsBelow(outside);
    const QString statusBefore = repo.git({"status", "--porcelain", "-uall"});

    ScriptedPrompts prompts;
    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(repo.path());
    LogCapture log;
    road.run(explorer, prompts, QString::fromLatin1(shape.written));

    const auto question = std::find_if(prompts.shown.begin(), prompts.shown.end(),
                                       [](const ScriptedPrompts::Shown& shown) { return shown.kind == "message"; });
    ASSERT_NE(question, prompts.shown.end());
    EXPECT_EQ(question->title, road.title);
    EXPECT_THAT(question->text.toStdString(),
                HasSubstr(QStringLiteral("%1 (a link to %2) will be replaced by %3")
                              .arg(shape.link, target, shape.replacedBy)
                              .toStdString()));
    for (const auto& shown : prompts.shown)
        EXPECT_NE(shown.icon, QMessageBox::Critical) << shown.text.toStdString();
    // The tracked bytes are where the link was; what it pointed at is as it was.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(repo.path() + "/" + shape.written), shape.link == QLatin1String("cfg") ? "cfg\n" : "tracked\n");
    EXPECT_EQ(linkedContentsBelow(outside), outsideBefore);
    EXPECT_EQ(readFile(repo.path() + "/notes.txt"), "mine\n");
    EXPECT_FALSE(QFileInfo::exists(repo.path() + "/missing"));

    // The command the step named gives the link back.
    QString command;
    for (const std::string& line : log.info()) {
        const QRegularExpressionMatch named =
            QRegularExpression("kept in refs/brantel/safety/\\S+ \\((git .*) brings them back\\)")
                .match(QString::fromStdString(line));
        if (named.hasMatch())
            command = named.captured(1);
    }
    ASSERT_FALSE(command.isEmpty()) << "no bring-back command in the log";
    // The refresh after the step may write the index back: the command waits for it to end.
    ASSERT_TRUE(brantel::test::refreshesEnded(explorer));
    QProcess shell;
    shell.setWorkingDirectory(repo.path());
    shell.start("sh", {"-c", command});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << command.toStdString() << "\n" << shell.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo(link).isSymLink()) << command.toStdString();
    EXPECT_EQ(linkTextOf(link), target);
    EXPECT_EQ(linkedContentsBelow(outside), outsideBefore);
    EXPECT_EQ(readFile(repo.path() + "/notes.txt"), "mine\n");
    EXPECT_EQ(repo.git({"status", "--porcelain", "-uall"}), statusBefore);
}

// A tracked link pointed elsewhere: the step writes the tracked link back, not the file it points
// at now.
TEST(LinkedPaths, ATrackedLinkPointedElsewhereIsWrittenBackAsTheLink)
{
    brantel::test::TempHome home;
    const QString outside = home.folder("outside");
    ASSERT_TRUE(brantel::test::writeWholeFile(outside + "/victim.txt", "precious\n"));
    RepoBuilder repo(home.folder("repo"));
    repo.file("keep.txt", "k\n").commitAll("base");
    const QString link = repo.path() + "/ln";
    ASSERT_EQ(::symlink("keep.txt", QFile::encodeName(link).constData()), 0);
    repo.stage({"ln"}).commit("a link");
    for (const LinkRoad& road : linkRoads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(QFile::remove(link));
        ASSERT_EQ(::symlink(QFile::encodeName(outside + "/victim.txt").constData(), QFile::encodeName(link).constData()), 0);
        ScriptedPrompts prompts;
        Corvane explorer(nullptr, false);
        explorer.ui->lineEditPath->setText(repo.path());
        road.run(explorer, prompts, QStringLiteral("ln"));
        EXPECT_EQ(linkTextOf(link), "keep.txt");
        EXPECT_EQ(readFile(outside + "/victim.txt"), "precious\n");
        EXPECT_EQ(repo.git({"status", "--porcelain"}), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(ShapesAndRoads, LinkedPaths, ::testing::Combine(::testing::ValuesIn(linkShapes), ::testing::ValuesIn(linkRoads)),
                         [](const ::testing::TestParamInfo<std::tuple<LinkShape, LinkRoad>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
