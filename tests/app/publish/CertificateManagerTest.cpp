#include "CertificateManager.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

using namespace brantel;

namespace {

TEST(CertificateManager, RowsKeepTheirTextsAndCarryThreeActions) {
    test::OffscreenApp app;
    publish::CertificateManager manager;
    EXPECT_EQ(manager.windowTitle(), "Proof of Existence Certificate Manager");
    manager.addCertificateRow("e1f0b5a", "Initial commit", "Pending", "2024-09-23");
    manager.addCertificateRow("b2d9a6c", "Bug fix for issue #32", "Verified", "2024-09-22");
    QTableWidget* table = manager.certificateTable();
    ASSERT_EQ(table->rowCount(), 2);
    const QStringList second = {"b2d9a6c", "Bug fix for issue #32", "Verified", "2024-09-22"};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table->item(1, column)->text(), second[column]);
    QStringList actions;
    for (const QPushButton* button : table->cellWidget(1, 4)->findChildren<QPushButton*>())
        actions << button->objectName();
    EXPECT_EQ(actions, QStringList({"viewButton", "downloadButton", "deleteButton"}));
}

} // namespace
