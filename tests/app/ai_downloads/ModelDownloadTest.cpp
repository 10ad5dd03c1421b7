/*
 * Drives the download window, and the downloader and file completion beneath it, against a fake
 * model hub on this machine. The fixture writes a tiny GGUF model, has the hub serve its bytes and
 * points the hub setting there, so catalogue links to other hosts end at the fake. A test picks a
 * catalogue row, agrees to the licence and presses buttons; bytes gather in a ".part" file, which
 * takes the model's name once the checks pass. Results are read from the labels, the two files and
 * the hub's record of ranges and statuses. Because transfers advance in the event loop, the tests
 * wait on a condition or signal before they look.
 */
#include "DownloadManager.h"
#include "DownloadWindow.h"
#include "LlamaModel.h"
#include "LocalModelFixture.h"
#include "ModelHubFake.h"
#include "NetworkUtils.h"
#include "SettingsStores.h"
#include "TinyGguf.h"

#include "DicVar.h"
#include "FileOverrides.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace brantel;
using namespace brantel::ai;

namespace {

// The hub serves the model under this path, and the hand-written catalogues append it to a foreign
// host; its last segment is the file name that localFile() expects.
const QByteArray coder3bPath = "/Qwen/Qwen2.5-Coder-3B-Instruct-GGUF/resolve/main/qwen2.5-coder-3b-instruct-q4_k_m.gguf";

// Finds a button by its exact present text, hidden ones included. The pause button changes its
// text, so it answers to "Pause" or "Resume" depending on the state; null means that no button
// bears the text now.
QPushButton* button(QWidget& window, const QString& text) {
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Looks a label up by object name. A missing label reads as empty text, so a comparison with
// expected words fails instead of crashing.
QString labelText(QWidget& window, const char* name) {
    auto* label = window.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// Keeps the hub, the served bytes as the reference for comparisons, and the path of a catalogue
// that tests may rewrite before they open a window.
class ModelDownloadTest : public test::LocalModelTest {
protected:
    void SetUp() override {
        // Listening comes first because the base URL stored in the next step has to name the
        // running server.
        ASSERT_TRUE(hub.listen());
        settingsDocument.getVar("model_hub_url")->setString(hub.baseUrl().toUtf8().constData());
        std::string error;
        const std::string path = models.filePath(QStringLiteral("served.gguf")).toStdString();
        ASSERT_TRUE(tools::writeTinyGguf(path, tools::TinyGgufOptions{}, &error)) << error;
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        served = file.readAll();
        hub.serve(coder3bPath, served);
        // The built-in catalogue, its 3B entry giving the size of the file served here: a
        // download is installed only at the catalogue's size.
        QFile builtIn(QStringLiteral(":/resources/models.json"));
        ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
        QJsonArray entries = QJsonDocument::fromJson(builtIn.readAll()).array();
        // Index 6 is the 3B entry, the last of seven. Tests that select row 6 rely on this
        // position, so a reordered built-in catalogue has to be followed here and there.
        QJsonObject coder3b = entries.at(6).toObject();
        coder3b.insert(QStringLiteral("byte_length"), served.size());
        entries.replace(6, coder3b);
        writeCatalogue(entries);
    }

    // Replaces the whole catalogue file. The content is complete on disk once the local QFile is
    // destroyed, so a window is created after this call, not before.
    void writeCatalogue(const QJsonArray& entries) {
        QFile out(catalogue);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(entries).toJson());
    }

    // Selects a catalogue row as a click would, and agrees to the licence.
    void select(DownloadWindow& window, int row) {
        auto* list = window.findChild<QListView*>();
        const QModelIndex index = list->model()->index(row, 0);
        list->setCurrentIndex(index);
        // Setting the current index emits no click signal, so the slot is called directly.
        window.onModelSelected(index);
        if (auto* box = window.findChild<QCheckBox*>(); box->isEnabled())
            box->setChecked(true);
    }

    // The installed name is the last segment of the download link, and the partial file is that
    // name plus ".part" in the same folder, which lets completion be a plain rename.
    QString localFile() const { return DownloadWindow::modelsFolder() + QStringLiteral("/qwen2.5-coder-3b-instruct-q4_k_m.gguf"); }
    QString partFile() const { return localFile() + QStringLiteral(".part"); }
    // The model's file exists and holds exactly the served bytes.
    bool installedAsServed() const {
        QFile file(localFile());
        return file.open(QIODevice::ReadOnly) && file.readAll() == served;
    }

    test::ModelHubFake hub;
    QByteArray served;
    // The base class is constructed first, so its models folder is ready for this initializer. It
    // yields a path only; SetUp() writes the file.
    const QString catalogue = models.filePath(QStringLiteral("catalogue.json"));
};

} // namespace

// Checks the pure rules without a hub. The window is given a catalogue that does not exist, since
// only its size formatting is used.
TEST(ModelDownloadRules, SizesAddressesAndFileNames) {
    test::OffscreenApp app;
    DownloadWindow window(nullptr, QStringLiteral(":/missing.json"));
    // The unit is chosen from the byte count before rounding: 1048575 bytes is still below 1 MB,
    // so it is shown as 1024.00 KB, and one byte more gives 1.00 MB. The last size needs 64 bits:
    // 18640230592 / 1073741824 is about 17.36.
    const std::pair<qint64, const char*> sizes[] = {{0, "0.00 KB"},       {1048575, "1024.00 KB"},
                                                    {1048576, "1.00 MB"}, {1073741823, "1024.00 MB"},
                                                    {1073741824, "1.00 GB"}, {18640230592, "17.36 GB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(window.humanReadableSize(bytes), QString::fromLatin1(text)) << bytes;

    // The check returns a reason for refusal, so an empty string means allowed. Plain http passes
    // for loopback hosts, with or without a port, and fails for others.
    const std::pair<const char*, bool> urls[] = {{"https://hub.example/a.gguf", true},
                                                 {"http://127.0.0.1:8080/a.gguf", true},
                                                 {"http://localhost/a.gguf", true},
                                                 {"http://[::1]:9/a.gguf", true},
                                                 {"http://hub.example/a.gguf", false},
                                                 {"ftp://hub.example/a.gguf", false},
                                                 {"file:///etc/passwd", false}};
    for (const auto& [url, allowed] : urls)
        EXPECT_EQ(checkModelUrl(QUrl(QString::fromLatin1(url))).isEmpty(), allowed) << url;

    // Both kinds of slash are refused on every platform, and so is "..gguf", which holds no slash
    // but begins with two dots.
    const std::pair<const char*, bool> names[] = {{"model.gguf", true},   {"a/b.gguf", false}, {"a\\b.gguf", false},
                                                  {"..", false},          {"..gguf", false},   {"", false}};
    for (const auto& [name, allowed] : names)
        EXPECT_EQ(checkModelFileName(QString::fromLatin1(name)).isEmpty(), allowed) << name;
}

// Uses the catalogue built into the program, not the one written by SetUp(), so a change to that
// resource shows up here.
TEST_F(ModelDownloadTest, TheCatalogueAndTheLicenceGate) {
    DownloadWindow window;
    auto* list = window.findChild<QListView*>();
    ASSERT_EQ(list->model()->rowCount(), 7);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Qwen2.5 Coder 32B Instruct AWQ"));
    // The size travels in a data role of its own as a number, apart from the displayed name; it
    // exceeds 32 bits.
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::UserRole + 3).toLongLong(), 18640230592);
    auto* download = button(window, QStringLiteral("Download"));
    auto* box = window.findChild<QCheckBox*>();
    // With nothing selected there is no licence to agree to, so the box starts disabled.
    EXPECT_FALSE(box->isEnabled());

    const QModelIndex index = list->model()->index(6, 0);
    // The steps of select() are spelled out because that helper would also tick the box, and the
    // state before agreement is what is checked next.
    list->setCurrentIndex(index);
    window.onModelSelected(index);
    EXPECT_EQ(labelText(window, "nameLabel"), QStringLiteral("Model Name: Qwen2.5 Coder 3B"));
    EXPECT_EQ(labelText(window, "parametersLabel"), QStringLiteral("Parameters: 3B"));
    EXPECT_EQ(labelText(window, "statusLabel"), QStringLiteral("Status: Not Installed ❌"));
    // The licence link is moved to the configured hub as well, not just the download link.
    EXPECT_TRUE(labelText(window, "licenseLabel").startsWith(QStringLiteral("<a href='") + hub.baseUrl()));
    EXPECT_FALSE(download->isEnabled());
    EXPECT_EQ(download->toolTip(),
              QStringLiteral("Please agree to the license terms by checking the box above to enable the download."));
    box->setChecked(true);
    EXPECT_TRUE(download->isEnabled());
    EXPECT_TRUE(download->toolTip().isEmpty());
}

// Follows one model through its whole life: partial, paused, resumed, installed, loaded by the
// real loader and uninstalled.
TEST_F(ModelDownloadTest, DownloadPauseResumeInstallAndLoad) {
    // Small pieces keep the transfer going long enough to be interrupted; the later check that
    // less than the whole file was kept depends on it.
    hub.setChunk(8192);
    DownloadWindow window(nullptr, catalogue);
    select(window, 6);
    QSignalSpy finished(&window, &DownloadWindow::downloadFinished);
    button(window, QStringLiteral("Download"))->click();
    // Waits on the size on disk, not on a label, because the file's size is what a resume starts
    // from.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partFile()).size() > 50000; }, 20000));
    auto* pause = button(window, QStringLiteral("Pause"));
    ASSERT_NE(pause, nullptr);
    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("Resume"));
    // Taken after the pause, as bytes may have arrived between the wait and the click. The resumed
    // request must start at exactly this offset.
    const qint64 kept = QFileInfo(partFile()).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, served.size());
    // The paused transfer's downloader goes, and its request with it: nothing can arrive after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<brantel::collab::NetworkUtils*>().isEmpty());
    // Deferred deletions went first; this delivers whatever else is queued, so a late write would
    // show in the size check that follows.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(QFileInfo(partFile()).size(), kept) << "nothing arrives while paused";
    EXPECT_FALSE(labelText(window, "statusLabel").contains(QStringLiteral("failed"))) << "a pause is no failure";
    EXPECT_FALSE(QFile::exists(localFile())) << "the model's name only for a whole file";

    // Selecting it again shows the partial state.
    select(window, 6);
    EXPECT_EQ(pause->text(), QStringLiteral("Resume"));
    EXPECT_TRUE(button(window, QStringLiteral("Download"))->isHidden());

    // The same button now resumes. The reply needs the event loop, so the finished signal cannot
    // be missed before the wait begins.
    pause->click();
    ASSERT_TRUE(finished.wait(20000));
    // The range starts at the first missing byte: with 57344 bytes kept, offsets 0 to 57343 are
    // present and the request says "bytes=57344-". Status 206 confirms that the server sent just
    // the rest.
    EXPECT_EQ(hub.ranges.last(), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_EQ(hub.statuses.last(), 206);
    EXPECT_EQ(labelText(window, "statusLabel"), QStringLiteral("Status: Installed ✅"));
    EXPECT_FALSE(QFile::exists(partFile()));
    EXPECT_TRUE(installedAsServed());

    select(window, 6);
    EXPECT_EQ(labelText(window, "remainingLabel"),
              QStringLiteral("Download Complete: ") + window.humanReadableSize(served.size()));
    EXPECT_FALSE(button(window, QStringLiteral("Uninstall"))->isHidden());
    EXPECT_TRUE(button(window, QStringLiteral("Download"))->isHidden());
    EXPECT_EQ(window.findChild<QProgressBar*>()->value(), 100);

    // The settings have to be in place before the load, which takes the file, the context size and
    // the backend from them.
    setBackend("CPU");
    credentialsDocument.getVar("AI")->get("guff_file")->setString(localFile().toUtf8().constData());
    credentialsDocument.getVar("AI")->get("context_size")->setString("512");
    LlamaModel model;
    EXPECT_TRUE(model.loadModelFromSettings(QStringLiteral("CPU")));

    QSignalSpy uninstalled(&window, &DownloadWindow::uninstallFinished);
    button(window, QStringLiteral("Uninstall"))->click();
    // No wait here: the file is removed and the signal sent within the click itself, with the
    // removed path as argument.
    ASSERT_EQ(uninstalled.size(), 1);
    EXPECT_EQ(uninstalled.first().first().toString(), localFile());
    EXPECT_FALSE(QFile::exists(localFile()));
    EXPECT_EQ(labelText(window, "statusLabel"), QStringLiteral("Status: Not Installed ❌"));
}

// Two disturbances in one resume: the server answers with the whole file instead of the rest, and
// the connection then breaks. A second resume has to mend both.
TEST_F(ModelDownloadTest, ARestartOnA200AndACutOffStillEndWithTheServedFile) {
    hub.setChunk(8192);
    DownloadWindow window(nullptr, catalogue);
    select(window, 6);
    QSignalSpy finished(&window, &DownloadWindow::downloadFinished);
    button(window, QStringLiteral("Download"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partFile()).size() > 30000; }, 20000));
    auto* pause = button(window, QStringLiteral("Pause"));
    pause->click();

    // The server ignores the range: the file starts over instead of doubling its first part.
    hub.setIgnoreRange(true);
    // Set while paused, so that the cut falls on the resumed response and not on the first one.
    hub.cutOffNextAfter(100000);
    pause->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(window, "statusLabel").startsWith(QStringLiteral("Status: Download failed: ")); }, 20000));
    EXPECT_EQ(hub.statuses.last(), 200);
    EXPECT_TRUE(QFile::exists(partFile())) << "a cut-off keeps what arrived";
    // Shows that the kept part was discarded: more than 30000 old bytes followed by the 100000
    // sent before the cut would come to over 130000.
    EXPECT_LE(QFileInfo(partFile()).size(), 100000);
    EXPECT_FALSE(QFile::exists(localFile()));

    // With ranges honoured again, what is left from the cut-off answer is a valid beginning, and
    // the rest can be appended to it.
    hub.setIgnoreRange(false);
    select(window, 6);
    button(window, QStringLiteral("Resume"))->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(hub.statuses.last(), 206);
    EXPECT_TRUE(installedAsServed());
}

// Unlike a pause, cancelling throws the received bytes away, and the window returns to offering a
// fresh download.
TEST_F(ModelDownloadTest, CancelDeletesThePartialFile) {
    hub.setChunk(4096);
    DownloadWindow window(nullptr, catalogue);
    select(window, 6);
    button(window, QStringLiteral("Download"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partFile()).size() > 10000; }, 20000));
    button(window, QStringLiteral("Cancel"))->click();
    // Checked without a wait, so the deletion has to happen within the click.
    EXPECT_FALSE(QFile::exists(partFile()));
    EXPECT_FALSE(QFile::exists(localFile()));
    EXPECT_EQ(labelText(window, "remainingLabel"), QStringLiteral("Remaining: 0"));
    EXPECT_FALSE(button(window, QStringLiteral("Download"))->isHidden());
}

TEST_F(ModelDownloadTest, ACatalogueChecksumAndRefusedAddresses) {
    QJsonArray entries;
    auto entry = [](const QString& name, const QString& link, const QString& sha) {
        // A byte_length of 0 sets no size to hold the download to: the "good sum" entry is
        // installed although the file is larger. That leaves the checksum to decide.
        return QJsonObject{{"name", name},       {"byte_length", 0},       {"download_link", link},
                           {"license", "MIT"},   {"license_url", "https://hub.example/l"},
                           {"huggingface_url", ""}, {"sha256", sha}};
    };
    const QString good = QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Sha256).toHex());
    entries.append(entry(QStringLiteral("bad sum"), QStringLiteral("https://hub.example") + coder3bPath, QString(64, QLatin1Char('0'))));
    entries.append(entry(QStringLiteral("good sum"), QStringLiteral("https://hub.example") + coder3bPath, good));
    // The last path segment contains encoded slashes. Decoded, it would be "../../evil.gguf" and
    // lead out of the models folder.
    entries.append(entry(QStringLiteral("escape"), QStringLiteral("https://hub.example/x/..%2F..%2Fevil.gguf"), QString()));
    writeCatalogue(entries);

    DownloadWindow window(nullptr, catalogue);
    select(window, 0);
    // This entry has an empty page address, so the button that would open it is hidden.
    EXPECT_TRUE(button(window, QStringLiteral("View on Hugging Face"))->isHidden());
    button(window, QStringLiteral("Download"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(window, "statusLabel").contains(QStringLiteral("checksum")); }, 20000));
    EXPECT_TRUE(labelText(window, "statusLabel").startsWith(QStringLiteral("Status: Download failed: ")));
    // A wrong checksum deletes the partial file, whereas a wrong size or a bad header keeps it.
    EXPECT_FALSE(QFile::exists(partFile()));
    EXPECT_FALSE(QFile::exists(localFile()));

    // Created after the failed row, so that the wait below is answered by the second row's
    // download.
    QSignalSpy finished(&window, &DownloadWindow::downloadFinished);
    select(window, 1);
    button(window, QStringLiteral("Download"))->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(QFile::exists(localFile()));

    select(window, 2);
    button(window, QStringLiteral("Download"))->click();
    // The name is checked before any request, so the refusal is readable straight after the click.
    EXPECT_TRUE(labelText(window, "statusLabel").startsWith(QStringLiteral("Status: Download failed: the file name")));
    // The hub notes a range entry for each request it gets; the two are the downloads of rows 0
    // and 1.
    EXPECT_EQ(hub.ranges.size(), 2) << "nothing was requested";

    // The entry's own link is https, but the address rule applies to the address after the hub has
    // been substituted, and this one is plain http to a host that is not loopback.
    settingsDocument.getVar("model_hub_url")->setString("http://hub.example");
    select(window, 1);
    // The file from the earlier install is removed and the row selected again, since the window
    // looks at the disk on selection and offers "Download" only for a model that is absent.
    EXPECT_TRUE(QFile::remove(localFile()));
    select(window, 1);
    button(window, QStringLiteral("Download"))->click();
    EXPECT_EQ(labelText(window, "statusLabel"), QStringLiteral("Status: Download failed: only https addresses are allowed"));
}

// Uses the downloader without a window. It writes into a file that the caller has opened and owns.
TEST_F(ModelDownloadTest, TheDownloaderReportsNetworkErrorsInWords) {
    collab::NetworkUtils downloader;
    QFile file(models.filePath(QStringLiteral("missing.part")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    QSignalSpy error(&downloader, &collab::NetworkUtils::downloadError);
    downloader.downloadFile(QUrl(hub.baseUrl() + QStringLiteral("/no/such/file")), &file);
    ASSERT_TRUE(error.wait(10000));
    EXPECT_EQ(error.first().first().toString(),
              QStringLiteral("The specified content was not found at the server (e.g., file or directory)."));
}

// An error page is never file data: the partial file keeps exactly the bytes it had, and the
// transfer is a failure. (Ranges that start elsewhere or past the end are the downloader's own
// tests.)
TEST_F(ModelDownloadTest, AnErrorPageNeverEntersThePartialFile) {
    // Kept bytes and the status of the answer: a failed resume, a failed fresh start, and a resume
    // of something that is gone.
    const std::pair<qint64, int> cases[] = {{40000, 503}, {0, 500}, {40000, 404}};
    for (const auto& [kept, status] : cases) {
        SCOPED_TRACE(status);
        const QString path = models.filePath(QStringLiteral("resumed.part"));
        // The cases share one path and the file is opened for appending, so a leftover from the
        // previous case would lengthen the next.
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(served.left(kept));
        // Moves the bytes out of QFile's buffer, so the file has its true size on disk when the
        // transfer starts.
        file.flush();
        // Applies to the next answer alone, so it is armed anew in every round.
        hub.failNextWith(status);
        collab::NetworkUtils downloader;
        QSignalSpy finished(&downloader, &collab::NetworkUtils::downloadFinished);
        QSignalSpy error(&downloader, &collab::NetworkUtils::downloadError);
        downloader.downloadFile(QUrl(hub.baseUrl() + QString::fromLatin1(coder3bPath)), &file);
        ASSERT_TRUE(error.wait(10000));
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_EQ(hub.statuses.last(), status);
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        // For a kept size of 40000 the file must still be the first 40000 served bytes; for 0 it
        // must be empty.
        EXPECT_EQ(back.readAll(), served.left(kept));
    }
}

// A failed resume in the window: nothing is installed, and the next resume goes on from the
// partial file's true size to the served file.
TEST_F(ModelDownloadTest, AFailedResumeIsNoInstallAndTheNextOneEndsWithTheServedFile) {
    hub.setChunk(8192);
    DownloadWindow window(nullptr, catalogue);
    select(window, 6);
    QSignalSpy finished(&window, &DownloadWindow::downloadFinished);
    button(window, QStringLiteral("Download"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partFile()).size() > 30000; }, 20000));
    auto* pause = button(window, QStringLiteral("Pause"));
    pause->click();
    const qint64 kept = QFileInfo(partFile()).size();

    // Armed after the pause, so the first, successful request is not the one that fails.
    hub.failNextWith(503);
    pause->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(window, "statusLabel").startsWith(QStringLiteral("Status: Download failed: ")); }, 20000));
    EXPECT_EQ(hub.statuses.last(), 503);
    EXPECT_EQ(QFileInfo(partFile()).size(), kept) << "the error page entered the file";
    EXPECT_FALSE(QFile::exists(localFile()));
    // The spy has been watching since before the first click, so neither the pause nor the failed
    // resume counted as a finish.
    EXPECT_TRUE(finished.isEmpty());

    select(window, 6);
    button(window, QStringLiteral("Resume"))->click();
    ASSERT_TRUE(finished.wait(20000));
    // The same offset as before the failure: the 503 neither added to the partial file nor reset
    // it.
    EXPECT_EQ(hub.ranges.last(), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_TRUE(installedAsServed());
}

// The transfer finishes while another catalogue entry is shown: its own file is completed all
// the same, and the shown entry is left as it was.
TEST_F(ModelDownloadTest, ADownloadFinishingWhileAnotherEntryIsShownIsInstalled) {
    hub.setChunk(8192);
    DownloadWindow window(nullptr, catalogue);
    select(window, 6);
    button(window, QStringLiteral("Download"))->click();
    // The first bytes are enough; the transfer must still be running when the selection moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partFile()).size() > 0; }, 20000));
    select(window, 0);
    // Read after the switch, so it is the other entry's text that has to survive the finish.
    const QString shownStatus = labelText(window, "statusLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(localFile()); }, 20000)) << "never renamed";
    EXPECT_FALSE(QFile::exists(partFile()));
    EXPECT_TRUE(installedAsServed());
    EXPECT_EQ(labelText(window, "statusLabel"), shownStatus);
    // Coming back reads the state from disk, where the completed file is found.
    select(window, 6);
    EXPECT_EQ(labelText(window, "statusLabel"), QStringLiteral("Status: Installed ✅"));
}

// A download that ends without the whole model is never installed: a 2xx without the file, a
// size other than the catalogue's, bytes that are no GGUF model. The partial file stays for a
// resume and the window says why.
TEST_F(ModelDownloadTest, AnIncompleteOrForeignFileIsNeverInstalled) {
    // A GGUF file begins with the four magic bytes "GGUF"; changing the last of them keeps the
    // size right, so the content check alone can object.
    QByteArray notGguf = served;
    notGguf.replace(0, 4, "GGUX");
    QByteArray badVersion = served;
    // Offset 4 is the low byte of the little-endian version number, which makes it 9.
    badVersion[4] = char(9);
    QByteArray hugeCounts = served;
    // Offsets 8 to 23 hold two 64-bit counts, of tensors and of metadata entries. Filled with 0x7f
    // they are positive but far beyond what so small a file could contain.
    for (int i = 8; i < 24; ++i)
        hugeCounts[i] = char(0x7f);
    // One faulty download per row. The byteLength goes into the catalogue, so every row but the
    // second passes the size check and fails for its own reason.
    const struct Row {
        const char* name;
        QByteArray body;
        qint64 byteLength;
        int status; // 0: the file is served
        const char* reason;
    } rows[] = {
        {"a 204 without the file", served, qint64(served.size()), 204,
         "The server answered with status 204 instead of the file."},
        {"fewer bytes than the catalogue's", served, qint64(served.size()) + 1, 0,
         "the download holds %1 of the catalogue's %2 bytes; the partial file is kept for a resume"},
        {"no GGUF magic", notGguf, qint64(served.size()), 0, "the downloaded file is not a GGUF model; the partial file is kept"},
        {"a GGUF version of no loader", badVersion, qint64(served.size()), 0,
         "the downloaded file is a GGUF model of version 9, which cannot be loaded; the partial file is kept"},
        {"counts the file cannot hold", hugeCounts, qint64(served.size()), 0,
         "the downloaded file's GGUF header is damaged; the partial file is kept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A partial file left by the previous row would make the window offer "Resume" in place of
        // "Download".
        QFile::remove(partFile());
        hub.serve(coder3bPath, row.body);
        QJsonArray entries{QJsonObject{{"name", "m"}, {"byte_length", row.byteLength},
                                       {"download_link", QStringLiteral("https://hub.example") + coder3bPath},
                                       {"license", "MIT"}, {"license_url", "https://hub.example/l"}}};
        writeCatalogue(entries);
        DownloadWindow window(nullptr, catalogue);
        select(window, 0);
        if (row.status)
            hub.failNextWith(row.status);
        QSignalSpy finished(&window, &DownloadWindow::downloadFinished);
        button(window, QStringLiteral("Download"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(window, "statusLabel").startsWith(QStringLiteral("Status: Download failed: ")); }, 20000))
            << labelText(window, "statusLabel").toStdString();
        QString reason = QString::fromLatin1(row.reason);
        // Only the size row has placeholders. For a served file of 1000 bytes it would read "holds
        // 1000 of the catalogue's 1001 bytes".
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(served.size()).arg(row.byteLength);
        EXPECT_EQ(labelText(window, "statusLabel"), QStringLiteral("Status: Download failed: ") + reason);
        EXPECT_FALSE(QFile::exists(localFile()));
        EXPECT_TRUE(QFile::exists(partFile()));
        EXPECT_TRUE(finished.isEmpty());
        // The kept partial file is offered for a resume even after a content error.
        EXPECT_FALSE(button(window, QStringLiteral("Resume"))->isHidden());
    }
}

// A model downloaded again over an installed one replaces it in one rename: the new bytes stand
// under the model's name at once, and a rename that fails (here a folder whose sticky bit keeps
// the partial file, another user's, where it is) leaves the installed model as it was.
TEST_F(ModelDownloadTest, ADownloadAgainReplacesTheInstalledModelInOneStep) {
    QByteArray older = served;
    // Makes the old model longer than the new one, so leftovers of an overwrite in place would
    // show as a difference.
    older.append("older build");
    const QString folder = models.filePath(QStringLiteral("installed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString model = folder + QStringLiteral("/m.gguf");
    const QString part = model + QStringLiteral(".part");
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    // A missing file gives a marker text, which keeps it distinct from an empty one in a failed
    // comparison.
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };

    ASSERT_TRUE(put(model, older));
    ASSERT_TRUE(put(part, served));
    // The result is a reason for failure, empty on success. No checksum is passed, so size and
    // header are what is checked.
    EXPECT_EQ(completeModelFile(part, model, QString(), served.size()), QString());
    EXPECT_EQ(bytesOf(model), served);
    EXPECT_FALSE(QFile::exists(part));

    ASSERT_TRUE(put(model, older));
    ASSERT_TRUE(put(part, served));
    constexpr uid_t other = 65534;
    // The replacement above has been verified by now; only the failing rename is skipped for an
    // ordinary user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the partial file to another user takes root";
    // In a sticky folder a file may be renamed by its owner, the folder's owner or a privileged
    // process. Both therefore have to belong to someone else, or the rename would succeed.
    ASSERT_EQ(::chown(QFile::encodeName(part).constData(), other, other), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), other, other), 0);
    // Everyone may write to the folder, so the sticky bit is the one thing that stops the rename.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    QString failed;
    {
        // Root's file privileges override the sticky bit, so they are given up for this call;
        // without that effect the rename would go through and the test would prove nothing.
        test::WithoutFileOverrides asAnyUser;
        ASSERT_TRUE(asAnyUser.effective());
        failed = completeModelFile(part, model, QString(), served.size());
    }
    EXPECT_TRUE(failed.startsWith(QStringLiteral("the downloaded file cannot be renamed to ") + model)) << failed.toStdString();
    EXPECT_TRUE(failed.endsWith(QStringLiteral("; the partial file is kept"))) << failed.toStdString();
    // Deleting the old model before renaming would fail here: after a refused rename both files
    // must hold what they held before.
    EXPECT_EQ(bytesOf(model), older) << "the installed model was lost";
    EXPECT_EQ(bytesOf(part), served);
}
