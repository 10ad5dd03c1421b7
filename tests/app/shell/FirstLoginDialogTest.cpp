#include "FirstLoginDialog.h"
#include "AppTestSupport.h"
#include "AutoResizeTextEdit.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace brantel;

namespace {

class FirstLoginDialogTest : public ::testing::Test {
protected:
    void TearDown() override { credentialsDocument.clear(); }

    static void setIdentity(const char* name, const char* email) {
        Vantorel::DicVar* group = credentialsDocument.getVar("Credentials");
        group->get("name")->setString(name);
        group->get("email")->setString(email);
    }
    static QLabel* identity(const FirstLoginDialog& dialog) {
        return dialog.findChild<QLabel*>(QStringLiteral("labelIdentity"));
    }

    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

TEST_F(FirstLoginDialogTest, ShowsTheGuideAndTheIdentityOfItsConstruction) {
    setIdentity("Ann <Dev> & Co", "ann@example.com");
    test::InfoLogCapture log;
    FirstLoginDialog dialog;

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Brantel Quick Start Guide"));
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 400));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    ASSERT_NE(identity(dialog), nullptr);
    const QString text = identity(dialog)->text();
    EXPECT_TRUE(text.contains("<span style='color:lightblue;'>Ann &lt;Dev&gt; &amp; Co</span>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("<span style='color:lightblue;'>ann@example.com</span>"));
    // Later changes of the credentials do not reach the open guide.
    setIdentity("Bob", "bob@example.com");
    EXPECT_EQ(identity(dialog)->text(), text);

    const auto blocks = dialog.findChildren<AutoResizeTextEdit*>();
    ASSERT_EQ(blocks.size(), 9);
    EXPECT_TRUE(blocks[0]->toPlainText().contains("Welcome to Brantel!"));
    EXPECT_TRUE(blocks[0]->toPlainText().contains("Step 1: Configuring Your Credentials"));
    EXPECT_TRUE(blocks[8]->toPlainText().contains("This is a prerelease version"));
    EXPECT_EQ(blocks[0]->minimumHeight(), 450);
    EXPECT_EQ(blocks[7]->minimumHeight(), 920);
    EXPECT_TRUE(blocks[0]->isReadOnly());

    // The graph picture (840 x 296) is the one tutorial picture the resources hold: 700 wide
    // makes 246 high in whole pixels, and keeping the aspect ratio in that box gives 698 x 246.
    // Every other picture leaves an empty label and a log line.
    int pictures = 0;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            ++pictures;
            EXPECT_EQ(label->pixmap().size(), QSize(698, 246));
        }
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(log.count("Tutorial Image loaded successfully!\n"), 1);
    EXPECT_EQ(log.count("Tutorial Image not found!\n"), 6);

    dialog.onViewPublicKeyClicked();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Public Key"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Your Public Key:\nYourPublicKeyHere"));
}

TEST_F(FirstLoginDialogTest, EmptyCredentialsShowTwoEmptySpans) {
    FirstLoginDialog dialog;
    EXPECT_EQ(identity(dialog)->text().count("<span style='color:lightblue;'></span>"), 2);
}

TEST_F(FirstLoginDialogTest, ResizingReflowsTheTextAndCloseOnlyHides) {
    FirstLoginDialog dialog;
    dialog.resize(820, 720);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const auto blocks = dialog.findChildren<AutoResizeTextEdit*>();
    QList<int> wide;
    for (const AutoResizeTextEdit* block : blocks)
        wide << block->width();

    dialog.resize(500, 720);
    QCoreApplication::processEvents();
    for (int i = 0; i < blocks.size(); ++i) {
        EXPECT_LT(blocks[i]->width(), wide[i]) << i;
        EXPECT_LE(blocks[i]->document()->textWidth(), blocks[i]->viewport()->width()) << i;
    }

    auto* scroll = dialog.findChild<QScrollArea*>()->verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    const int position = scroll->value();
    QPushButton* close = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Close"))
            close = button;
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_EQ(scroll->value(), position);
}

} // namespace
