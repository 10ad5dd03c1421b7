// Times a 512 MiB model download through the resumable downloader (NetworkUtils) against a bare
// QNetworkReply-to-file loop on the same route of the same loopback server, in the same run. The
// server (the tests' model hub fake) runs on a thread of its own.
// Usage: brantel_download_bench [RUNS] [MiB]

#include "ModelHubFake.h"
#include "NetworkUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace brantel;

namespace {

// Fetches one generated body to one path in every round, once through NetworkUtils and once
// through a plain reply, and compares the medians. Each timed function spins a local event loop
// until its transfer ends and aborts if the file has the wrong size, so a short download never
// enters a median. The main function reaches the server only through blocking calls on an anchor
// object that lives on the server's thread.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double throughDownloader(const QUrl& url, const QString& path, qint64 size) {
    QFile::remove(path);
    QFile file(path);
    // Append keeps the bytes already in a file, so without the removal above a round would start
    // with the previous round's full file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        std::abort();
    collab::NetworkUtils downloader;
    QEventLoop loop;
    QObject::connect(&downloader, &collab::NetworkUtils::downloadFinished, &loop, &QEventLoop::quit);
    QObject::connect(&downloader, &collab::NetworkUtils::downloadError, &loop, [&](const QString& error) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(error));
        std::abort();
    });
    QElapsedTimer timer;
    timer.start();
    downloader.downloadFile(url, &file);
    loop.exec();
    // Closing writes out what QFile still buffers, so it belongs to the timed span and must come
    // before the size check.
    file.close();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (QFileInfo(path).size() != size)
        std::abort();
    return ms;
}

double throughBareReply(const QUrl& url, const QString& path, qint64 size) {
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    QNetworkAccessManager manager;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Takes what is still buffered when the reply finishes; this is empty if readyRead has already
    // drained it.
    file.write(reply->readAll());
    file.close();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    reply->deleteLater();
    if (QFileInfo(path).size() != size)
        std::abort();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const qint64 mib = argc > 2 ? std::max(1, std::atoi(argv[2])) : 512;
    const qint64 size = mib * 1024 * 1024;

    QByteArray body(size, Qt::Uninitialized);
    // The array starts uninitialized, so each byte is set here: i = 42 gives 5502 >> 7 = 42 and i
    // = 43 gives 5633 >> 7 = 44. The pattern repeats every 32,768 bytes.
    for (qint64 i = 0; i < size; ++i)
        body[i] = char((i * 131) >> 7);

    QThread serverThread;
    serverThread.start();
    auto* anchor = new QObject; // lives on the server thread until the process ends
    anchor->moveToThread(&serverThread);
    test::ModelHubFake* hub = nullptr;
    QString base;
    // The blocking call returns only after the lambda has run on the anchor's thread, so hub and
    // base are set before the URL is built from them.
    QMetaObject::invokeMethod(
        anchor,
        [&] {
            hub = new test::ModelHubFake();
            hub->serve("/model.gguf", body);
            if (!hub->listen())
                std::abort();
            base = hub->baseUrl();
        },
        Qt::BlockingQueuedConnection);
    const QUrl url(base + QStringLiteral("/model.gguf"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("model.gguf"));

    std::vector<double> downloader;
    std::vector<double> bare;
    for (int run = 0; run <= runs; ++run) {
        // Alternate the order, so that neither side always follows the other's file removal.
        double a = 0;
        double b = 0;
        if (run % 2 == 0) {
            a = throughDownloader(url, path, size);
            b = throughBareReply(url, path, size);
        } else {
            b = throughBareReply(url, path, size);
            a = throughDownloader(url, path, size);
        }
        if (run > 0) { // the first round warms up
            downloader.push_back(a);
            bare.push_back(b);
        }
    }
    const double mine = median(downloader);
    const double reference = median(bare);
    std::printf("download of %lld MiB: NetworkUtils %.1f ms, bare QNetworkReply loop %.1f ms, ratio %.3f\n",
                static_cast<long long>(mib), mine, reference, mine / reference);
    // Deletes the hub on the thread that made it. This has to precede quit(), since a blocking
    // call to a thread without a running event loop would never return.
    QMetaObject::invokeMethod(anchor, [&] { delete hub; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    // A QThread must not be destroyed while it still runs.
    serverThread.wait();
    return 0;
}
