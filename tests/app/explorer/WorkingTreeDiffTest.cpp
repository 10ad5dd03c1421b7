#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "DiffTextView.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::test::RepoBuilder;

std::map<QByteArray, std::pair<int, int>> numstat(const RepoBuilder& repo) {
    std::map<QByteArray, std::pair<int, int>> counts;
    for (const QString& line : repo.git({"diff", "--numstat"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        counts[fields.value(2).toUtf8()] = {fields.value(0).toInt(), fields.value(1).toInt()};
    }
    return counts;
}

QWidget* diffWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "tab_2" && widget->isVisible())
            return widget;
    return nullptr;
}

class WorkingTreeDiffTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString body;
        for (int i = 0; i < 80; ++i)
            body += QStringLiteral("line %1\n").arg(i);
        repo.file("modified.txt", body.toUtf8()).file("staged.txt", "s\n").commitAll("first");
        body.replace("line 3\n", "line three\nline 3b\n");
        repo.file("modified.txt", body.toUtf8())
            .file("staged.txt", "s\nt\n")
            .stage({"staged.txt"})
            .file("untracked.txt", "u\n");
        explorer.ui->lineEditPath->setText(repo.path());
    }
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "tab_2")
                delete widget;
    }

    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    Corvane explorer{nullptr, false};
};

TEST_F(WorkingTreeDiffTest, DiffWindowListsOnlyTheModifiedFileAndScrollsToIt) {
    explorer.diff();
    QWidget* window = diffWindow();
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<QTextEdit*>("textEdit_diff");
    auto* list = window->findChild<QDiffList*>("listWidget");
    ASSERT_TRUE(view && list);
    EXPECT_EQ(view->windowTitle(), "Git diff");
    ASSERT_EQ(list->count(), 1); // neither the staged-only nor the untracked file
    EXPECT_EQ(list->item(0)->text(), "modified.txt");
    EXPECT_EQ(explorer.repoDepth, 0);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(view->textCursor().block().text(), "diff --git a/modified.txt b/modified.txt");
    EXPECT_EQ(view->textCursor().block().blockNumber(), list->item(0)->data(Qt::UserRole).toInt());
}

TEST_F(WorkingTreeDiffTest, BackgroundDiffCountsMatchGitAndSignalOncePerRun) {
    QSignalSpy finished(&explorer, &Corvane::diffProcessingFinished);
    explorer.startDiffProcessing();
    explorer.startDiffProcessing(); // cancels and joins the first run
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished.count() == 2; }, 20000));
    EXPECT_EQ(explorer.fileTreeState.lineCounts, numstat(repo));
    EXPECT_EQ(explorer.fileTreeState.lineCounts.size(), 1u);
    // Both threads are joined: all they posted is delivered now.
    EXPECT_EQ(explorer.diffThread, nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(WorkingTreeDiffTest, SidePanelDiffUsesTheLightColours) {
    QTextEdit view;
    QListWidget list;
    explorer.commitDiff(&view, &list, nullptr, nullptr);
    ASSERT_EQ(list.count(), 1);
    const auto colourOf = [&view](const QString& start) {
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            if (block.text().startsWith(start))
                return block.begin().fragment().charFormat().foreground().color().name();
        return QString();
    };
    EXPECT_EQ(colourOf("---"), QColor("darkRed").name());
    EXPECT_EQ(colourOf("+++"), QColor("darkGreen").name());
    EXPECT_EQ(colourOf("+line three"), QColor("green").name());
    EXPECT_EQ(colourOf("-line 3"), QColor("red").name());
}

} // namespace
