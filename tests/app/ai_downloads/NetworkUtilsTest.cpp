/*
 * Runs NetworkUtils against a fake server and judges it by its signals, the request the server saw
 * and the bytes left on disk. The fixture prepares a partial file with target(), hands it to
 * downloadFile() and reads the result back through onDisk(). The first test takes one table of
 * server answers, the second interrupts transfers by a cut, a pause and a cancel, and the last
 * checks error texts without any transfer. A QFile must be open for appending before each
 * downloadFile() call.
 */
#include "NetworkUtils.h"

#include "AppTestSupport.h"
#include "ModelHubFake.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using brantel::collab::NetworkUtils;

namespace {

QByteArray servedBytes()
{
    // The fixed seed gives the same content on each run, and its varied bytes make a piece written
    // at the wrong offset show up as a mismatch.
    QByteArray bytes(3 * 1048576 + 17, '\0');
    QRandomGenerator random(7);
    // 3145745 / 4 rounds down to 786436 words, or 3145744 bytes, so the last byte keeps its zero.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

class NetworkUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without a listening
        // server.
        ASSERT_TRUE(hub.listen());
        hub.serve("/m.bin", served);
    }

    // The target opened for appending, as the download window opens it, holding `held` bytes.
    QFile* target(qint64 held)
    {
        // The downloader is the parent and frees the file at the latest when it is destroyed. Each
        // call creates a new QFile on the same path.
        auto* file = new QFile(folder.filePath("m.bin.part"), &downloader);
        // Truncating drops what an earlier row left behind, and reopening to append puts new bytes
        // after the held ones.
        EXPECT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
        file->write(served.left(held));
        file->close();
        EXPECT_TRUE(file->open(QIODevice::Append));
        return file;
    }
    QByteArray onDisk() const
    {
        QFile file(folder.filePath("m.bin.part"));
        // The marker tells a file that cannot be opened from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    QUrl url() const { return QUrl(hub.baseUrl() + "/m.bin"); }

    // Members are destroyed in reverse order: the spies go before the downloader they watch, and
    // the downloader with its child files goes before the folder holding them.
    brantel::test::OffscreenApp app;
    QTemporaryDir folder;
    brantel::test::ModelHubFake hub;
    const QByteArray served = servedBytes();
    NetworkUtils downloader;
    QSignalSpy finished{&downloader, &NetworkUtils::downloadFinished};
    QSignalSpy failed{&downloader, &NetworkUtils::downloadError};
};

TEST_F(NetworkUtilsTest, ResumesFromTheHeldBytesAndKeepsOnlyTheServedFile)
{
    const struct Row {
        const char* name;
        qint64 held;
        // nullptr leaves the fake at its normal behaviour.
        std::function<void(brantel::test::ModelHubFake&)> server;
        QByteArray range;
        int status;
        QString error; // empty: the download finishes with the served bytes
        // The expected resumeOffset(): a 200 sends the whole file from the start, so it falls back
        // to 0. The 416 row holds all 3145745 bytes, so its range starts just past the last one
        // and counts as finished.
        qint64 offset;
    } rows[] = {
        {"an empty file", 0, nullptr, "", 200, "", 0},
        {"1 MiB held", 1048576, nullptr, "bytes=1048576-", 206, "", 1048576},
        {"a 200 to a range", 1048576, [](auto& fake) { fake.setIgnoreRange(true); }, "bytes=1048576-", 200, "", 0},
        {"a wrong Content-Range start", 1048576, [](auto& fake) { fake.setWrongRangeStart(true); }, "bytes=1048576-",
         206, "The server resumed the download at the wrong position.", 1048576},
        {"a 204 to a range", 1048576, [](auto& fake) { fake.failNextWith(204); }, "bytes=1048576-", 204,
         "The server answered with status 204 instead of the file.", 1048576},
        {"a 204 to a fresh file", 0, [](auto& fake) { fake.failNextWith(204); }, "", 204,
         "The server answered with status 204 instead of the file.", 0},
        {"416 on a complete file", 3 * 1048576 + 17, [](auto& fake) { fake.setRefuseRangePastEnd(true); },
         "bytes=3145745-", 416, "", 3 * 1048576 + 17},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One hub serves all rows, so a setting left on would leak into the next row.
        hub.setIgnoreRange(false);
        hub.setWrongRangeStart(false);
        hub.setRefuseRangePastEnd(false);
        if (row.server)
            row.server(hub);
        finished.clear();
        failed.clear();
        QFile* file = target(row.held);
        downloader.downloadFile(url(), file);
        // QSignalSpy::wait() only sees emissions made after it starts, so signals that have
        // already arrived are counted first.
        ASSERT_TRUE(finished.count() + failed.count() > 0 || (row.error.isEmpty() ? finished : failed).wait(20000));
        EXPECT_EQ(hub.ranges.last(), row.range);
        EXPECT_EQ(hub.statuses.last(), row.status);
        EXPECT_EQ(downloader.resumeOffset(), row.offset);
        EXPECT_FALSE(file->isOpen());
        if (row.error.isEmpty()) {
            EXPECT_EQ(finished.count(), 1);
            EXPECT_EQ(failed.count(), 0);
            EXPECT_TRUE(onDisk() == served) << "size " << onDisk().size();
        } else {
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed.first().first().toString(), row.error);
            // On an error nothing of the answer's body may reach the file, or a later resume would
            // build on foreign bytes.
            EXPECT_TRUE(onDisk() == served.left(row.held)) << "the held bytes only, size " << onDisk().size();
        }
    }
}

TEST_F(NetworkUtilsTest, ACutPauseAndCancelKeepOrDropThePartialFile)
{
    hub.setChunk(65536);
    // A cut mid-body fails and leaves what arrived; the next request goes on from there.
    hub.cutOffNextAfter(1048576 + 5);
    QFile* file = target(0);
    downloader.downloadFile(url(), file);
    ASSERT_TRUE(failed.wait(20000));
    // How much arrives before the cut is not fixed, so the test accepts any true prefix and
    // derives the next range from its length.
    const qint64 kept = onDisk().size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, served.size());
    EXPECT_TRUE(onDisk() == served.left(kept));
    // Opening fails on a QFile that is still open, so this also proves that the failed download
    // closed it.
    ASSERT_TRUE(file->open(QIODevice::Append));
    downloader.downloadFile(url(), file);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(hub.ranges.last(), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_TRUE(onDisk() == served);

    // Pause: no signal, the bytes so far kept; resuming finishes the file.
    finished.clear();
    // Drops the error from the cut. The spy is not cleared again, so the final count of 0 covers
    // both the pause and the cancels.
    failed.clear();
    file = target(0);
    QSignalSpy progress(&downloader, &NetworkUtils::progressUpdated);
    downloader.downloadFile(url(), file);
    ASSERT_TRUE(progress.wait(20000));
    downloader.pauseDownload();
    const qint64 paused = onDisk().size();
    EXPECT_FALSE(file->isOpen());
    EXPECT_LT(paused, served.size());
    ASSERT_TRUE(file->open(QIODevice::Append));
    downloader.downloadFile(url(), file);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(failed.count(), 0) << "a pause reports nothing";
    // A pause may come before any byte is on disk, and then the next request carries no range.
    EXPECT_EQ(hub.ranges.last(), paused > 0 ? "bytes=" + QByteArray::number(paused) + "-" : QByteArray());
    EXPECT_TRUE(onDisk() == served);

    // Cancel during a transfer: the file is gone and nothing is reported; after a finished one it
    // has nothing left to remove.
    finished.clear();
    file = target(0);
    downloader.downloadFile(url(), file);
    // Needs a new progress signal, so the cancel hits a running transfer.
    ASSERT_TRUE(progress.wait(20000));
    downloader.cancelDownload();
    EXPECT_FALSE(QFile::exists(folder.filePath("m.bin.part")));
    file = target(0);
    downloader.downloadFile(url(), file);
    ASSERT_TRUE(finished.wait(20000));
    downloader.cancelDownload();
    EXPECT_TRUE(onDisk() == served);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(finished.count(), 1);
}

TEST(NetworkUtilsText, ErrorTextByCode)
{
    const QString unknown = "An unknown network error occurred.";
    const struct {
        int code;
        QString text;
    } rows[] = {
        {0, "No error occurred."},
        {5, "The operation was canceled via calls to abort() or close()."},
        {99, "An unknown network-related error was detected."},
        {203, "The specified content was not found at the server (e.g., file or directory)."},
        {302, "The requested operation is invalid for the given protocol."},
        {199, unknown},
        {206, unknown},
        {207, unknown},
        {299, unknown},
        {399, unknown},
        {-1, unknown},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NetworkUtils::errorText(row.code), row.text) << row.code;
    // A whole run of codes without a text of their own must give the general answer, not a
    // neighbour's text.
    for (int code = 401; code <= 499; ++code)
        EXPECT_EQ(NetworkUtils::errorText(code), unknown) << code;
}

} // namespace
