/*
 * Tests the settings dialog from its window layout down to the bytes it leaves in credentials.json
 * and settings.json. The fixture gives each test a temporary home and loads the global documents
 * from it. A test that needs stored values either writes a file and loads the stores again, or
 * sets them in the global documents, and does so before it builds the dialog. It then drives the
 * widgets and mostly compares against a fresh read of the file, so a value that only reached
 * memory does not pass. One test starts this same program as a child and kills it while it types;
 * another loads and ejects the model shared by the whole process.
 */
#include "GlobalSettingsDialog.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "Git3DSettings.h"
#include "LlamaClient.h"
#include "LlamaModel.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SettingsWriter.h"
#include "SharedLlamaModel.h"
#include "TempHome.h"
#include "TestPaths.h"
#include "TinyGguf.h"

#include "LocaleScope.h"

#include <gtest/gtest.h>


#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <csignal>
#include <tuple>

using namespace brantel;
using brantel::settings::GlobalSettingsDialog;

namespace {

// A home of its own with the settings documents loaded from it; the info log captured.
class SettingsTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the temporary home is already in place
    // when the stores are loaded.
    SettingsTest() { loadSettingsStores(); }
    QString appFile(const QString& name) const {
        return home.appData(QCoreApplication::applicationName()) + "/" + name;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray fileBytes(const QString& name) const {
        QFile file(appFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString aiValue(const char* key) const {
        Vantorel::DicDocument document;
        document.load(Vantorel::Str(appFile("credentials.json").toUtf8().constData()));
        Vantorel::DicVar* ai = document.getVar("AI");
        return ai->has(key) ? QString::fromUtf8(Vantorel::orEmpty(ai->get(key)->getValue())) : QStringLiteral("<none>");
    }
    // A fatal assertion needs a void function and leaves only this helper, not the test that
    // called it. The bytes are flushed when the local file object is destroyed at the end.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(appFile(name)).absolutePath());
        QFile file(appFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The relative path may name subfolders, which are created under models/. The function returns
    // a value, so a failed write is reported with EXPECT, as ASSERT would not compile here.
    // Passing false leaves out the context-length key, for the case of a model that states no
    // limit.
    std::string writeModel(const QString& relative, bool withContextLength = true) {
        const QString path = appFile("models/" + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        tools::TinyGgufOptions options;
        options.withContextLengthKey = withContextLength;
        std::string error;
        EXPECT_TRUE(tools::writeTinyGguf(path.toStdString(), options, &error)) << error;
        return path.toStdString();
    }

    // Members are built from the top down and destroyed in reverse, so the home exists before the
    // application, the log capture and the prompts, and outlives them.
    test::TempHome home;
    test::OffscreenApp app;
    test::InfoLogCapture log;
    test::ScriptedPrompts prompts;
};

// Every page can be reached on the screen: the window fits its available area and a page
// taller than that scrolls inside it.
TEST_F(SettingsTest, TheWindowFitsTheScreenAndATallPageScrollsInsideIt) {
    GlobalSettingsDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    const QRect available = dialog.screen()->availableGeometry();
    auto* scroll = dialog.findChild<QScrollArea*>("pageScroll");
    ASSERT_NE(scroll, nullptr);
    int tallestRow = 0;
    int tallest = 0;
    // Events are processed after each selection, so the sizes are measured once the layout has
    // settled on the new page. The loop also remembers the row whose page needs the most height.
    for (int row = 0; row < dialog.pageList()->count(); ++row) {
        dialog.pageList()->setCurrentRow(row);
        QCoreApplication::processEvents();
        EXPECT_LE(dialog.height(), available.height()) << row;
        EXPECT_LE(dialog.width(), available.width()) << row;
        const int height = dialog.pageStack()->currentWidget()->minimumSizeHint().height();
        if (height > tallest)
            std::tie(tallestRow, tallest) = std::pair(row, height);
    }
    // Guards the scroll check below: if every page fitted into the viewport, that check would
    // prove nothing.
    ASSERT_GT(tallest, scroll->viewport()->height()) << "a page taller than the window";
    dialog.pageList()->setCurrentRow(tallestRow);
    QCoreApplication::processEvents();
    // A scroll bar's maximum is the content height less the viewport height, so the sum gives back
    // the content height. A page of 900 in a viewport of 600 has a maximum of 300, and 300 + 600
    // reaches 900.
    EXPECT_GE(scroll->verticalScrollBar()->maximum() + scroll->viewport()->height(), tallest)
        << "the whole page can be scrolled to";
    // A short page is not stretched to the tallest one's height.
    dialog.pageList()->setCurrentRow(2);
    QCoreApplication::processEvents();
    // A stacked widget normally asks for the size of its largest page. A maximum of 0 shows that
    // the scrolled height follows the current page instead.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(SettingsTest, PageListChoosesItsPageAndHighlightsTheSelection) {
    GlobalSettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Global Settings");
    EXPECT_FALSE(dialog.isModal());
    QStringList names;
    // The visible name sits in a label of the row's own widget; the list item itself carries no
    // text.
    for (int row = 0; row < dialog.pageList()->count(); ++row) {
        names << dialog.pageTextLabel(row)->text();
        EXPECT_TRUE(dialog.pageList()->item(row)->text().isEmpty());
    }
    EXPECT_EQ(names, QStringList({"Account", "Profile", "Teams", "Organisations", "AI", "Agentic AI", "Blockchain",
                                  "Skellan", "Git 3D Graph", "Productivity"}));
    // Row numbers serve as page indexes, so list and stack must have equal length and order. A new
    // page has to be added to both at the same position, and the fixed indexes in these tests move
    // with it.
    ASSERT_EQ(dialog.pageStack()->count(), names.size());
    EXPECT_NE(qobject_cast<Git3DSettings*>(dialog.pageStack()->widget(8)), nullptr);
    EXPECT_EQ(dialog.pageStack()->widget(8)->parent(), dialog.pageStack()) << "created with the dialog, then stacked";

    // Selection also shows as an indent: the selected row has a left margin of 30, the others 20.
    const auto leftMargin = [&](int row) { return dialog.pageRowWidget(row)->layout()->contentsMargins().left(); };
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 0);
    EXPECT_EQ(dialog.pageTextLabel(0)->styleSheet(), "color: #d0d3df;");
    EXPECT_EQ(dialog.pageIconLabel(0)->styleSheet(), "color: #4169E1;");
    EXPECT_EQ(leftMargin(0), 30);
    EXPECT_TRUE(dialog.pageList()->styleSheet().contains("border-left: 4px solid #4169E1"));
    for (int row = 1; row < 10; ++row) {
        EXPECT_EQ(dialog.pageTextLabel(row)->styleSheet(), "color: #68696d;") << row;
        EXPECT_EQ(leftMargin(row), 20) << row;
    }

    // The order matters: row 7 comes last and stays selected for the hover loop below, which skips
    // it.
    const struct {
        int row;
        const char* accent;
    } picks[] = {{9, "#4CAF50"}, {8, "#4169E1"}, {7, "#1E90FF"}};
    for (const auto& pick : picks) {
        dialog.pageList()->setCurrentRow(pick.row);
        EXPECT_EQ(dialog.pageStack()->currentIndex(), pick.row);
        EXPECT_EQ(dialog.pageIconLabel(pick.row)->styleSheet(), QString("color: %1;").arg(pick.accent));
        EXPECT_TRUE(dialog.pageList()->styleSheet().contains(QString("border-left: 4px solid %1").arg(pick.accent)));
        EXPECT_EQ(leftMargin(pick.row), 30);
        // Row 0 was selected at the start, so its grey text shows that the former selection is
        // reset and not just the new one coloured.
        EXPECT_EQ(dialog.pageTextLabel(0)->styleSheet(), "color: #68696d;");
    }

    // Hovering an unselected item and leaving the list returns every item to its normal colour.
    for (int row = 0; row < 10; ++row) {
        if (row == 7)
            continue;
        // No real mouse moves here, so the signal for entering an item is emitted by hand.
        emit dialog.pageList()->itemEntered(dialog.pageList()->item(row));
        EXPECT_EQ(dialog.pageTextLabel(row)->styleSheet(), "color: #a4a6b3;") << row;
        QEvent leave(QEvent::Leave);
        // In an item view the viewport is the widget that gets mouse events, so the leave event is
        // sent there and not to the list.
        QCoreApplication::sendEvent(dialog.pageList()->viewport(), &leave);
        EXPECT_EQ(dialog.pageTextLabel(row)->styleSheet(), "color: #68696d;") << row;
    }
    EXPECT_EQ(dialog.pageTextLabel(7)->styleSheet(), "color: #d0d3df;") << "the selected item is left alone";
}

TEST_F(SettingsTest, AnEmptyCredentialsFileGetsTheAiDefaults) {
    writeFile("credentials.json", "{}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    // The defaults may reach the file after the constructor has returned, so the provider is
    // polled for up to ten seconds. The checks below then read the other values without waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aiValue("ai_model") == "Local Llama"; }, 10000));
    EXPECT_EQ(dialog.aiProviderCombo()->currentText(), "Local Llama");
    QStringList values;
    for (const auto& row : dialog.modelParameterRows())
        values << row.field->text();
    EXPECT_EQ(values, QStringList({"2048", "0.7", "40", "0.9", "1.1"}));
    EXPECT_EQ(dialog.commitStyleCombo()->currentText(), "Extended - detailed (default)");
    EXPECT_FALSE(dialog.contextLimitBox()->isChecked());
    EXPECT_EQ(dialog.analysisTimeoutField()->text(), "180");
    EXPECT_EQ(dialog.commitTimeoutField()->text(), "120");
    EXPECT_EQ(aiValue("commit_message_style"), "extended");
    // Numbers are stored with a long run of decimals while the field shows the short form: "2048"
    // on screen, "2048.000000000000000" in the file.
    EXPECT_EQ(aiValue("context_size"), "2048.000000000000000");
    EXPECT_EQ(aiValue("temperature"), "0.700000000000000");
    EXPECT_EQ(aiValue("top-k"), "40.000000000000000");
    EXPECT_EQ(aiValue("top-p"), "0.900000000000000");
    EXPECT_EQ(aiValue("repetition_penalty"), "1.100000000000000");
    EXPECT_TRUE(fileBytes("settings.json").contains("\"backend\": \"CPU\"")) << fileBytes("settings.json").toStdString();
    EXPECT_EQ(dialog.localModelCombo()->currentText(), "No models found");
}

// Under a decimal-comma locale, as Qt sets it from a German environment, the parameters are
// still written with '.': read back elsewhere "0,7" would be 0.
TEST_F(SettingsTest, TheAiParametersAreWrittenInTheCFormUnderAGermanLocale) {
    const brantel::test::LocaleScope german("de_DE.UTF-8");
    // Stops the test when the locale is not installed; it would otherwise pass under a decimal
    // point without having tried the comma.
    ASSERT_TRUE(german.isSet()) << "de_DE.UTF-8 missing: run scripts/setup";
    writeFile("credentials.json", "{}\n");
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    // Waits for any value and not for the right one, so a wrongly written number reaches the
    // comparison below and is shown there instead of ending in a time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aiValue("temperature") != "<none>"; }, 10000));
    EXPECT_EQ(aiValue("temperature"), "0.700000000000000");
    EXPECT_EQ(aiValue("repetition_penalty"), "1.100000000000000");
}

TEST_F(SettingsTest, OnlyTheChosenProvidersRowsShow) {
    const QStringList kLocalRows{"Compute Backend", "Choose AI Model", "Download Models", "Update Models", "GUFF File",
                                 "Load Model", "Context Size", "Temperature", "Top-K", "Top-P", "Repetition Penalty"};
    // The lists are compared whole, so the order of the rows counts as well as their presence. A
    // provider without rows of its own has an empty list.
    const struct {
        const char* provider;
        QStringList rows;
    } cases[] = {
        {"Claude", {"Claude API Key", "Claude Model", "Claude support is in preview.", "Test API Key"}},
        {"OpenAI", {"OpenAI Account", "OpenAI API Key", "OpenAI Model", "Test API Key"}},
        {"Llama Server", {"Local LLM Address", "Model Name", "Test Connection"}},
        {"Brantel AI Server", {}},
        {"Local Llama", kLocalRows},
        {"Unknown Vendor", kLocalRows}, // matches no item: "Local Llama" stays and is stored
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.provider);
        // The provider is set in the global document only; the dialog built next reads it from
        // there and writes it to the file, where the last check of the loop finds it.
        credentialsDocument.getVar("AI")->get("ai_model")->setString(row.provider);
        GlobalSettingsDialog dialog;
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.visibleProviderRows(), row.rows);
        if (QString(row.provider) == "Local Llama") {
            // A picture of the local model's page, kept in the build folder.
            const QString artifacts = test::binaryDir() + QStringLiteral("/tests/artifacts");
            QDir().mkpath(artifacts);
            // Row 4 is the "AI" page; the dialog opens on row 0, so the picture would otherwise
            // show another page.
            dialog.pageList()->setCurrentRow(4);
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialog.grab().save(artifacts + QStringLiteral("/settings-ai-page.png")));
        }
        EXPECT_EQ(aiValue("ai_model"), QString(row.provider) == "Unknown Vendor" ? QString("Local Llama") : QString(row.provider));
    }
}

TEST_F(SettingsTest, TimeOutsAndCommitStyle) {
    Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
    // Stored in milliseconds and shown in seconds: 180500 is cut to 180, not rounded up. "abc" is
    // no number and gives the default of 120.
    ai->get("analysis_timeout_ms")->setString("180500");
    ai->get("commit_message_timeout_ms")->setString("abc");
    // The stored text is neither the label on screen nor the id. It is still recognised, and the
    // id "one_liner" is written in its place.
    ai->get("commit_message_style")->setString("Subject Only");
    GlobalSettingsDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.analysisTimeoutField()->text(), "180") << "whole seconds";
    EXPECT_EQ(dialog.commitTimeoutField()->text(), "120");
    EXPECT_EQ(dialog.commitStyleCombo()->currentText(), "One line - subject only");
    EXPECT_EQ(aiValue("commit_message_style"), "one_liner");
    // An absent key gives the fallback, which is passed in milliseconds and returned as seconds in
    // text form.
    EXPECT_EQ(settings::readAiTimeoutSeconds("missing_ms", 120000), "120");

    // The writer behind the field clamps what reaches it; the field's validator lets only
    // acceptable numbers finish an edit from the keyboard.
    const struct {
        // What is entered, what the field shows afterwards and what is stored in milliseconds. 45
        // is kept as 45000, 29 is raised to the lower limit of 30, 901 is lowered to 900, and
        // "abc" gives the default of 180.
        const char* text;
        const char* shows;
        const char* stored;
    } rows[] = {{"45", "45", "45000"}, {"29", "30", "30000"}, {"901", "900", "900000"}, {"abc", "180", "180000"}};
    QLineEdit* field = dialog.analysisTimeoutField();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // setText() passes by the validator and emits no editingFinished, so with the signal sent
        // by hand the writer gets 29 and "abc" unfiltered.
        field->setText(row.text);
        emit field->editingFinished();
        EXPECT_EQ(field->text(), row.shows);
        EXPECT_EQ(aiValue("analysis_timeout_ms"), row.stored);
    }
    field->clear();
    field->setFocus();
    // Now the keyboard way: Return emits editingFinished only when the validator accepts the text.
    // The loop left 180000 in the file; had 29 reached the writer, 30000 would be there now.
    QTest::keyClicks(field, "29");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(aiValue("analysis_timeout_ms"), "180000") << "29 never finishes an edit";
    field->clear();
    QTest::keyClicks(field, "60");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(aiValue("analysis_timeout_ms"), "60000");
}

TEST_F(SettingsTest, TypingSavesEachKeystrokeAndKeysStayProtected) {
    writeFile("credentials.json", "{\n\t\"AI\":{\n\t\t\"openai_key\":\"sk-old-clear-4711\"\n\t}\n}\n");
    // The fixture has already loaded the stores once, so the file written here counts only after a
    // second load.
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    dialog.show();
    EXPECT_FALSE(fileBytes("credentials.json").contains("sk-old-clear-4711")) << "an old clear key is protected at once";
    EXPECT_EQ(dialog.openAiKeyField()->text(), "sk-old-clear-4711");
    EXPECT_EQ(dialog.openAiKeyField()->echoMode(), QLineEdit::Password);

    const QString address = "http://127.0.0.1:8080/completion";
    dialog.localLlmAddressField()->setFocus();
    // Checked after every key, so the file must hold exactly what has been typed so far: "h", then
    // "ht", and so on. The assertion stops at the first keystroke that was not saved.
    for (int i = 0; i < address.size(); ++i) {
        QTest::keyClick(dialog.localLlmAddressField(), address.at(i).toLatin1());
        ASSERT_EQ(aiValue("local_llm_address"), address.left(i + 1)) << "saved at keystroke " << i;
    }
    for (QLineEdit* field : {dialog.claudeKeyField(), dialog.openAiKeyField()}) {
        field->clear();
        QTest::keyClicks(field, "sk-typed-secret-99");
        // Only the start of the typed key is searched for, so a file holding it cut short fails
        // too. The prefix shows that something was stored in protected form.
        const QByteArray bytes = fileBytes("credentials.json");
        EXPECT_FALSE(bytes.contains("sk-typed-secret")) << field->objectName().toStdString();
        EXPECT_TRUE(bytes.contains("protected:v1:"));
    }
    // The document in memory holds the key readable; protection applies to what is written to the
    // file.
    EXPECT_EQ(credentialsDocument.getVar("AI")->get("claude_key")->getValue(), Vantorel::Str("sk-typed-secret-99"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("sk-typed") || line.contains("sk-old")) << line.toStdString();
    const QByteArray before = fileBytes("credentials.json");
    dialog.close();
    EXPECT_EQ(fileBytes("credentials.json"), before) << "closing writes nothing";
}

TEST_F(SettingsTest, AFailedSaveShowsUntilASaveSucceeds) {
    GlobalSettingsDialog dialog;
    dialog.show();
    EXPECT_TRUE(dialog.statusLine()->isHidden());
    // A folder takes the place of the file, so the next save cannot succeed whatever rights the
    // test runs with. The status line then names the file and the system's reason.
    QFile::remove(appFile("settings.json"));
    ASSERT_TRUE(QDir().mkpath(appFile("settings.json")));
    dialog.computeBackendCombo()->setCurrentText("CUDA (NVIDIA) - Recommended");
    EXPECT_FALSE(dialog.statusLine()->isHidden());
    EXPECT_EQ(dialog.statusLine()->text(), "Could not save settings.json: Is a directory");
    ASSERT_TRUE(QDir(appFile("settings.json")).removeRecursively());
    // A different entry has to be chosen: setting the current one again emits no change, and no
    // save would be tried.
    dialog.computeBackendCombo()->setCurrentText("Vulkan (GPU)");
    EXPECT_TRUE(dialog.statusLine()->isHidden());
    EXPECT_TRUE(fileBytes("settings.json").contains("\"Vulkan (GPU)\""));
}

// Run by the next test in a process of its own: types into the address field until killed.
// It keeps the parent's home.
TEST(SettingsTypingChild, TypesUntilKilled) {
    // An ordinary run of all tests comes by here too. Without this check it would enter the
    // endless loop below.
    if (!qEnvironmentVariableIsSet("BRANTEL_SETTINGS_TYPING_CHILD"))
        GTEST_SKIP() << "run by KilledWhileTypingLeavesAFileThatParses";
    test::OffscreenApp app;
    loadSettingsStores();
    GlobalSettingsDialog dialog;
    dialog.show();
    dialog.localLlmAddressField()->setFocus();
    for (int i = 0;; ++i) {
        // Types a to z over and over, so the parent can work out what the field must hold after
        // any number of keys.
        QTest::keyClick(dialog.localLlmAddressField(), char('a' + i % 26));
        // Printed after the key has been handled, so "typed 150" tells the parent that 150
        // keystrokes are done. Output to a pipe is buffered and would arrive late without the
        // flush.
        std::printf("typed %d\n", i + 1);
        std::fflush(stdout);
    }
}

TEST_F(SettingsTest, KilledWhileTypingLeavesAFileThatParses) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable is added to a copy of this process's environment, so the child inherits
    // everything else unchanged.
    environment.insert("BRANTEL_SETTINGS_TYPING_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsTypingChild.TypesUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    // Each round waits at most 100 ms for output, so the limit of 60 seconds is still looked at
    // when the child is silent. The output is collected because a line can arrive in pieces.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
            return output.contains("typed 150\n");
        },
        60000));
    // Read before the kill, because processId() returns 0 once the process has ended; the number
    // is needed again for the file names below.
    const qint64 childPid = child.processId();
    ::kill(static_cast<pid_t>(childPid), SIGKILL);
    // Only after the child is gone can nothing write to the file any more while it is read.
    ASSERT_TRUE(child.waitForFinished(10000));
    output += child.readAllStandardOutput();
    QString typed;
    // Far longer than the child gets to type, so the stored value can be compared as a prefix
    // without knowing where the kill struck.
    for (int i = 0; i < 100000; ++i)
        typed += QChar('a' + i % 26);
    Vantorel::DicDocument document;
    // A successful load is the main point: the file parses although the writer was killed without
    // warning.
    ASSERT_TRUE(document.load(Vantorel::Str(appFile("credentials.json").toUtf8().constData())));
    const QString value = QString::fromUtf8(Vantorel::orEmpty(document.getVar("AI")->get("local_llm_address")->getValue()));
    EXPECT_GE(value.size(), 149) << "the value of the last or the one before";
    // The value must be one whole earlier state of the field, not a mix of two saves.
    EXPECT_TRUE(typed.startsWith(value));
    // Only the write the kill cut short may leave its temporary file; every finished save took its own.
    QStringList left = QDir(home.appData(QCoreApplication::applicationName())).entryList({"*.tmp*", ".*"}, QDir::Files);
    // The names carry the process id, so entries of the killed child are taken off the list;
    // whatever remains counts as left behind.
    left.removeIf([&](const QString& name) {
        return name.contains(QStringLiteral(".tmp%1.").arg(childPid));
    });
    EXPECT_LE(left.size(), 0) << left.join(' ').toStdString();
}

TEST_F(SettingsTest, LocalModelsAreListedByTheirFolders) {
    {
        // This dialog sees a home without models and is gone before the files are written. A
        // second dialog is then built to list them.
        GlobalSettingsDialog dialog;
        EXPECT_EQ(dialog.localModelCombo()->currentText(), "No models found");
    }
    const std::string flat = writeModel("flat.gguf");
    const std::string nested = writeModel("family/nested.gguf", false);
    GlobalSettingsDialog dialog;
    QStringList entries;
    for (int i = 0; i < dialog.localModelCombo()->count(); ++i)
        entries << dialog.localModelCombo()->itemText(i);
    // The order of the entries is not part of this check, so they are sorted before the
    // comparison.
    entries.sort();
    const QString appFolder = QFileInfo(home.appData(QCoreApplication::applicationName())).fileName();
    // The brackets name the folder above the one that holds the file: models/flat.gguf shows the
    // application's folder, models/family/nested.gguf shows "models".
    EXPECT_EQ(entries, QStringList({"flat.gguf (" + appFolder + ")", "nested.gguf (models)"}));
    // An item's data is the full path, so it is found without relying on its label or position.
    const int nestedIndex = dialog.localModelCombo()->findData(QString::fromStdString(nested));
    dialog.localModelCombo()->setCurrentIndex(nestedIndex);
    // Setting an index that is already current emits nothing. The signal is sent by hand so that
    // the handler runs whichever entry came first.
    emit dialog.localModelCombo()->currentIndexChanged(nestedIndex);
    // -1 stands for a model that states no limit; the other file has the key and gives 4096 below.
    EXPECT_EQ(dialog.contextLengthLimit(), -1) << "no context-length key";
    EXPECT_EQ(aiValue("guff_file"), QString::fromStdString(nested));
    const int flatIndex = dialog.localModelCombo()->findData(QString::fromStdString(flat));
    dialog.localModelCombo()->setCurrentIndex(flatIndex);
    EXPECT_EQ(dialog.contextLengthLimit(), 4096);
}

TEST_F(SettingsTest, LoadAndEjectTheSharedModel) {
    const std::string model = writeModel("load/tiny.gguf");
    Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
    // Set in the global documents before the dialog is built, so the load uses this file and a
    // context size of 512. The status text below shows that value beside the defaults for the
    // other parameters.
    ai->get("guff_file")->setString(model.c_str());
    ai->get("context_size")->setString("512");
    settingsDocument.getVar("local_llama")->get("backend")->setString("CPU");
    GlobalSettingsDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.loadModelButton()->isHidden());
    dialog.loadModelButton()->click();
    // The model must be there as soon as click() returns. Should it be missing, the status text
    // says why, and the test stops before the checks that need it.
    ASSERT_NE(sharedLlamaModel(), nullptr) << dialog.modelStatusLabel()->text().toStdString();
    EXPECT_EQ(dialog.modelStatusLabel()->text(),
              "Loaded Llama Model with Context Size 512, Temperature 0.7, Top K 40, and Repetition Penalty 1.1");
    EXPECT_EQ(dialog.modelStatusLabel()->styleSheet(), "color: green;");
    EXPECT_TRUE(dialog.loadModelButton()->isHidden());
    EXPECT_FALSE(dialog.ejectModelButton()->isHidden());
    {
        // A preflight holds the model: eject refuses and names it.
        const ai::ModelUse preflight("the security preflight");
        dialog.ejectModelButton()->click();
        EXPECT_NE(sharedLlamaModel(), nullptr);
        EXPECT_EQ(dialog.modelStatusLabel()->text(),
                  "The local model is in use (the security preflight); try again when it finishes.");
    }
    // The hold ended with the block above, so the same click now ejects the model and the two
    // buttons change places again.
    dialog.ejectModelButton()->click();
    EXPECT_EQ(sharedLlamaModel(), nullptr);
    EXPECT_EQ(dialog.modelStatusLabel()->text(), "Ejected Llama Model");
    EXPECT_FALSE(dialog.loadModelButton()->isHidden());
}

} // namespace
