/*
 * Exercises adding files to a repository through the explorer, from the choice in the dialog over
 * the staging to the progress window. Scripted prompts replace the user: a callback gets the open
 * dialog, ticks rows and returns the dialog's result. What was staged is judged by asking
 * command-line git, and what the user was told by the window's labels, the message boxes and the
 * log. Other tests call the worker, the dialogs, the single-file functions and the new-file
 * handling directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>

#include <git2.h>

#include "AddFiles.h"
#include <QListView>
#include <QStandardItemModel>
#include "Corvane.h"
#include "CorvaneForm.h"
#include "DrivingPrompts.h"
#include "GitAddProgressDialog.h"
#include "GitAddWorker.h"
#include "GitTestSupport.h"
#include "Libgit2Support.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::explorer::GitAddProgressDialog;
using brantel::explorer::GitAddWorker;
using brantel::explorer::test::DrivingPrompts;
using brantel::explorer::test::LogCapture;
using brantel::explorer::test::outputLines;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Checks the rows of the add-files dialog whose text is listed, as the user would, and accepts.
std::function<int(QDialog*)> pick(const QStringList& paths) {
    // The paths are captured by value because the callback runs later, inside add(), when the
    // argument of pick() is gone.
    return [paths](QDialog* dialog) {
        auto* view = dialog->findChild<QListView*>("listView");
        EXPECT_NE(view, nullptr);
        // The check before this one does not stop the callback, so a missing view has to be
        // handled here. Returning Rejected then ends the dialog as a cancel.
        auto* files = view ? qobject_cast<QStandardItemModel*>(view->model()) : nullptr;
        if (!files)
            return int(QDialog::Rejected);
        for (int i = 0; i < files->rowCount(); ++i)
            if (paths.contains(files->item(i)->text()))
                files->item(i)->setCheckState(Qt::Checked);
        // Accepts even if no row matched, which is how pick({}) stands for confirming an empty
        // choice.
        return int(QDialog::Accepted);
    };
}

class AddingTest : public ::testing::Test {
protected:
    // The first commit gives "git diff --cached" something to compare with, and its file is
    // tracked and therefore no candidate. The explorer takes the repository from the path field,
    // so that is set last.
    void SetUp() override {
        repo.file("tracked.txt", "t\n").commitAll("first");
        explorer.ui->lineEditPath->setText(repo.path());
    }

    // A separate git process reads the index from disk, so entries that exist just in the
    // explorer's memory do not show up.
    QStringList staged() const { return outputLines(repo.git({"diff", "--cached", "--name-only"})); }
    // The window is a child of the explorer and can still be found after add() has returned. Null
    // means that no add got as far as opening one.
    GitAddProgressDialog* progressWindow() const { return explorer.findChild<GitAddProgressDialog*>(); }

    // The order of these members matters: repo takes its folder from home, and prompts is built
    // before the explorer and destroyed after it.
    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    DrivingPrompts prompts;
    Corvane explorer{nullptr, false};
};

TEST_F(AddingTest, AddsExactlyThePickedUntrackedFiles) {
    repo.file("a.txt", "a\n").file("b.txt", "b\n").file("c.txt", "c\n");
    prompts.drive = pick({"a.txt", "c.txt"});

    explorer.add();

    EXPECT_THAT(prompts.dialogs, ElementsAre("AddFiles"));
    EXPECT_THAT(staged(), ElementsAre("a.txt", "c.txt"));
    GitAddProgressDialog* window = progressWindow();
    ASSERT_NE(window, nullptr);
    // Counted against every candidate, picked or not.
    EXPECT_EQ(window->statusLabel()->text(), "Status: Adding completed: 2/3");
    // The bar ends at 100 although the label says 2/3: it shows that the run is over, not the
    // share that was added.
    EXPECT_EQ(window->progressBar()->value(), 100);
    EXPECT_TRUE(window->closeButton()->isEnabled());
    EXPECT_FALSE(window->refreshTimer()->isActive());
    const QString details = window->detailView()->toPlainText();
    EXPECT_THAT(details.toStdString(), HasSubstr("Processed file: a.txt"));
    EXPECT_THAT(details.toStdString(), HasSubstr("Processed file: c.txt"));
    // The depth back at zero and the null handle show that each opening of the repository during
    // the add was matched by a close.
    EXPECT_EQ(explorer.repoDepth, 0);
    EXPECT_EQ(explorer.repository, nullptr);
}

TEST_F(AddingTest, ANameWithASemicolonIsOneCandidate) {
    repo.file("a;b.txt", "s\n").file("c.txt", "c\n");
    QStringList offered;
    // Records the offered rows first and then lets pick() act on the same dialog. The list is
    // captured by reference, so it has to live until add() returns. A missing model just ends the
    // loop here, and pick() handles it.
    prompts.drive = [&offered](QDialog* dialog) {
        auto* view = dialog->findChild<QListView*>("listView");
        auto* files = view ? qobject_cast<QStandardItemModel*>(view->model()) : nullptr;
        for (int i = 0; files && i < files->rowCount(); ++i)
            offered << files->item(i)->text();
        return pick({"a;b.txt"})(dialog);
    };

    explorer.add();

    // A list joined and split at semicolons would offer "a" and "b.txt" here instead of the one
    // name.
    EXPECT_THAT(offered, ElementsAre("a;b.txt", "c.txt"));
    EXPECT_THAT(staged(), ElementsAre("a;b.txt"));
}

// Another git holding index.lock: nothing can be staged, and neither the window nor the
// result may say otherwise.
TEST_F(AddingTest, AnIndexThatCannotBeWrittenFailsTheAdd) {
    repo.file("a.txt", "a\n").file("b.txt", "b\n");
    // git and libgit2 take the index lock by creating this file, so its mere existence blocks
    // writers. It can be closed at once.
    QFile lock(repo.path() + "/.git/index.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    prompts.drive = pick({"a.txt", "b.txt"});

    explorer.add();

    GitAddProgressDialog* window = progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_THAT(window->statusLabel()->text().toStdString(),
                ::testing::StartsWith("Status: Adding failed: the index could not be written"));
    EXPECT_THAT(window->statusLabel()->text().toStdString(), ::testing::Not(HasSubstr("completed")));
    const std::string details = window->detailView()->toPlainText().toStdString();
    EXPECT_THAT(details, HasSubstr("Error writing index for a.txt"));
    // Adding to the index in memory may succeed while the write fails. A file must not be reported
    // as processed until the write has worked.
    EXPECT_THAT(details, ::testing::Not(HasSubstr("Processed file")));
    EXPECT_TRUE(window->closeButton()->isEnabled());
    EXPECT_EQ(explorer.repoDepth, 0);

    {
        LogCapture log;
        // This form opens the repository itself and reports to the log. The one further down works
        // on an index opened by the caller and reports to the progress window.
        EXPECT_FALSE(explorer.addFile(Vantorel::Str("a.txt")));
        EXPECT_THAT(log.error(), Contains(HasSubstr("Could not write repository index for 'a.txt'")));
    }
    ASSERT_TRUE(explorer.openRepo());
    git_index* index = nullptr;
    ASSERT_EQ(git_repository_index(&index, explorer.repository), 0);
    EXPECT_FALSE(explorer.addFile(index, Vantorel::Str("b.txt"), window));
    // The caller owns the index and releases it before closing the repository it came from.
    git_index_free(index);
    explorer.closeRepo();
    EXPECT_THAT(window->detailView()->toPlainText().toStdString(),
                HasSubstr("Error: Could not write the index for b.txt"));

    // The index file is read once more without the lock, to show that none of the failed attempts
    // left an entry in it.
    QFile::remove(lock.fileName());
    EXPECT_THAT(staged(), IsEmpty());
}

// Three steps on one explorer, and their order matters: the first needs a repository without
// untracked files, and the second must not leave a window that the third would find.
TEST_F(AddingTest, StopsBeforeStagingWhenNothingIsOfferedOrPicked) {
    // Nothing untracked: the box, and no dialog.
    explorer.add();
    EXPECT_THAT(prompts.dialogs, IsEmpty());
    ASSERT_EQ(prompts.scripted.shown.size(), 1);
    EXPECT_EQ(prompts.scripted.shown[0].title, "No New Files");
    EXPECT_EQ(prompts.scripted.shown[0].text, "No new files found to add.");
    EXPECT_EQ(prompts.scripted.shown[0].icon, QMessageBox::Information);

    // Cancelled dialog: nothing staged, no progress window.
    repo.file("new.txt", "n\n");
    // No callback has been set yet, and the test relies on the prompts treating that as a cancel.
    explorer.add();
    EXPECT_THAT(prompts.dialogs, ElementsAre("AddFiles"));
    EXPECT_THAT(staged(), IsEmpty());
    EXPECT_EQ(progressWindow(), nullptr);

    // Accepted with nothing checked: the window ends at 0 of 1.
    prompts.drive = pick({});
    explorer.add();
    EXPECT_THAT(staged(), IsEmpty());
    ASSERT_NE(progressWindow(), nullptr);
    EXPECT_EQ(progressWindow()->statusLabel()->text(), "Status: Adding completed: 0/1");
}

// The candidates are collected from a valid repository, then the path changes while the dialog is
// open. The staging step reads the path again and fails to open it.
TEST_F(AddingTest, UnopenableRepositoryEndsTheProgressWindow) {
    repo.file("new.txt", "n\n");
    const QString elsewhere = home.folder("not-a-repository");
    prompts.drive = [&](QDialog* dialog) {
        // The repository goes away while the user picks.
        explorer.ui->lineEditPath->setText(elsewhere);
        return pick({"new.txt"})(dialog);
    };

    explorer.add();

    GitAddProgressDialog* window = progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusLabel()->text(), "Status: Could not open repository");
    // An early end has to leave the window in the same state as a finished run, or the user could
    // not close it and its clock would keep ticking.
    EXPECT_TRUE(window->closeButton()->isEnabled());
    EXPECT_FALSE(window->refreshTimer()->isActive());
    // Asks the original repository, which repo still points to, and not the folder now in the path
    // field.
    EXPECT_THAT(staged(), IsEmpty());
    EXPECT_EQ(explorer.repoDepth, 0);
}

TEST_F(AddingTest, WorkerStagesPickedFilesAndReportsTheShareBeforeEach) {
    repo.file("a.txt", "a\n").file("b.txt", "b\n").file("skip.txt", "s\n").file("dir/x.txt", "x\n");
    Vantorel::GameScript candidates;
    // Name and mark of each candidate: "ADD" means picked. The rows cover an empty name, an
    // unpicked file, a folder and a file that does not exist, placed between two files that can be
    // staged.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"", "ADD"},     {"a.txt", "ADD"},       {"skip.txt", ""},
        {"dir/", "ADD"}, {"missing.txt", "ADD"}, {"b.txt", "ADD"}};
    for (const auto& [name, value] : rows)
        candidates.addVar(Vantorel::GameVar::TypeStr, Vantorel::Str(name), Vantorel::Str(value), false);

    git_repository* rawRepository = nullptr;
    ASSERT_EQ(git_repository_open(&rawRepository, repo.path().toUtf8().constData()), 0);
    // The handles take over the raw pointers right after opening, so a later fatal check still
    // releases them. The index handle is declared second and is therefore released before its
    // repository.
    brantel::git::RepositoryHandle repository(rawRepository);
    git_index* rawIndex = nullptr;
    ASSERT_EQ(git_repository_index(&rawIndex, repository.get()), 0);
    brantel::git::IndexHandle index(rawIndex);

    GitAddWorker worker(index.get(), str(repo.path()), candidates);
    // The spies must be connected before processFiles(), which is called directly and not on a
    // thread, so the signals have been recorded when it returns.
    QSignalSpy messages(&worker, &GitAddWorker::progressMessage);
    QSignalSpy progress(&worker, &GitAddWorker::progressUpdated);
    QSignalSpy finished(&worker, &GitAddWorker::finished);
    worker.processFiles();

    QStringList messageTexts;
    for (const QList<QVariant>& message : messages)
        messageTexts << message.at(0).toString();
    // skip.txt leaves no message, as it was not picked. The folder is announced but its file is
    // not staged by the worker, as the staged list at the end shows.
    EXPECT_THAT(messageTexts, ElementsAre("Skipping empty file: ", "Adding folder: dir/",
                                          "Error adding file: missing.txt"));
    ASSERT_EQ(progress.size(), 2);
    // Zero although a row precedes a.txt, since the empty name is not counted as done. It still
    // counts in the total: b.txt gets 4 * 100 / 6 = 66 in integer division.
    EXPECT_EQ(progress[0], (QList<QVariant>{"a.txt", 0}));
    // Four non-empty candidates came before b.txt, out of six.
    EXPECT_EQ(progress[1], (QList<QVariant>{"b.txt", 400 / 6}));
    ASSERT_EQ(finished.size(), 1);
    // Counts the staged files alone; the folder and the missing file do not add to it.
    EXPECT_EQ(finished[0].at(0).toInt(), 2);
    // Written to disk as it went: git sees them without the worker's index being written again.
    EXPECT_THAT(staged(), ElementsAre("a.txt", "b.txt"));
}

TEST_F(AddingTest, AddFilesDialogWritesTheChoiceIntoTheList) {
    Vantorel::GameScript candidates;
    for (const char* name : {"src/b.cpp", "src/a.cpp", "notes.md"})
        candidates.addVar(Vantorel::GameVar::TypeStr, Vantorel::Str(name), Vantorel::Str(""), false);
    candidates.addVar(Vantorel::GameVar::TypeStr, Vantorel::Str("doc/"), Vantorel::Str("ADD"), false);
    // The dialog works on the caller's list through a pointer, so the list is declared first and
    // outlives it.
    brantel::views::AddFiles dialog(&candidates, nullptr);
    QStandardItemModel* files = dialog.fileModel();
    // Shows the model as text in display order, with a star after checked rows.
    auto rows = [files] {
        QStringList texts;
        for (int i = 0; i < files->rowCount(); ++i)
            texts << files->item(i)->text() + (files->item(i)->checkState() == Qt::Checked ? "*" : "");
        return texts;
    };
    // Reads the marks in the order in which the candidates were added, including rows the filter
    // hides.
    auto values = [&candidates] {
        QStringList texts;
        for (int i = 0; i < candidates.getVarCount(); ++i)
            texts << brantel::explorer::test::text(candidates.getVar(i)->getValue()).c_str();
        return texts;
    };
    // Sorted once by the constructor; an existing mark shows checked.
    EXPECT_EQ(rows(), (QStringList{"doc/*", "notes.md", "src/a.cpp", "src/b.cpp"}));

    auto* filter = dialog.findChild<QLineEdit*>("lineEditFilter");
    filter->setText("SRC"); // case-sensitive
    EXPECT_EQ(files->rowCount(), 0);
    filter->setText("src");
    EXPECT_EQ(rows(), (QStringList{"src/b.cpp", "src/a.cpp"})); // script order after a change

    dialog.findChild<QPushButton*>("selectAllButton")->click();
    // notes.md is hidden by the filter and stays unmarked, while doc/, also hidden, keeps the mark
    // it had before.
    EXPECT_EQ(values(), (QStringList{"ADD", "ADD", "", "ADD"})) << "only listed files are marked";
    // Row 0 is src/b.cpp under this filter. Changing the item must reach the list at once, without
    // the dialog being accepted.
    files->item(0)->setCheckState(Qt::Unchecked); // as the space bar does
    EXPECT_EQ(values(), (QStringList{"", "ADD", "", "ADD"}));

    // The rows are built again from the list, so the marks set under the filter survive because
    // they were written there and not just kept in the view.
    filter->clear();
    EXPECT_EQ(rows(), (QStringList{"src/b.cpp", "src/a.cpp*", "notes.md", "doc/*"}));
}

TEST_F(AddingTest, ProgressWindowCountsFilesAndStopsItsClock) {
    GitAddProgressDialog window(Vantorel::Str("main"), str(repo.path()), nullptr, 0, 5);
    EXPECT_EQ(window.statusLabel()->text(), "Status: Idle");
    EXPECT_FALSE(window.closeButton()->isEnabled());
    EXPECT_TRUE(window.refreshTimer()->isActive());
    EXPECT_EQ(window.refreshTimer()->interval(), 40);
    EXPECT_EQ(window.size(), QSize(850, 550));

    // One call moves the count, the bar, the label and the detail text together; with a total of
    // 5, the first file and 20 percent agree.
    window.updateProgressSignal("a.txt", 20);
    EXPECT_EQ(window.processedCount(), 1);
    EXPECT_EQ(window.progressBar()->value(), 20);
    EXPECT_EQ(window.statusLabel()->text(), "Status: Processed 1 of 5 files");
    EXPECT_EQ(window.detailView()->toPlainText(), "Processed file: a.txt");
    // A file name or message may contain angle brackets. It has to appear literally and on a line
    // of its own.
    window.appendDetailMessage("<b>not markup</b>");
    EXPECT_EQ(window.detailView()->toPlainText(), "Processed file: a.txt\n<b>not markup</b>");
    // The time depends on the machine, so just the form is checked, with one decimal.
    EXPECT_THAT(window.elapsedLabel()->text().toStdString(),
                ::testing::MatchesRegex("Elapsed time: [0-9]+\\.[0-9] seconds"));

    window.enableCloseButton();
    EXPECT_TRUE(window.closeButton()->isEnabled());
    EXPECT_FALSE(window.refreshTimer()->isActive());
}

TEST_F(AddingTest, AddFileAndAddFolderStageByRepositoryPath) {
    repo.file("one.txt", "1\n").file("tree/a.txt", "a\n").file("tree/deep/b.txt", "b\n");
    {
        LogCapture log;
        EXPECT_TRUE(explorer.addFile(Vantorel::Str("one.txt")));
        EXPECT_FALSE(explorer.addFile(Vantorel::Str("missing.txt")));
        EXPECT_THAT(log.error(), Contains(HasSubstr("Could not add file index : 'missing.txt'")));
    }
    // Both calls opened the repository themselves, and the failed one must have closed it again as
    // well.
    EXPECT_EQ(explorer.repoDepth, 0);
    EXPECT_THAT(staged(), ElementsAre("one.txt"));

    ASSERT_TRUE(explorer.openRepo());
    git_index* index = nullptr;
    ASSERT_EQ(git_repository_index(&index, explorer.repository), 0);
    GitAddProgressDialog window(Vantorel::Str("main"), str(repo.path()), nullptr, 0, 0);
    // Returns the number of files staged, subfolders included: tree/a.txt and tree/deep/b.txt make
    // 2. A folder that does not exist gives 0 and an error line in the window.
    EXPECT_EQ(explorer.addFolder(index, str(repo.path()), Vantorel::Str("tree"), &window), 2);
    EXPECT_EQ(explorer.addFolder(index, str(repo.path()), Vantorel::Str("absent"), &window), 0);
    git_index_free(index);
    explorer.closeRepo();
    // The index is not written by the test itself, so finding the files here shows that addFolder
    // wrote it. The names are relative to the repository, not to the folder that was passed.
    EXPECT_THAT(staged(), ElementsAre("one.txt", "tree/a.txt", "tree/deep/b.txt"));
    const std::string details = window.detailView()->toPlainText().toStdString();
    EXPECT_THAT(details, HasSubstr("Added file: tree/a.txt"));
    EXPECT_THAT(details, HasSubstr("Error: Unable to load folder"));
}

TEST_F(AddingTest, NewFileIsCreatedAndStagedOnlyWhenTracked) {
    struct Case {
        const char* name;
        bool tracking;
        const char* existing; // null: no file before
        bool stagedAfter;
    };
    // The last row covers a file that is already there: its content must survive while it is still
    // staged.
    const Case cases[] = {{"plain.txt", false, nullptr, false},
                          {"tracked.md", true, nullptr, true},
                          {"kept.txt", true, "old content\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = repo.path() + "/" + c.name;
        if (c.existing)
            repo.file(c.name, c.existing);
        explorer.handleNewFile(c.name, c.tracking, false);
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(brantel::explorer::test::readFile(path), c.existing ? c.existing : "");
        // Files staged by earlier rows stay in the index, so the check looks for this name and
        // does not compare the whole list.
        EXPECT_EQ(staged().contains(c.name), c.stagedAfter);
    }
}

// A name that leaves the repository creates nothing and says why.
TEST_F(AddingTest, NewFileOutsideTheRepositoryIsRefused) {
    // A sibling of the repository folder, to which all three names lead. "sub/../../escaped.txt"
    // starts inside the repository, so looking at its first part is not enough; the path has to be
    // resolved as a whole.
    const QString outside = QFileInfo(repo.path()).absolutePath() + "/escaped.txt";
    for (const QString& name : {QStringLiteral("../escaped.txt"), QStringLiteral("sub/../../escaped.txt"), outside}) {
        SCOPED_TRACE(name.toStdString());
        // Cleared for each name, so that exactly one box can be expected per attempt.
        prompts.scripted.shown.clear();
        explorer.handleNewFile(name, true, false);
        EXPECT_FALSE(QFile::exists(outside));
        ASSERT_EQ(prompts.scripted.shown.size(), 1);
        EXPECT_EQ(prompts.scripted.shown[0].title, QStringLiteral("New File"));
        EXPECT_TRUE(prompts.scripted.shown[0].text.startsWith("Refusing to create a path outside the repository"));
    }
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(AddingTest, SelectAddInitialisesTheChosenFolder) {
    // No answer is scripted yet, which acts as a cancelled choice: the result is empty and the
    // path field keeps its value.
    EXPECT_EQ(explorer.selectAdd(), QString());
    EXPECT_EQ(explorer.ui->lineEditPath->text(), repo.path());

    const QString folder = home.folder("fresh");
    QLineEdit other;
    // Further path fields registered with the explorer must follow the chosen folder too, not just
    // its own.
    explorer.lineEditPaths.append(&other);
    prompts.scripted.answer(folder);
    EXPECT_EQ(explorer.selectAdd(), folder);
    EXPECT_EQ(explorer.ui->lineEditPath->text(), folder);
    EXPECT_EQ(other.text(), folder);
    EXPECT_TRUE(QDir(folder + "/.git").exists());
    // A .git folder alone does not prove a usable working tree, so git itself is asked whether the
    // repository is bare.
    EXPECT_EQ(brantel::test::runGit(folder, {"rev-parse", "--is-bare-repository"}).out.trimmed(), "false");
    // The field is a local that is destroyed before the fixture's explorer, so its pointer must
    // not stay in the list.
    explorer.lineEditPaths.clear();
}

} // namespace
