// A clone the program did not finish: marked inside its ".git" while it runs, offered for its
// checkout when it opens, and offered for removal at the next clone into its place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "CloneDialog.h"
#include "CloneProgress.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "GitTestSupport.h"
#include "InterruptedClone.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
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

    QStringList titles;
    for (const auto& shown : prompts.shown)
        titles << shown.title;
    EXPECT_TRUE(titles.contains("Interrupted clone")) << titles.join(", ").toStdString();
    EXPECT_EQ(status(destination), QString());
    EXPECT_TRUE(QFile::exists(destination + "/dir/b.txt"));
    EXPECT_FALSE(QFile::exists(brantel::remote::cloneMarkPath(destination)));
}

} // namespace
