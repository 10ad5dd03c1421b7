// The 3D graph settings page: defaults of a fresh file, stored values shown, every keystroke
// saved, a cancelled colour dialog, and the zoom a later graph build reads.
#include "Git3DSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RevisionGraph.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

namespace {

// Runs the settings page against a settings file in a temporary home and compares what the page
// shows, what lands on disk and what the graph code reads back. Page and graph code meet in the
// global settings document, so the fixture empties it before binding it to the new file and again
// afterwards, or values would leak between tests. Stored values must be set before the page is
// built.
class Git3DSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        file = home.folder("app") + "/settings.json";
        brantel::settingsDocument.clear();
        brantel::settingsDocument.saveAs(Vantorel::Str(file.toUtf8().constData()));
    }
    void TearDown() override { brantel::settingsDocument.clear(); }

    // Reads the file anew on each call, so a value counts as saved only once it is on disk. A file
    // that does not open fails the test and reads as an empty object.
    QJsonObject saved() const
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(in.readAll()).object();
    }

    brantel::test::TempHome home;
    QString file;
};

TEST_F(Git3DSettingsTest, AFreshFileShowsTheDefaultsAndOnlyChangesCreateKeys)
{
    Git3DSettings page;
    EXPECT_EQ(page.renderMethod()->currentText(), "Color");
    EXPECT_EQ(page.backgroundColor(), QColor(Qt::white));
    EXPECT_TRUE(page.sphere()->isChecked());
    EXPECT_EQ(page.scale()->text(), "0.8");
    EXPECT_EQ(page.timeline()->currentText(), "Bottom to Top");
    EXPECT_TRUE(saved().isEmpty());
    page.renderMethod()->setCurrentText("Gradient");
    page.sphere()->setChecked(false);
    const QJsonObject after = saved();
    EXPECT_EQ(after.value("path_render").toString(), "Gradient");
    // The check box is stored as a number; the default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(after.value("vr_sphere").toInt(-1), 0);
    EXPECT_FALSE(after.contains("scale"));
    // The key is spelled this way in the store; with another spelling this check would pass
    // without testing anything.
    EXPECT_FALSE(after.contains("timline"));
}

TEST_F(Git3DSettingsTest, StoredValuesAreShown)
{
    brantel::settingsDocument.setString("timline", "Top to Bottom");
    brantel::settingsDocument.setString("bg_color", "30 40 50");
    Git3DSettings page;
    EXPECT_EQ(page.timeline()->currentText(), "Top to Bottom");
    EXPECT_EQ(page.backgroundColor(), QColor(30, 40, 50));
    float rgba[4];
    brantel::graph::backgroundColor(rgba);
    EXPECT_FLOAT_EQ(rgba[0], 30 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[2], 50 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
}

TEST_F(Git3DSettingsTest, TypingAScaleSavesEveryKeystrokeAndAnEmptiedFieldZoomsTheDefault)
{
    Git3DSettings page;
    std::vector<double> values;
    // Slots run in connection order, so this one, connected after the page was built, sees what
    // the page's own slot has just saved.
    QObject::connect(page.scale(), &QLineEdit::textChanged, [&] { values.push_back(saved().value("scale").toDouble(-1)); });
    page.scale()->clear();
    EXPECT_EQ(saved().value("scale").toDouble(-1), 0.0);
    EXPECT_FLOAT_EQ(brantel::graph::settingsZoom(), 0.8f);
    QTest::keyClicks(page.scale(), "1.25");
    // Clearing gives 0.0, then "1", "1.", "1.2" and "1.25" follow; "1." still parses as 1, hence
    // the repeated value.
    EXPECT_EQ(values, (std::vector<double>{0.0, 1.0, 1.0, 1.2, 1.25}));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_NE(in.readAll().indexOf("1.250000"), -1);
    EXPECT_FLOAT_EQ(brantel::graph::settingsZoom(), 1.25f);
}

TEST_F(Git3DSettingsTest, ACancelledColourDialogChangesNothing)
{
    brantel::test::ScriptedPrompts prompts;
    // Queued before the click, so the dialog is answered without a user.
    prompts.answer(int(QDialog::Rejected));
    Git3DSettings page;
    const QString style = page.backgroundButton()->styleSheet();
    page.backgroundButton()->click();
    EXPECT_FALSE(saved().contains("bg_color"));
    EXPECT_EQ(page.backgroundButton()->styleSheet(), style);
    EXPECT_EQ(style, "QPushButton { background-color: rgb(255, 255, 255); }");
}

} // namespace
