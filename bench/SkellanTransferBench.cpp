// The staged Skellan pull and push through the TLS fake against one HTTPS GET and one POST of
// the same bytes from the same fake, for a repository of one 100 MiB pack and one of 2,000 loose
// objects; and the object inventory with its comparison of 100,000 entries against a plain
// directory walk of the same folder.
// Usage: brantel_skellan_bench WORK_FOLDER INVENTORY_FOLDER [RUNS]
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <filesystem>

#include "BenchSupport.h"
#include "PushProgressWindow.h"
#include "SettingsStores.h"
#include "SkellanFake.h"
#include "SkellanHttp.h"
#include "SkellanInventory.h"
#include "SkellanLock.h"
#include "SkellanPushSteps.h"
#include "SkellanTransfer.h"
#include "TestCa.h"

namespace {

using brantel::bench::git;
using namespace brantel::hosting;

// One value serves the fake server, the reference requests and both settings documents. They have
// to agree for the requests to be accepted.
constexpr char key[] = "bench-key";

// Returns standard output alone, without the trailing newline, so that two hashes can be compared
// directly. Error text and exit code are not passed on.
QString gitText(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(-1);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// Adds up the sizes reported by the same listing that the inventory benchmark times. The result
// sets the length of the reference payload; an entry without a size adds 0.
qint64 objectBytes(const QString& gitPath)
{
    qint64 total = 0;
    for (const QJsonValue& entry : listLocalObjects(gitPath))
        total += entry.toObject().value(QStringLiteral("size")).toInteger();
    return total;
}

// One repository to move: "pack" (one 100 MiB blob, packed) or "loose" (1,998 small files: 2,000
// loose objects with their tree and commit).
QString makeRepository(const QString& folder, bool packed)
{
    if (QFileInfo::exists(folder + "/.git"))
        return folder;
    git(QDir::rootPath(), {"init", "-q", "-b", "main", folder});
    QRandomGenerator random(11);
    if (packed) {
        QByteArray bytes(100 * 1024 * 1024, Qt::Uninitialized);
        // The buffer may start uninitialized because its length is a multiple of 4, so the
        // 26,214,400 words written here cover all of it.
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeFile(folder + "/big.bin", bytes);
    } else {
        for (int i = 0; i < 1998; ++i)
            writeFile(folder + QStringLiteral("/f%1.txt").arg(i), QByteArray::number(random.generate64()) + "\n");
    }
    git(folder, {"add", "-A"});
    git(folder, {"commit", "-q", "-m", "bench"});
    // After the commit the large blob is still a loose object; gc is what moves it into a pack.
    // The small files skip this step and so stay loose.
    if (packed)
        git(folder, {"gc", "-q"});
    return folder;
}

// 100,000 loose object files in 256 folders, and the server's listing of them with 1% of the
// sizes differing and 1% of the names missing.
QString makeInventory(const QString& folder)
{
    const QString objects = folder + "/.git/objects";
    if (QFileInfo::exists(objects + "/ff"))
        return folder;
    QRandomGenerator random(13);
    for (int i = 0; i < 100000; ++i) {
        // Two 16-digit numbers and one 8-digit number form a 40-digit hexadecimal name. The zero
        // padding matters, since a small random value would otherwise shorten it.
        const QByteArray id = QByteArray::number(random.generate64(), 16).rightJustified(16, '0') +
                              QByteArray::number(random.generate64(), 16).rightJustified(16, '0') +
                              QByteArray::number(random.generate(), 16).rightJustified(8, '0');
        // The first two digits are replaced by the running number modulo 256, which spreads the
        // files evenly, 390 or 391 to a folder. For i = 300 the remainder is 44, so the file goes
        // into folder 2c.
        const QByteArray name = QByteArray::number(i % 256, 16).rightJustified(2, '0') + id.mid(2, 38);
        // Each file holds 1 to 64 filler bytes, never none; the directory walk in benchInventory
        // counts only files that are not empty. The contents are not git objects, so this folder
        // serves for listing names and sizes only.
        writeFile(objects + "/" + QString::fromLatin1(name.left(2)) + "/" + QString::fromLatin1(name.mid(2)),
                  QByteArray(int(random.bounded(64)) + 1, 'x'));
    }
    return folder;
}

// Unlike a timer around the whole loop body, this leaves prepare out of the measured time, so
// resetting folders does not count. There is no warm-up run. A failed transfer is reported, but
// its time still enters the median. For an even number of runs the upper middle value is taken:
// the third of four.
double transferMs(int runs, const std::function<void()>& prepare, const std::function<bool()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        if (!work())
            std::fprintf(stderr, "a transfer failed\n");
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Sends the payload as one plain request through the same request function for both directions.
// The network manager belongs to the caller and is shared by the runs, so Qt can keep the TLS
// connection open between them.
double requestMs(int runs, QNetworkAccessManager& network, const QUrl& url, const QByteArray& body, bool post)
{
    return brantel::bench::medianMs(runs, [&] {
        SkellanRequest request;
        request.method = post ? "POST" : "GET";
        request.url = url;
        request.contentType = post ? "application/octet-stream" : QByteArray();
        request.headers = {{"x-api-key", key}};
        request.body = body;
        const SkellanReply reply = sendSkellanRequest(network, request);
        if (!reply.ok())
            std::fprintf(stderr, "reference request failed: %s\n", reply.error.toUtf8().constData());
    });
}

// Pushes first and pulls second, and that order is needed: the last push leaves the server
// repository filled, and the pulls then fetch from it. The plain requests to the same fake follow
// as the yardstick.
void benchRepository(const char* name, const QString& source, const QString& work, int runs,
                     const brantel::test::TestCa& ca)
{
    const QString bare = work + "/server.git";
    const QString clone = work + "/clone";
    brantel::test::SkellanFake fake(ca.serverConfiguration(), bare, key);
    fake.listen();
    QString api, repoPath;
    parseSkellanUrl(fake.remoteUrl(), api, repoPath);
    const qint64 bytes = objectBytes(source + "/.git");
    // Matches the repository in length only; the bytes are filler. It is both the reply to the
    // reference GET and the body of the reference POST.
    const QByteArray payload(int(bytes), 'p');
    fake.http().route("GET", "/bench/get", brantel::test::HttpResponse(200, "application/octet-stream", payload));
    fake.http().route("POST", "/bench/post", brantel::test::HttpResponse(200, "application/json", "{}"));

    // Runs before each push, outside the timed part. Otherwise a second push would meet a server
    // that already holds the objects from the first.
    const auto emptyServer = [&] {
        QDir(bare).removeRecursively();
        git(work, {"init", "-q", "--bare", bare});
    };
    const double push = transferMs(runs, emptyServer, [&] {
        PushProgressWindow window;
        const bool done = SkellanTransfer(window).push({source, api, repoPath, "main"});
        if (!done)
            std::fprintf(stderr, "%s\n", window.logText().toUtf8().constData());
        return done;
    });
    // The pull moves a branch that is not checked out: the transfer is timed, not a checkout.
    const double pull = transferMs(
        runs,
        [&] {
            // Each pull likewise starts from a new repository with no objects. Its current branch
            // is named elsewhere, so main is never the checked-out branch.
            QDir(clone).removeRecursively();
            git(work, {"init", "-q", "-b", "elsewhere", clone});
        },
        [&] {
            PushProgressWindow window;
            return SkellanTransfer(window).pull({clone, api, repoPath, "main"});
        });
    // Compares the commit that main points to in the last pulled repository with the source, so a
    // pull that reports success but leaves another state is noticed.
    if (gitText(clone, {"rev-parse", "main"}) != gitText(source, {"rev-parse", "main"}))
        std::fprintf(stderr, "the pulled branch differs\n");
    QNetworkAccessManager network;
    const double post = requestMs(runs, network, QUrl(api + "/bench/post"), payload, true);
    const double get = requestMs(runs, network, QUrl(api + "/bench/get"), QByteArray(), false);
    std::printf("%s (%lld bytes): push %.0f ms, one POST %.0f ms, ratio %.2f; pull %.0f ms, one GET %.0f ms, "
                "ratio %.2f\n",
                name, static_cast<long long>(bytes), push, post, push / post, pull, get, pull / get);
    std::fflush(stdout);
}

void benchInventory(const QString& folder, int runs)
{
    const QString gitPath = folder + "/.git";
    QJsonArray remote = listLocalObjects(gitPath);
    // Raises the size of entries 0, 100, 200 and so on by one, which makes 1,000 of 100,000
    // differ. The entry read from the array is a copy, so it has to be put back with replace.
    for (qsizetype i = 0; i < remote.size(); i += 100) {
        QJsonObject entry = remote.at(i).toObject();
        entry.insert(QStringLiteral("size"), entry.value(QStringLiteral("size")).toInteger() + 1);
        remote.replace(i, entry);
    }
    // Each removal moves the later entries down by one, so a step of 99 advances 100 places in the
    // original numbering: index 50, then 149, which was 150, then 248, which was 250. The removed
    // entries therefore never coincide with the resized ones at multiples of 100.
    for (qsizetype i = 50; i < remote.size(); i += 99)
        remote.removeAt(i);
    qint64 found = 0;
    // The local listing is taken again in each run because reading the folder is part of what is
    // measured. The altered remote list is prepared once, outside the timing.
    const double inventory = brantel::bench::warmedMedianMs(runs, [&] {
        const QJsonObject comparison = compareObjectLists(listLocalObjects(gitPath), remote);
        found = comparison.value(QStringLiteral("modified_objects")).toArray().size();
    });
    qint64 walked = 0;
    const double walk = brantel::bench::warmedMedianMs(runs, [&] {
        // Reset per run, so that the printed number of entries comes from a single walk and not
        // from the sum of them all.
        walked = 0;
        std::error_code error;
        // Asks for each file's size as well as its name, so the reference also pays for reading
        // file metadata. Passing an error code makes a folder that cannot be opened yield an empty
        // walk instead of an exception.
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(QFile::encodeName(gitPath + "/objects").toStdString(), error))
            if (entry.is_regular_file(error))
                walked += qint64(entry.file_size(error) > 0);
    });
    std::printf("inventory and comparison of %lld entries (%lld modified): %.0f ms, directory walk %.0f ms, ratio %.2f\n",
                static_cast<long long>(walked), static_cast<long long>(found), inventory, walk, inventory / walk);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object exists, since Qt picks its platform plugin in
    // that constructor. The progress windows created for the transfers can then exist without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER INVENTORY_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const QString inventory = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    QDir().mkpath(work);
    QTemporaryDir home;
    // Both variables are changed before the settings stores are loaded, so the keys set below go
    // into stores that start from the temporary home and not from the user's own settings.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    brantel::loadSettingsStores();
    brantel::integrationsDocument.getVar("skellan")->get("api_key")->setString(key);
    brantel::serversDocument.getVar("skellan")->get("api_key")->setString(key);
    brantel::test::TestCa ca(home.path() + "/ca");
    if (!ca.valid()) {
        std::fprintf(stderr, "no test CA: %s\n", ca.error().toUtf8().constData());
        return 1;
    }
    // Comes before the first transfer, because the fake's certificate is issued by this test
    // authority and clients would otherwise reject the TLS connection.
    ca.trustInClients();

    // Each case gets its own subfolder for the server repository and the clone, next to a source
    // that is kept. The sources are built while the arguments are evaluated, before any timer
    // starts.
    benchRepository("one 100 MiB pack", makeRepository(work + "/pack-source", true), work + "/pack", runs, ca);
    benchRepository("2,000 loose objects", makeRepository(work + "/loose-source", false), work + "/loose", runs, ca);
    benchInventory(makeInventory(inventory), runs);
    return 0;
}
