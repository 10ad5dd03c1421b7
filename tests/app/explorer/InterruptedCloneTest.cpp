// A clone the program did not finish: marked inside its ".git" while it runs, offered for its
// checkout when it opens, and offered for removal at the next clone into its place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>
#include <memory>

#include "BackgroundThreads.h"
#include "CloneDialog.h"
#include "CloneProgress.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "FileSizeLimit.h"
#include "GitTestSupport.h"
#include "InterruptedClone.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TcpRelay.h"
#include "TempHome.h"

namespace {

using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using brantel::test::runGit;

class InterruptedCloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brantel::loadSettingsStores();
        RepoBuilder seed(home.folder("seed"));
        seed.file("a.txt", "a\n").file("dir/b.txt", "b\n").commitAll("first");
        runGit(home.path(), {"clone", "-q", "--bare", seed.path(), origin});
    }

    // What a kill in the clone's checkout leaves: the history and HEAD, no index, few files.
    void interruptedClone(const QString& destination) const
    {
        runGit(home.path(), {"clone", "-q", "--no-checkout", origin, destination});
        QFile mark(brantel::remote::cloneMarkPath(destination));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write(origin.toUtf8() + "\n");
    }

    // What a kill in the clone's transfer leaves: a repository with its remote, no commit yet.
    void cloneKilledInItsTransfer(const QString& destination) const
    {
        RepoBuilder made(destination);
        made.git({"remote", "add", "origin", origin});
        QFile mark(brantel::remote::cloneMarkPath(destination));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write(origin.toUtf8() + "\n");
    }

    QStringList titles() const
    {
        QStringList shown;
        for (const auto& entry : prompts.shown)
            shown << entry.title;
        return shown;
    }

    QString status(const QString& folder) const
    {
        return runGit(folder, {"status", "--porcelain", "--untracked-files=no"}).out.trimmed();
    }

    brantel::test::TempHome home;
    QString origin = home.path() + "/project.git";
    brantel::test::ScriptedPrompts prompts;
};

TEST_F(InterruptedCloneTest, AFinishedCloneKeepsNoMarkAndAFailedOneNoFolder)
{
    const QString destination = home.path() + "/clone";
    ASSERT_TRUE(brantel::remote::do_clone(origin.toUtf8().constData(), destination.toUtf8().constData()));
    EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
    EXPECT_EQ(status(destination), QString());

    const QString failed = home.path() + "/failed";
    EXPECT_FALSE(brantel::remote::do_clone((home.path() + "/missing.git").toUtf8().constData(), failed.toUtf8().constData()));
    EXPECT_FALSE(QFileInfo::exists(failed));
}

TEST_F(InterruptedCloneTest, OpeningAnInterruptedCloneOffersToFinishItsCheckout)
{
    const QString destination = home.path() + "/clone";
    interruptedClone(destination);
    ASSERT_NE(status(destination), QString()) << "git lists every file as deleted";

    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.setLocalPath(str(destination));
    prompts.answer(QMessageBox::Yes);
    ASSERT_TRUE(brantel::test::updated(explorer));

    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, "Interrupted clone");
    EXPECT_TRUE(prompts.shown.first().text.contains("This repository is a clone of " + origin));
    EXPECT_EQ(status(destination), QString());
    EXPECT_TRUE(QFile::exists(destination + "/dir/b.txt"));
    EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
}

TEST_F(InterruptedCloneTest, CloningAgainIntoItsPlaceOffersToRemoveIt)
{
    const QString root = home.folder("clones");
    const QString destination = root + "/project";
    interruptedClone(destination);

    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    prompts.onExec = [&](QDialog* dialog) {
        auto* clone = qobject_cast<brantel::remote::CloneDialog*>(dialog);
        ASSERT_NE(clone, nullptr);
        clone->setRemote(origin);
        clone->setLocalRoot(root);
    };
    prompts.answer(int(QDialog::Accepted));
    prompts.answer(QMessageBox::Yes);
    explorer.clone();
    ASSERT_TRUE(brantel::test::cloneEnded(explorer));

    QStringList titles;
    for (const auto& shown : prompts.shown)
        titles << shown.title;
    EXPECT_TRUE(titles.contains("Interrupted clone")) << titles.join(", ").toStdString();
    EXPECT_EQ(status(destination), QString());
    EXPECT_TRUE(QFile::exists(destination + "/dir/b.txt"));
    EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
}

// The kill wrote a.txt, which the user then edited, and b.txt as committed: finishing writes the
// missing files and keeps the edit, naming it first.
TEST_F(InterruptedCloneTest, FinishingTheCheckoutKeepsAFileTheUserEdited)
{
    const QString destination = home.path() + "/clone";
    interruptedClone(destination);
    RepoBuilder(destination).file("a.txt", "edited by the user\n").file("dir/b.txt", "b\n");

    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.setLocalPath(str(destination));
    prompts.answer(QMessageBox::Yes);
    explorer.update();
    ASSERT_TRUE(brantel::test::cloneEnded(explorer));

    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, "Interrupted clone");
    EXPECT_THAT(prompts.shown.first().text.toStdString(),
                ::testing::HasSubstr("These files differ from the clone's commit and are kept as they are:\n    "
                                     "a.txt\n\nFinish its checkout now?"));
    EXPECT_EQ(brantel::explorer::test::readFile(destination + "/a.txt"), "edited by the user\n");
    EXPECT_EQ(status(destination), "M a.txt");
    EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
}

// What the kill left half written (the beginning of the committed bytes, none at all included,
// written no later than the clone's whole files) is told from the user's edits and written anew;
// the same bytes written later are the user's and stay.
TEST_F(InterruptedCloneTest, FinishingTheCheckoutWritesAnewWhatTheKillLeftHalfWritten)
{
    const struct {
        const char* name;
        QByteArray left; // a.txt as the kill or the user left it ("a\n" committed)
        int secondsAfterTheClone;
        bool writtenAnew;
    } rows[] = {
        {"empty at the kill", "", 0, true},
        {"begun at the kill", "a", 1, true},
        {"emptied by the user later", "", 600, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prompts.shown.clear();
        const QString destination = home.path() + "/clone-" + QString::number(&row - rows);
        interruptedClone(destination);
        RepoBuilder(destination).file("dir/b.txt", "b\n").file("a.txt", row.left);
        const QDateTime wrote = QFileInfo(destination + "/dir/b.txt").lastModified();
        QFile a(destination + "/a.txt");
        ASSERT_TRUE(a.open(QIODevice::ReadWrite));
        ASSERT_TRUE(a.setFileTime(wrote.addSecs(row.secondsAfterTheClone), QFileDevice::FileModificationTime));
        a.close();

        Corvane explorer(nullptr, false);
        explorer.automaticRemoteAccess = false;
        explorer.setLocalPath(str(destination));
        prompts.answer(QMessageBox::Yes);
        explorer.update();

        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.first().title, "Interrupted clone");
        const std::string text = prompts.shown.first().text.toStdString();
        if (row.writtenAnew) {
            EXPECT_THAT(text, ::testing::HasSubstr("left these files half written; they are written anew:\n    a.txt"));
            EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("kept as they are")));
            EXPECT_EQ(brantel::explorer::test::readFile(destination + "/a.txt"), "a\n");
            EXPECT_EQ(status(destination), QString());
        } else {
            EXPECT_THAT(text, ::testing::HasSubstr("kept as they are:\n    a.txt"));
            EXPECT_EQ(brantel::explorer::test::readFile(destination + "/a.txt"), row.left.toStdString());
            EXPECT_EQ(status(destination), "M a.txt");
        }
        EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
    }
}

// Mended by hand (git reset --hard, then edits): the checkout is done, nothing is offered, and
// the stale mark goes.
TEST_F(InterruptedCloneTest, ACloneMendedByHandIsNotOfferedAgain)
{
    const QString destination = home.path() + "/clone";
    interruptedClone(destination);
    runGit(destination, {"reset", "-q", "--hard"});
    RepoBuilder(destination).file("a.txt", "edited after the mend\n");

    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.setLocalPath(str(destination));
    explorer.update();

    EXPECT_FALSE(titles().contains("Interrupted clone")) << titles().join(", ").toStdString();
    EXPECT_EQ(brantel::explorer::test::readFile(destination + "/a.txt"), "edited after the mend\n");
    EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
}

// Killed in its transfer there is no commit to check out: the box offers to clone it again into
// its place, which makes the clone whole.
TEST_F(InterruptedCloneTest, ACloneKilledInItsTransferIsClonedAgainIntoItsPlace)
{
    const QString destination = home.path() + "/clone";
    cloneKilledInItsTransfer(destination);

    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.setLocalPath(str(destination));
    prompts.answer(QMessageBox::Yes);
    explorer.update();
    ASSERT_TRUE(brantel::test::cloneEnded(explorer));

    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, "Interrupted clone");
    EXPECT_THAT(prompts.shown.first().text.toStdString(),
                ::testing::HasSubstr("interrupted during its transfer: it has no commit to check out.\n\nRemove it "
                                     "and clone " + origin.toStdString() + " again into its place?"));
    EXPECT_EQ(status(destination), QString());
    EXPECT_EQ(runGit(destination, {"rev-parse", "HEAD"}).out, runGit(origin, {"rev-parse", "HEAD"}).out);
    EXPECT_TRUE(QFile::exists(destination + "/dir/b.txt"));
    EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
}

// Files of the user's beside it, or files that differ from its commit: the unfinished clone is
// not removed, by the box at its opening nor by a clone into its place.
TEST_F(InterruptedCloneTest, AnInterruptedCloneHoldingTheUsersFilesIsNotRemoved)
{
    const QString transfer = home.path() + "/transfer";
    cloneKilledInItsTransfer(transfer);
    RepoBuilder(transfer).file("notes.txt", "mine\n");
    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.setLocalPath(str(transfer));
    explorer.update();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().icon, QMessageBox::Information);
    EXPECT_THAT(prompts.shown.first().text.toStdString(), ::testing::HasSubstr("files of its own (notes.txt)"));
    EXPECT_EQ(brantel::explorer::test::readFile(transfer + "/notes.txt"), "mine\n");
    EXPECT_TRUE(QFile::exists(transfer + "/.git"));

    const QString root = home.folder("clones");
    const QString destination = root + "/project";
    interruptedClone(destination);
    RepoBuilder(destination).file("a.txt", "edited by the user\n");
    prompts.shown.clear();
    prompts.onExec = [&](QDialog* dialog) {
        auto* clone = qobject_cast<brantel::remote::CloneDialog*>(dialog);
        ASSERT_NE(clone, nullptr);
        clone->setRemote(origin);
        clone->setLocalRoot(root);
    };
    prompts.answer(int(QDialog::Accepted));
    prompts.answer(QMessageBox::Yes);
    explorer.clone();
    ASSERT_TRUE(brantel::test::cloneEnded(explorer));
    ASSERT_EQ(prompts.shown.size(), 2) << titles().join(", ").toStdString();
    EXPECT_EQ(prompts.shown[1].icon, QMessageBox::Warning);
    EXPECT_THAT(prompts.shown[1].text.toStdString(),
                ::testing::HasSubstr("these files in it differ from its commit:\n    a.txt"));
    EXPECT_EQ(brantel::explorer::test::readFile(destination + "/a.txt"), "edited by the user\n");
}

// A clone whose mark cannot be written (a full disk) fails and leaves the folder as it found it,
// missing or empty, so that the clone tried again succeeds.
TEST_F(InterruptedCloneTest, AFailedMarkLeavesNoRepositoryAndTheRetryClones)
{
    // The mark holds the URL: an origin with a long path has a mark longer than what init writes.
    const QString deep = home.folder(QString(160, 'o') + "/" + QString(160, 'p'));
    const QString longOrigin = deep + "/project.git";
    ASSERT_EQ(runGit(home.path(), {"clone", "-q", "--bare", origin, longOrigin}).exitCode, 0);
    const QString empty = home.folder("empty");
    for (const QString& destination : {home.path() + "/missing", empty}) {
        SCOPED_TRACE(destination.toStdString());
        const bool existed = QFileInfo::exists(destination);
        EXPECT_FALSE(brantel::test::succeedsUnderFileSizeLimit(300, [&] {
            return brantel::remote::do_clone(longOrigin.toUtf8().constData(), destination.toUtf8().constData());
        }));
        EXPECT_EQ(QFileInfo::exists(destination), existed);
        EXPECT_FALSE(QFileInfo::exists(destination + "/.git"));
        ASSERT_TRUE(brantel::remote::do_clone(longOrigin.toUtf8().constData(), destination.toUtf8().constData()));
        EXPECT_EQ(status(destination), QString());
        EXPECT_TRUE(QFile::exists(destination + "/dir/b.txt"));
    }
}

// A mark that cannot be written fails the clone's start with its reason.
TEST_F(InterruptedCloneTest, AMarkThatCannotBeWrittenFailsTheClone)
{
    const QString destination = home.path() + "/clone";
    RepoBuilder made(destination);
    ASSERT_TRUE(QDir().mkpath(brantel::remote::cloneMarkPath(destination)));
    git_repository* repo = nullptr;
    const QByteArray path = destination.toUtf8();
    char url[] = "https://user:secret@example.com/project.git";
    EXPECT_NE(brantel::remote::createMarkedCloneRepository(&repo, path.constData(), 0, url), 0);
    EXPECT_EQ(repo, nullptr);
    const std::string reason = brantel::git::lastGitErrorMessage();
    EXPECT_THAT(reason, ::testing::HasSubstr("cannot write the clone's mark " +
                                             brantel::remote::cloneMarkPath(destination).toStdString()));
    EXPECT_THAT(reason, ::testing::HasSubstr("Is a directory"));
}

// The plain clone's worker, which nobody joins, is one of the background threads the program's
// end waits for: counted while it waits for a server that never answers, no longer once the
// server has hung up and the clone has failed.
TEST_F(InterruptedCloneTest, ThePlainClonesWorkerIsCountedAmongTheBackgroundThreads)
{
    ASSERT_TRUE(Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(30)));
    auto silent = std::make_unique<brantel::test::TcpRelay>();
    ASSERT_TRUE(silent->start(0));
    Corvane explorer(nullptr, false);
    explorer.automaticRemoteAccess = false;
    explorer.startPlainClone(QStringLiteral("git://127.0.0.1:%1/project.git").arg(silent->port()),
                             home.path() + "/silent");
    EXPECT_EQ(Vantorel::BackgroundThreads::running(), 1);
    silent.reset();
    ASSERT_TRUE(brantel::test::cloneEnded(explorer));
    EXPECT_TRUE(Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(30)));
}

} // namespace
