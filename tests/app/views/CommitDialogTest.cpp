#include "CommitDialog.h"
#include "CommitDiffSelection.h"

#include "AppTestSupport.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

using namespace brantel;
using brantel::test::HttpFake;
using brantel::test::HttpResponse;
using brantel::views::CommitDialog;

namespace {

const QString diff = QStringLiteral(
    "diff --git a/src/a.cpp b/src/a.cpp\n"
    "index 1111111..2222222 100644\n"
    "--- a/src/a.cpp\n"
    "+++ b/src/a.cpp\n"
    "@@ -1 +1 @@\n"
    "-old\n"
    "+new\n"
    "diff --git a/build/app.bin b/build/app.bin\n"
    "index 3333333..4444444 100644\n"
    "Binary files a/build/app.bin and b/build/app.bin differ\n"
    "diff --git a/old.txt b/new.txt\n"
    "similarity index 90%\n"
    "rename from old.txt\n"
    "rename to new.txt\n"
    "diff --git \"a/my file.txt\" \"b/my file.txt\"\n"
    "--- \"a/my file.txt\"\n"
    "+++ \"b/my file.txt\"\n"
    "@@ -1 +1 @@\n"
    "-x\n"
    "+y\n");

Vantorel::List<Vantorel::Str> files(const QStringList& names) {
    Vantorel::List<Vantorel::Str> list;
    for (const QString& name : names)
        list.append(Vantorel::Str(name.toUtf8().constData()));
    return list;
}

class CommitDialogTest : public ::testing::Test {
protected:
    void SetUp() override { collaborationServerBaseUrl = Vantorel::Str(""); }
    void TearDown() override { collaborationServerBaseUrl = Vantorel::Str(""); }

    // Checks exactly the named tree items.
    static void check(CommitDialog& dialog, const QStringList& names) {
        QTreeWidget* tree = dialog.fileTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setCheckState(0, names.contains(tree->topLevelItem(i)->text(0)) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
    }
    static QStringList listed(const CommitDialog& dialog) {
        QStringList labels;
        for (int i = 0; i < dialog.fileList()->count(); ++i)
            labels << dialog.fileList()->item(i)->text();
        return labels;
    }

    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(CommitDialogTest, SelectedDiffFollowsTheCheckedFilesAndArtifacts) {
    const QString aBlock = diff.section('\n', 0, 6) + "\n";
    const struct {
        QStringList checked;
        QStringList artifacts;
        QString expected;
    } rows[] = {
        {{"src/a.cpp"}, {}, aBlock.chopped(1)},
        // Artifacts are listed, not shown; a folder entry covers everything below it.
        {{"src/a.cpp", "build/app.bin"}, {"build/"}, aBlock + "\n# Artifact generated:\n# - build/app.bin\n"},
        {{"build/app.bin"}, {"build/"}, "\n# Artifact generated:\n# - build/app.bin\n"},
        {{"build/app.bin"}, {"build"}, diff.section('\n', 7, 9)},
        // A rename is selected by either of its paths; quoted paths keep their blank.
        {{"new.txt"}, {}, diff.section('\n', 10, 13)},
        {{"my file.txt"}, {}, diff.section('\n', 14, 19) + "\n"},
        // Nothing named by a header: the whole diff; nothing checked: nothing.
        {{"elsewhere.txt"}, {}, diff},
        {{}, {}, QString()},
    };
    CommitDialog dialog("main", "website");
    EXPECT_EQ(dialog.windowTitle(), "Commit Changes - website (main)");
    dialog.setTrackedFiles(files({"src/a.cpp", "build/app.bin", "new.txt", "my file.txt", "elsewhere.txt"}));
    dialog.setDiff(diff);
    for (const auto& row : rows) {
        dialog.setArtifactPaths(row.artifacts);
        check(dialog, row.checked);
        EXPECT_EQ(dialog.selectedDiffText(), row.expected) << row.checked.join(',').toStdString();
    }
}

TEST_F(CommitDialogTest, DiffViewListsFilesAndCopiesWithoutArtifactContent) {
    CommitDialog dialog("main", "");
    EXPECT_EQ(dialog.windowTitle(), "Commit Changes (main)");
    dialog.setTrackedFiles(files({"src/a.cpp", "build/app.bin", "new.txt", " my file.txt"}));
    dialog.setArtifactPaths({"build/"});
    dialog.setDiff(diff);
    EXPECT_EQ(listed(dialog), (QStringList{"src/a.cpp", "old.txt -> new.txt", "my file.txt"}));
    // Each line is one block: an entry's line number is its header's block.
    QListWidgetItem* rename = dialog.fileList()->item(1);
    EXPECT_EQ(dialog.diffView()->document()->findBlockByNumber(rename->data(Qt::UserRole).toInt()).text(),
              "diff --git a/old.txt b/new.txt");
    dialog.diffClicked(rename);
    EXPECT_EQ(dialog.diffView()->textCursor().block().text(), "diff --git a/old.txt b/new.txt");

    dialog.findChild<QPushButton*>("pushButton_CopyDiff")->click();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_FALSE(copied.contains("Binary files"));
    EXPECT_TRUE(copied.endsWith("# Artifact generated:\n# - build/app.bin\n"));

    // Nothing checked: an empty view and list; Copy Diff then takes the full diff.
    dialog.clearSelection();
    EXPECT_EQ(dialog.fileList()->count(), 0);
    EXPECT_EQ(dialog.diffView()->toPlainText().trimmed(), "");
    dialog.findChild<QPushButton*>("pushButton_CopyDiff")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), diff);

    // The texts come back exactly as given.
    dialog.selectAllFiles();
    Vantorel::List<Vantorel::Str> checked;
    dialog.getCheckedFiles(checked);
    ASSERT_EQ(checked.getCount(), 4);
    EXPECT_STREQ(checked.get(3).c_str(), " my file.txt");
}

TEST_F(CommitDialogTest, OpeningPostsTheDiffAndTheCleanedReplyLandsInTheMessage) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/generate_commit_message",
               HttpResponse{200, "application/json", R"({"commit_message":"\"Fix the parser\"\n\nExplain why"})"});
    collaborationServerBaseUrl = Vantorel::Str(fake.baseUrl().toUtf8().constData());

    CommitDialog dialog("main", "repo");
    dialog.setTrackedFiles(files({"src/a.cpp"}));
    dialog.setDiff(diff);
    dialog.setMessage("typed by the user");
    dialog.generateRemoteCommitMessage(dialog.diffView()->toPlainText());
    QTextEdit* message = dialog.findChild<QTextEdit*>("textEdit_message");
    ASSERT_TRUE(QTest::qWaitFor([message] { return message->toPlainText() == "Fix the parser\nExplain why"; }, 10000))
        << message->toPlainText().toStdString();
    ASSERT_EQ(fake.requests().size(), 1);
    const test::HttpRequest& request = fake.requests().first();
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.keys(), QStringList{"diff"});
    EXPECT_EQ(body.value("diff").toString(), dialog.diffView()->toPlainText());
    EXPECT_TRUE(dialog.errorLabel()->text().isEmpty());
}

TEST_F(CommitDialogTest, FailedRepliesLeaveTheMessageAndShowTheFailure) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/generate_commit_message", HttpResponse{200, "application/json", R"({"error":"quota"})"});
    const QString base = fake.baseUrl();
    const struct {
        QString base;
        QString status;
    } rows[] = {
        {base, "Error in response:quota"},
        {"http://127.0.0.1:1", "Network Error:"},
    };
    for (const auto& row : rows) {
        collaborationServerBaseUrl = Vantorel::Str(row.base.toUtf8().constData());
        CommitDialog dialog("main", "repo");
        dialog.setMessage("Merge branch 'topic'");
        dialog.generateRemoteCommitMessage("diff text");
        ASSERT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.errorLabel()->text().isEmpty(); }, 10000));
        EXPECT_TRUE(dialog.errorLabel()->text().startsWith(row.status)) << dialog.errorLabel()->text().toStdString();
        EXPECT_EQ(dialog.getMessage(), "Merge branch 'topic'");
    }
}

TEST_F(CommitDialogTest, WithoutServerNothingIsSentAndTheDialogSaysSo) {
    loadSettingsStores();
    credentialsDocument.getVar("AI")->get("ai_model")->setString("Brantel.dev");
    collaborationServerBaseUrl = Vantorel::Str("");
    CommitDialog dialog("main", "repo");
    dialog.setTrackedFiles(files({"src/a.cpp"}));
    dialog.setDiff(diff);
    dialog.setMessage("mine");
    dialog.generateRemoteCommitMessage(dialog.diffView()->toPlainText());
    EXPECT_EQ(dialog.errorLabel()->text(), "No collaboration server is configured.");
    EXPECT_EQ(dialog.generateButton()->toolTip(), "No collaboration server is configured.");
    dialog.errorLabel()->clear();
    dialog.generateButton()->click();
    // Generate Commit never puts the diff into the message box.
    EXPECT_EQ(dialog.getMessage(), "mine");
    EXPECT_EQ(dialog.errorLabel()->text(), "No collaboration server is configured.");
}

TEST_F(CommitDialogTest, GenerateCommitSendsTheSelectedDiffToTheCollaborationServer) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/generate_commit_message",
               HttpResponse{200, "application/json", R"({"commit_message":"Update a"})"});
    loadSettingsStores();
    credentialsDocument.getVar("AI")->get("ai_model")->setString("Brantel.dev");
    collaborationServerBaseUrl = Vantorel::Str(fake.baseUrl().toUtf8().constData());
    CommitDialog dialog("main", "repo");
    dialog.setTrackedFiles(files({"src/a.cpp", "new.txt"}));
    dialog.setDiff(diff);
    check(dialog, {"src/a.cpp"});
    dialog.generateButton()->click();
    EXPECT_EQ(dialog.getMessage(), "") << "the diff is not shown in the message box";
    ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog.getMessage() == "Update a"; }, 10000));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(fake.requests().first().body).object().value("diff").toString(),
              dialog.selectedDiffText());
}

} // namespace
