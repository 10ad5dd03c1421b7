#include "GlobalSettingsDialog.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QStackedWidget>

using namespace brantel;

namespace {

TEST(GlobalSettingsDialog, PageListChoosesItsStackPage) {
    test::OffscreenApp app;
    settings::GlobalSettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Global Settings");
    EXPECT_FALSE(dialog.isModal());
    QStringList names;
    for (int row = 0; row < dialog.pageList()->count(); ++row)
        names << dialog.pageList()->item(row)->text();
    EXPECT_EQ(names, QStringList({"Account", "Profile", "Teams", "Organisations", "AI", "Agentic AI",
                                  "Blockchain", "Skellan", "Git 3D Graph", "Productivity"}));
    ASSERT_EQ(dialog.pageStack()->count(), names.size());
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 0);
    dialog.pageList()->setCurrentRow(6);
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 6);
}

} // namespace
