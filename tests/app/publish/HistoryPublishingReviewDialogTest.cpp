#include "HistoryPublishingReviewDialog.h"
#include "OpenSslVersion.h"

#include "AppTestSupport.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace brantel;
using brantel::publish::HistoryPublishingReviewDialog;

namespace {

TEST(HistoryPublishingReviewDialog, CloseIsRefusedWhileAnOperationRuns) {
    test::OffscreenApp app;
    const struct {
        const char* name;
        bool preflight;
        bool rewrite;
        bool byEscape;
        bool closes;
        const char* status;
        const char* box;
    } rows[] = {
        {"idle, frame", false, false, false, true, "", nullptr},
        {"idle, escape", false, false, true, true, "", nullptr},
        {"preflight, frame", true, false, false, false, "Cancelling the security preflight before closing...",
         nullptr},
        {"preflight, escape", true, false, true, false, "Cancelling the security preflight before closing...",
         nullptr},
        {"preflight wins over rewrite", true, true, false, false,
         "Cancelling the security preflight before closing...", nullptr},
        {"rewrite, frame", false, true, false, false, "", "Rewrite in progress"},
        {"rewrite, escape", false, true, true, false, "", "Rewrite in progress"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScriptedPrompts prompts;
        HistoryPublishingReviewDialog dialog("/tmp/repo", nullptr);
        dialog.show();
        dialog.setOperationStateForTesting(row.preflight, row.rewrite);
        if (row.byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        EXPECT_EQ(dialog.isVisible(), !row.closes);
        EXPECT_EQ(dialog.statusText(), row.status);
        EXPECT_EQ(dialog.isPreflightCancelRequested(), row.preflight);
        ASSERT_EQ(prompts.shown.size(), row.box ? 1 : 0);
        if (row.box) {
            EXPECT_EQ(prompts.shown[0].title, row.box);
            EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Information);
        }
        // Once the operation has stopped the window closes normally.
        dialog.setOperationStateForTesting(false, false);
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(OpensslVersion, NamesTheReleaseBuild) {
    EXPECT_STREQ(publish::openssl_version().c_str(),
                 "OpenSSL version OpenSSL 3.6.1 27 Jan 2026, numeric version 0x30600010");
}

} // namespace
