#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QTreeWidget>

#include "GitPanel.h"
#include "GitSolution.h"
#include "GitTree.h"
#include "TestPaths.h"
#include "TreeRows.h"
#include "TreeTestFixture.h"

namespace {

using namespace brantel::tree;

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

TEST(TreeIcons, EveryIconTheTreeAndItsPanelsAskForIsAPicture) {
    const char* const icons[] = {
        ":/SVG-symbols/Git_icon.svg", ":/SVG-symbols/Git_icon_commit.svg", ":/SVG-symbols/Git_icon_pull.svg",
        ":/SVG-symbols/Git_icon_push.svg", ":/SVG-symbols/Git_icon_up-to-date.svg", ":/SVG-symbols/Git_icon_merge.svg",
        ":/SVG-symbols/Git_icon_submodule.svg", ":/SVG-symbols/Git_icon_submodule_commit.svg",
        ":/SVG-symbols/Git_icon_submodule_pull.svg", ":/SVG-symbols/Git_icon_submodule_push.svg",
        ":/SVG-symbols/Git_icon_submodule_up-to-date.svg", ":/SVG-symbols/Git_icon_submodule_merge.svg",
        ":/SVG-symbols/Git_icon_bare.svg", ":/SVG-symbols/Gitlab_logo.svg", ":/SVG-symbols/git.svg",
        ":/SVG-symbols/Azure.svg", ":/SVG-symbols/BitBucket.svg", ":/SVG-symbols/folder.svg", ":/SVG-symbols/tag.svg",
        ":/SVG-symbols/file-tree.svg", ":/SVG-symbols/family-tree.svg", ":/SVG-flaticons/laptop-outline.svg",
        "://SVG-flaticons/laptop-outline.svg", ":/SVG-flaticons/menu-button.svg",
        ":/SVG-flaticons/searching-magnifying-glass.svg", ":/SVG-flaticons/synchronization-button-with-two-arrows.svg",
        ":/SVG-flaticons/filled-cloud.svg", ":/SVG-flaticons/history-clock-button.svg",
        ":/SVG-flaticons/keyboard-right-arrow-button.svg", ":/SVG-flaticons/download-button.svg",
        ":/SVG-flaticons/upload-button.svg", ":/SVG-flaticons/rounded-add-button.svg",
        ":/SVG-flaticons/settings-cogwheel-button.svg", ":/SVG-flaticons/list-button-with-3-elements.svg",
        ":/SVG-flaticons/round-account-button-with-user-inside.svg", ":/SVG-flaticons/drop-down-round-button.svg",
        ":/SVG-flaticons/tick-inside-circle.svg", ":/refresh.svg", ":/refresh-white.svg",
    };
    for (const char* icon : icons) {
        SCOPED_TRACE(icon);
        QSvgRenderer renderer{QString::fromLatin1(icon)};
        ASSERT_TRUE(renderer.isValid());
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        EXPECT_GT(opaquePixels(image), 8);
        EXPECT_GT(opaquePixels(tintedSvgPixmap(QString::fromLatin1(icon), QColor(55, 255, 55), QSize(16, 16)).toImage()), 8);
    }
}

class TreeScreenshotTest : public brantel::test::TreeTest {};

// Each row kind with its status icon, drawn under the suite's X server; the picture is kept
// as a test artifact.
TEST_F(TreeScreenshotTest, EveryRowKindShowsItsIcon) {
    GitTree tree;
    QTreeWidget* widget = tree.treeWidget();
    struct Row {
        const char* kind;
        const char* action;
        int depth;
    } rows[] = {
        {"Root", "", 0},           {"Dir", "", 1},     {"Repo", "Commit", 2},         {"Repo", "Ready to pull", 2},
        {"Repo", "Ready to push", 2}, {"Repo", "Already up-to-date", 2}, {"Repo", "Merge", 2}, {"Repo", "", 2},
        {"Submodule", "Commit", 3}, {"Submodule", "", 3}, {"Bare", "", 1},
    };
    QList<QTreeWidgetItem*> parents;
    QList<QTreeWidgetItem*> made;
    for (const Row& row : rows) {
        QTreeWidgetItem* item = row.depth == 0 ? new QTreeWidgetItem(widget) : new QTreeWidgetItem(parents[row.depth - 1]);
        parents = parents.mid(0, row.depth);
        parents.append(item);
        item->setText(ColumnType, QString::fromLatin1(row.kind));
        item->setText(ColumnRemoteUrl, QStringLiteral("https://gitlab.example/x.git"));
        tree.setActionCell(item, Vantorel::Str(row.action));
        tree.decorateRow(item);
        made.append(item);
    }
    auto* remote = new QTreeWidgetItem(widget);
    remote->setText(ColumnType, QStringLiteral("Remote"));
    tree.decorateRow(remote);
    made.append(remote);
    // The attention badge on a repository whose remote is unreachable.
    made[3]->setData(ColumnName, AttentionRole, true);
    tree.decorateRow(made[3]);
    QFile style(QStringLiteral(":/qdarkstyle/style.qss"));
    if (style.open(QIODevice::ReadOnly))
        tree.setStyleSheet(QString::fromUtf8(style.readAll()));
    widget->expandAll();
    tree.resize(900, 420);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QTest::qWait(50);

    const QImage shot = widget->viewport()->grab().toImage();
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/test-artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/tree-row-kinds.png")));

    const int iconSize = widget->iconSize().isValid() ? widget->iconSize().width() : 16;
    for (QTreeWidgetItem* item : made) {
        SCOPED_TRACE(item->text(ColumnType).toStdString() + " " + item->text(ColumnAction).toStdString());
        EXPECT_GT(opaquePixels(item->icon(ColumnName).pixmap(16, 16).toImage()), 8);
        // In the picture, the icon cell of column 0 (the names are empty, so only the icon
        // draws there) holds pixels that differ from the row's background.
        const QRect rowRect = widget->visualItemRect(item);
        const int left = widget->header()->sectionViewportPosition(ColumnName);
        const QRect cell(left, rowRect.top(), widget->header()->sectionSize(ColumnName), rowRect.height());
        int depth = 0;
        for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
            ++depth;
        // Past the branch indicators: the icon comes first in the item's own part of the cell.
        const int iconLeft = cell.left() + widget->indentation() * (depth + 1);
        const QRgb background = shot.pixel(cell.right() - 2, cell.center().y());
        int differing = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = iconLeft; x < std::min(cell.right(), iconLeft + iconSize + 6); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                        std::abs(qBlue(p) - qBlue(background)) > 60)
                    ++differing;
            }
        EXPECT_GT(differing, 10);
    }
}

} // namespace
