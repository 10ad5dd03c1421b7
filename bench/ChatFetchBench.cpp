// Times showing a message fetch's reply in an empty, shown discussion chat (reading it, adding the
// rows, laying the list out and painting it) against parsing the same body with QJsonDocument in
// the same run, for 5,000 messages; and 10,000 against 1,000 messages (about 10 is linear).
// Usage: brantel_chat_fetch_bench [RUNS]

#include "BenchSupport.h"
#include "DiscussionChatWidget.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace brantel;

namespace {

// Messages of two senders with texts of a few lines, as a busy discussion holds them.
QByteArray fetchReply(int count) {
    QJsonArray messages;
    for (int id = 1; id <= count; ++id) {
        const QString text = QStringLiteral("Message %1: the parser change looks right to me, but the date reader "
                                            "should keep its own tests. ")
                                 .arg(id)
                                 .repeated(1 + id % 3);
        messages.append(QJsonObject{{"id", id},
                                    {"sender", id % 2 ? "ada@example.com" : "bob@example.com"},
                                    {"content", text},
                                    {"timestamp", "2024-05-01T10:20:30.123456Z"}});
    }
    return QJsonDocument(QJsonObject{{"messages", messages}}).toJson(QJsonDocument::Compact);
}

double showMs(int runs, const QByteArray& body) {
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        collab::DiscussionChatWidget chat;
        chat.resize(800, 900);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        chat.showMessages(body);
        QCoreApplication::processEvents();
        if (chat.messageCount() == 0)
            std::abort();
        if (run > 0) // the first run warms up
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::BenchHome home;
    // The chat's per-message debug lines would time the terminal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    const QByteArray body = fetchReply(5000);
    const double shown = showMs(runs, body);
    const double parsed = bench::warmedMedianMs(runs, [&] {
        if (!QJsonDocument::fromJson(body).isObject())
            std::abort();
    });
    std::printf("medians of %d runs\n", runs);
    std::printf("5,000 messages shown in an empty chat %10.1f ms, QJsonDocument::fromJson %8.2f ms, ratio %.1f\n",
                shown, parsed, shown / parsed);
    const double small = showMs(runs, fetchReply(1000));
    const double large = showMs(runs, fetchReply(10000));
    std::printf("1,000 messages %.1f ms, 10,000 messages %.1f ms: %.1f times as long (about 10 is linear)\n", small,
                large, large / small);
    return 0;
}
