#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSplitter>
#include <QTest>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <git2.h>

#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "CorvaneForm.h"
#include "EnginePreview.h"
#include "FilePreview.h"
#include "FileTreeState.h"
#include "GLWidget.h"
#include "GUIButton.h"
#include "GUISceneView.h"
#include "GUIVideo.h"
#include "VideoFixtureProgram.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "TempHome.h"

namespace {

using brantel::explorer::FileTreeState;
using brantel::explorer::test::str;
using brantel::test::RepoBuilder;
using ::testing::HasSubstr;

const QByteArray pngBytes("\x89PNG\r\n\x1a\nnot really an image", 27);

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        repo.file("README.md", "# Title\n\nSome *body*.\n").file("src/code.txt", "one\n").commitAll("root");
        root = repo.head();
        repo.file("src/code.txt", "one\ntwo\n").file("pic.png", pngBytes).file("photo.jpeg", "jpeg bytes\n");
        repo.commitAll("second");
        second = repo.head();
        explorer.setLocalPath(str(repo.path()));
    }

    // Picks the item of a path as the user does, in the given preview mode ("Content"/"Diff").
    void pick(const QString& path, const QString& mode) {
        auto* previewMode = explorer.findChild<QComboBox*>("comboBoxPreviewMode");
        previewMode->setCurrentText(mode);
        QTreeWidgetItem* found = nullptr;
        for (QTreeWidgetItemIterator it(explorer.ui->treeWidget); *it; ++it) {
            QString itemPath = (*it)->text(0);
            for (QTreeWidgetItem* parent = (*it)->parent(); parent; parent = parent->parent())
                itemPath.prepend(parent->text(0) + '/');
            if (itemPath == path)
                found = *it;
        }
        ASSERT_NE(found, nullptr) << path.toStdString();
        explorer.ui->treeWidget->setCurrentItem(nullptr);
        explorer.ui->treeWidget->setCurrentItem(found);
    }
    QTextEdit* text() const { return explorer.previewTextEdit; }
    GLWidget* media() const { return explorer.previewGLWidget; }
    void showCommit(const QString& id, int mode) {
        explorer.ui->comboBoxFileViewMode->setCurrentIndex(mode);
        ASSERT_TRUE(explorer.displayChangedFilesForCommit(id.toLatin1().constData()));
    }

    brantel::test::TempHome home;
    RepoBuilder repo{home.folder("repo")};
    QString root, second;
    Corvane explorer{nullptr, false};
};

TEST_F(PreviewTest, MarkdownOfACommitIsRenderedInContentModeAndDiffedInDiffMode) {
    showCommit(second, FileTreeState::FileList);
    pick("README.md", "Content");
    ASSERT_NE(text(), nullptr);
    EXPECT_FALSE(text()->isHidden());
    EXPECT_TRUE(media()->isHidden());
    const QString rendered = text()->toPlainText();
    EXPECT_TRUE(rendered.startsWith("Title")) << rendered.toStdString();
    EXPECT_TRUE(rendered.contains("Some body.")) << rendered.toStdString();

    // The second commit left it alone.
    pick("README.md", "Diff");
    EXPECT_THAT(text()->toPlainText().toStdString(), HasSubstr("No diff available for README.md"));

    // A root commit's file is all added lines.
    git_repository* handle = nullptr;
    ASSERT_EQ(git_repository_open(&handle, repo.path().toUtf8().constData()), 0);
    QString patch;
    EXPECT_TRUE(brantel::explorer::diffFileForPreview(handle, root, "README.md", patch));
    git_repository_free(handle);
    EXPECT_THAT(patch.toStdString(), HasSubstr("+# Title\n"));
    EXPECT_THAT(patch.toStdString(), HasSubstr("+Some *body*.\n"));
}

// File Tree and File List show the commit's files as they were in it, also once the work
// tree has changed them or deleted them.
TEST_F(PreviewTest, ACommitsFileTreeShowsTheCommittedContent) {
    repo.file("src/code.txt", "changed since\n");
    ASSERT_TRUE(QFile::remove(repo.path() + "/README.md"));
    for (const int mode : {int(FileTreeState::FileTree), int(FileTreeState::FileList)}) {
        showCommit(second, mode);
        pick("src/code.txt", "Content");
        EXPECT_EQ(text()->toPlainText(), "one\ntwo\n") << mode;
        pick("README.md", "Content");
        EXPECT_TRUE(text()->toPlainText().startsWith("Title")) << text()->toPlainText().toStdString();
    }
}

TEST_F(PreviewTest, ACommitsFileInDiffModeShowsItsPatch) {
    showCommit(second, FileTreeState::DiffTree);
    pick("src/code.txt", "Diff");
    const std::string shown = text()->toPlainText().toStdString();
    EXPECT_THAT(shown, HasSubstr("+two"));
    EXPECT_THAT(shown, ::testing::Not(HasSubstr("pic.png")));
}

// Media is never shown as a diff. The explorer is not on screen, so its engine widget has no
// context yet: the file waits for the widget's first frame.
TEST_F(PreviewTest, MediaGoToTheEngineWidgetAndOtherMediaShowTheirBytes) {
    showCommit(second, FileTreeState::DiffList);
    pick("pic.png", "Diff");
    EXPECT_FALSE(media()->isHidden());
    EXPECT_TRUE(text()->isHidden());
    EXPECT_TRUE(brantel::explorer::EnginePreview::of(media())->hasPending());

    pick("photo.jpeg", "Content");
    EXPECT_FALSE(text()->isHidden());
    EXPECT_TRUE(media()->isHidden());
    EXPECT_EQ(text()->toPlainText(), "jpeg bytes\n");
}

TEST_F(PreviewTest, TheWorkingTreeInDiffModeShowsUnstagedChanges) {
    repo.file("src/code.txt", "one\ntwo\nthree\n");
    ASSERT_TRUE(brantel::test::indexRefreshed(explorer));
    pick("src/code.txt", "Diff");
    EXPECT_THAT(text()->toPlainText().toStdString(), HasSubstr("+three"));

    QString none;
    ASSERT_TRUE(brantel::explorer::diffFileForPreview(nullptr, "", "x", none) == false);
    git_repository* handle = nullptr;
    ASSERT_EQ(git_repository_open(&handle, repo.path().toUtf8().constData()), 0);
    ASSERT_TRUE(brantel::explorer::diffFileForPreview(handle, "00000000", "README.md", none));
    EXPECT_EQ(none, "No diff available for README.md");
    // A path is never a pattern: "*.md" names no file.
    ASSERT_TRUE(brantel::explorer::diffFileForPreview(handle, second, "*.md", none));
    EXPECT_EQ(none, "No diff available for *.md");
    git_repository_free(handle);

    explorer.ui->treeWidget->setCurrentItem(nullptr);
    EXPECT_TRUE(text()->toPlainText().isEmpty());
}

TEST_F(PreviewTest, DoubleClickOpensTheBlobWindowAndPreviewsMedia) {
    showCommit(second, FileTreeState::DiffList);
    QTreeWidgetItem* png = nullptr;
    for (int i = 0; i < explorer.ui->treeWidget->topLevelItemCount(); ++i)
        if (explorer.ui->treeWidget->topLevelItem(i)->text(0) == "pic.png")
            png = explorer.ui->treeWidget->topLevelItem(i);
    ASSERT_NE(png, nullptr);
    explorer.showBlob(png, 0);
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == "pic.png" && widget->isVisible())
            window = widget;
    ASSERT_NE(window, nullptr);
    EXPECT_THAT(qobject_cast<QTextEdit*>(window)->toPlainText().toStdString(), HasSubstr("not really an image"));
    ASSERT_NE(media(), nullptr);
    EXPECT_FALSE(media()->isHidden());
    window->close();
    EXPECT_EQ(explorer.repoDepth, 0);
}

// On screen, each previewable kind is drawn by the engine: the grab shows the image's colour,
// the lit model over the black background and the video's first frame, which then plays on.
TEST_F(PreviewTest, APngAnObjAndAVideoShowInTheEnginePreview) {
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    // A quad facing the default camera across the middle of its view.
    const char* quad = "v -8 -4 0\nv 8 -4 0\nv 8 8 0\nv -8 8 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n";
    const std::string clip = home.folder("clip").toStdString() + "/clip.mp4";
    std::string error;
    ASSERT_TRUE(brantel::tools::writeClipByProgram(clip, "mpeg4", error)) << error;
    QFile clipFile(QString::fromStdString(clip));
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    repo.file("red.png", png).file("quad.obj", quad).file("clip.mp4", clipFile.readAll()).commitAll("media");
    showCommit(repo.head(), FileTreeState::FileList);

    explorer.resize(1200, 800);
    explorer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    // The view that each pick leaves in the widget once it has a context.
    Vantorel::GUI* lastView = nullptr;
    const auto shown = [&](const QString& path) -> QImage {
        pick(path, "Content");
        if (!media())
            return {};
        explorer.ui->splitter->setSizes({200, 300, 700});
        auto* preview = brantel::explorer::EnginePreview::of(media());
        for (int i = 0; i < 100 && (preview->hasPending() || !preview->view() || preview->view() == lastView); ++i)
            QTest::qWait(20);
        lastView = preview->view();
        EXPECT_FALSE(media()->isHidden()) << path.toStdString();
        EXPECT_TRUE(text()->isHidden()) << path.toStdString();
        return media()->grabFramebuffer();
    };
    const auto middle = [](const QImage& shot) { return shot.pixelColor(shot.width() / 2, shot.height() / 2); };

    const QImage image = shown("red.png");
    ASSERT_FALSE(image.isNull());
    ASSERT_NE(dynamic_cast<Vantorel::GUIImage*>(lastView), nullptr);
    EXPECT_GT(middle(image).red(), 200);
    EXPECT_LT(middle(image).green(), 40);
    EXPECT_LT(middle(image).blue(), 40);

    const QImage model = shown("quad.obj");
    ASSERT_NE(dynamic_cast<Vantorel::GUISceneView*>(lastView), nullptr);
    EXPECT_GT(qGray(middle(model).rgb()), 30) << "the grey quad, not the black background";

    const QImage video = shown("clip.mp4");
    auto* player = dynamic_cast<Vantorel::GUIVideo*>(lastView);
    ASSERT_NE(player, nullptr);
    const QColor frame = middle(video);
    EXPECT_GE(brantel::tools::fixtureIndex(frame.red(), frame.green(), frame.blue()), 0)
        << frame.name().toStdString();
    EXPECT_TRUE(brantel::explorer::EnginePreview::of(media())->videoDriven());
    QTest::qWait(10 * player->framePeriodMs());
    const QColor later = middle(media()->grabFramebuffer());
    EXPECT_GT(brantel::tools::fixtureIndex(later.red(), later.green(), later.blue()),
              brantel::tools::fixtureIndex(frame.red(), frame.green(), frame.blue()))
        << "the driver steps the playing video";
    explorer.hide();
}

} // namespace
