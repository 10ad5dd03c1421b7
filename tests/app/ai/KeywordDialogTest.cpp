/*
 * Drives KeywordDialog through its own methods and widgets: one test adds and removes keywords and
 * compares the stored list, the shown list and the input line after each step, the other checks
 * the feature boxes and the skip option. An OffscreenApp is made before the dialog because Qt
 * widgets need an application object.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "KeywordDialog.h"

namespace brantel::test {
namespace {

using ai::KeywordDialog;

// Reads the list widget itself, in row order, so a view that drifts from keywords() is noticed.
QStringList shownKeywords(const KeywordDialog& dialog) {
    QStringList texts;
    for (int i = 0; i < dialog.keywordView()->count(); ++i)
        texts << dialog.keywordView()->item(i)->text();
    return texts;
}

TEST(KeywordDialog, AddsTrimmedKeywordsOnceAndRemovesTheSelectedOne) {
    OffscreenApp app;
    KeywordDialog dialog;
    EXPECT_TRUE(dialog.keywords().isEmpty());
    EXPECT_FALSE(dialog.skipExisting());

    // The rows share one dialog, so each result builds on the row before. "  token  " is trimmed,
    // stored and the input emptied; "Token" counts as new because the comparison is
    // case-sensitive; three spaces trim to nothing, so they add no keyword and stay in the input.
    const struct {
        const char* typed;
        QStringList after;
        const char* inputAfter;
    } steps[] = {
        {"  token  ", {"token"}, ""},
        {"token", {"token"}, "token"}, // a duplicate stays in the input
        {"Token", {"token", "Token"}, ""},
        {"   ", {"token", "Token"}, "   "},
    };
    for (const auto& step : steps) {
        dialog.keywordInput()->setText(QString::fromLatin1(step.typed));
        dialog.addKeyword();
        EXPECT_EQ(dialog.keywords(), step.after) << step.typed;
        EXPECT_EQ(shownKeywords(dialog), step.after) << step.typed;
        EXPECT_EQ(dialog.keywordInput()->text(), QString::fromLatin1(step.inputAfter)) << step.typed;
    }

    // With no current item a removal must leave both keywords in place.
    dialog.keywordView()->setCurrentItem(nullptr);
    dialog.removeKeyword();
    EXPECT_EQ(dialog.keywords(), (QStringList{"token", "Token"}));
    // Row 0 is "token", so the later "Token" is the one that stays.
    dialog.keywordView()->setCurrentRow(0);
    dialog.removeKeyword();
    EXPECT_EQ(dialog.keywords(), QStringList{"Token"});
    EXPECT_EQ(shownKeywords(dialog), QStringList{"Token"});
}

TEST(KeywordDialog, TheSevenFeaturesAreTickedAndFixed) {
    OffscreenApp app;
    KeywordDialog dialog;
    ASSERT_EQ(dialog.featureBoxes().size(), 7);
    // The boxes are ticked but disabled: they tell the user what is analysed and cannot be changed
    // by a click.
    for (QCheckBox* box : dialog.featureBoxes()) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->text().startsWith("- "));
    }
    EXPECT_TRUE(dialog.featureBoxes().front()->text().startsWith("- Hardcoded credentials"));
    EXPECT_TRUE(dialog.featureBoxes().back()->text().startsWith("- Compliance risks"));
    // skipExisting() follows this box, which is unticked in a new dialog, as the first test shows.
    dialog.skipBox()->setChecked(true);
    EXPECT_TRUE(dialog.skipExisting());
    EXPECT_EQ(dialog.skipBox()->text(), QStringLiteral("Skip existing analyzed commits or update"));
}

} // namespace
} // namespace brantel::test
