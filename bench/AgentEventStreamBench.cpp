// Times the agent server client's event stream: 50,000 events served by the loopback fake, to
// the last eventReceived, against reading the same bytes of the same route with a plain
// QTcpSocket until the server closes; once with the body in 7-byte writes and once in one
// write. The fake serves from a thread of its own; the ratio is the client's reading, cutting,
// parsing and signalling against bare reads of the same bytes.
// Usage: brantel_agent_event_stream_bench [RUNS]

#include "AgentServerClient.h"
#include "BenchSupport.h"
#include "HttpFake.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

#include <cstdio>
#include <cstdlib>

using namespace brantel;

namespace {

constexpr int eventCount = 50000;

QByteArray eventBytes()
{
    QByteArray bytes;
    for (int i = 0; i < eventCount; ++i)
        bytes += "data: {\"id\":\"evt-" + QByteArray::number(i) +
                 "\",\"type\":\"tool.completed\",\"data\":{\"tool\":\"repository_get_status\",\"duration_ms\":" +
                 QByteArray::number(i % 900) + "}}\n\n";
    return bytes;
}

double clientMs(int runs, const QString& baseUrl, const QString& runId)
{
    return bench::warmedMedianMs(runs, [&] {
        Agentic::AgentServerClient client;
        client.setBaseUrl(QUrl(baseUrl));
        int received = 0;
        QObject::connect(&client, &Agentic::AgentServerClient::eventReceived, &client, [&] { ++received; });
        client.connectEventStream(runId);
        if (!bench::waitFor([&] { return received == eventCount; }))
            std::abort();
    });
}

double socketMs(int runs, quint16 port, const QByteArray& path, qint64 minimumBytes)
{
    return bench::warmedMedianMs(runs, [&] {
        QTcpSocket socket;
        qint64 read = 0;
        bool closed = false;
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { read += socket.readAll().size(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] {
            read += socket.readAll().size();
            closed = true;
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
        if (!bench::waitFor([&] { return closed; }) || read < minimumBytes)
            std::abort();
    });
}

} // namespace

// The fake on a thread of its own, so that its writes and the client's reads interleave as
// with a server in another process.
class ServerThread : public QThread {
public:
    explicit ServerThread(const QByteArray& bytes) : bytes(bytes) {}
    std::atomic<int> port{0};

protected:
    void run() override
    {
        test::HttpFake fake;
        // The body unframed: each 7-byte step is one write of the socket, read alike by both sides.
        test::HttpStream chunked = test::HttpStream().add(bytes, 7);
        chunked.chunkedEncoding = false;
        test::HttpStream whole = test::HttpStream().add(bytes);
        whole.chunkedEncoding = false;
        fake.routeStream("GET", "/v1/agent-runs/chunked/events", [&](const test::HttpRequest&) { return chunked; });
        fake.routeStream("GET", "/v1/agent-runs/whole/events", [&](const test::HttpRequest&) { return whole; });
        if (!fake.listen())
            std::abort();
        port = fake.port();
        exec();
    }

private:
    QByteArray bytes;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QByteArray bytes = eventBytes();
    ServerThread server(bytes);
    server.start();
    while (server.port == 0)
        QThread::msleep(5);
    const quint16 port = quint16(server.port.load());
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);

    const double chunkedClient = clientMs(runs, baseUrl, QStringLiteral("chunked"));
    const double chunkedSocket = socketMs(runs, port, "/v1/agent-runs/chunked/events", bytes.size());
    const double wholeClient = clientMs(runs, baseUrl, QStringLiteral("whole"));
    const double wholeSocket = socketMs(runs, port, "/v1/agent-runs/whole/events", bytes.size());
    server.quit();
    server.wait();
    std::printf("%d events (%.1f MB), median of %d runs\n", eventCount, bytes.size() / 1e6, runs);
    std::printf("7-byte writes: client %.1f ms, QTcpSocket %.1f ms, ratio %.2f\n", chunkedClient, chunkedSocket,
                chunkedClient / chunkedSocket);
    std::printf("one write:     client %.1f ms, QTcpSocket %.1f ms, ratio %.2f\n", wholeClient, wholeSocket,
                wholeClient / wholeSocket);
    return 0;
}
