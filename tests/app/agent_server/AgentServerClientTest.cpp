// The agent server's client against the loopback fake over real sockets: the six routes with
// their methods, headers and bodies, ids as one segment, the token's reach, failed replies, the
// request time-out, and the event stream's cutter and parser with scripted chunk boundaries.
#include "AgentServerClient.h"
#include "AppTestSupport.h"
#include "HttpFake.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace brantel::test;
using Agentic::AgentServerClient;

namespace {

// Compact output has no whitespace and QJsonObject keeps its keys sorted, so a reply turns into
// one predictable string to compare, whatever spacing or key order it had on the wire.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Every signal of one client, as lines in arrival order.
struct Recorder {
    // Turns each signal into one text line, so a test can check arguments, number and order of
    // signals with plain string comparisons. The lambdas hold this recorder's address, so it must
    // not be copied or moved once connected.
    explicit Recorder(AgentServerClient& client)
    {
        QObject::connect(&client, &AgentServerClient::runCreated, &client,
                         [this](const QString& id, const QJsonObject& reply) { add("created " + id + ' ' + compact(reply)); });
        QObject::connect(&client, &AgentServerClient::runFetched, &client,
                         [this](const QString& id, const QJsonObject& run) { add("run " + id + ' ' + compact(run)); });
        QObject::connect(&client, &AgentServerClient::artifactsFetched, &client, [this](const QString& id, const QJsonArray& list) {
            add("artifacts " + id + ' ' + QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        });
        // The bytes are written as hex because an artifact may hold NUL or non-text bytes, which
        // would not survive as readable text: the bytes 89 'P' 'N' 'G' 00 01 become
        // "89504e470001".
        QObject::connect(&client, &AgentServerClient::artifactFetched, &client,
                         [this](const QString& id, const QString& artifact, const QByteArray& bytes, const QString& type) {
                             add("artifact " + id + ' ' + artifact + ' ' + QString::fromLatin1(bytes.toHex()) + ' ' + type);
                         });
        QObject::connect(&client, &AgentServerClient::approvalSubmitted, &client,
                         [this](const QString& id, const QString& approval, const QJsonObject& reply) {
                             add("approval " + id + ' ' + approval + ' ' + compact(reply));
                         });
        QObject::connect(&client, &AgentServerClient::eventStreamConnected, &client, [this](const QString& id) { add("connected " + id); });
        QObject::connect(&client, &AgentServerClient::eventStreamDisconnected, &client,
                         [this](const QString& id) { add("disconnected " + id); });
        QObject::connect(&client, &AgentServerClient::eventReceived, &client,
                         [this](const QString& id, const QJsonObject& event) { add("event " + id + ' ' + compact(event)); });
        // The message and the reply go in through one arg() call, which fills both places in a
        // single pass. Chained calls would treat a "%4" inside the message as a placeholder.
        QObject::connect(&client, &AgentServerClient::eventStreamFailed, &client,
                         [this](const QString& id, const QString& message, int status, const QJsonObject& reply) {
                             add(QStringLiteral("stream failed %1 %2 %3 %4").arg(id).arg(status).arg(message, compact(reply)));
                         });
        QObject::connect(&client, &AgentServerClient::requestFailed, &client,
                         [this](const QString& operation, const QString& message, int status, const QJsonObject& reply) {
                             add(QStringLiteral("failed %1 %2 %3 %4").arg(operation).arg(status).arg(message, compact(reply)));
                         });
        // Only the ids are kept, since message, status and reply already stand in the "failed"
        // line. An empty id still leaves its separating space, so a failed createRun for "c-9"
        // reads "for createRun c-9 " with a blank at the end.
        QObject::connect(&client, &AgentServerClient::requestFailedFor, &client,
                         [this](const QString& operation, const QString& run, const QString& item, const QString&, int,
                                const QJsonObject&) { add(QStringLiteral("for %1 %2 %3").arg(operation, run, item)); });
    }
    void add(const QString& line) { lines << line; }
    // Runs the event loop until some line starts with the prefix, and returns false on time-out.
    // Lines recorded earlier count too, so a test that waits for a repeat of a line must clear the
    // list first.
    bool waitFor(const QString& prefix, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(prefix); }); },
                               timeoutMs);
    }
    // Keeps arrival order. The prefix needs its trailing space where one word begins another:
    // "artifact " leaves out the "artifacts" lines, which a bare "artifact" would also match.
    QStringList starting(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
    QStringList lines;
};

// Member order matters: the application object is built before the fake and the client, which need
// it for their sockets and events, and is destroyed after both.
class AgentServerClientTest : public ::testing::Test {
protected:
    AgentServerClientTest() : app(std::make_unique<OffscreenApp>())
    {
        fake.setKeepAlive(false);
        // EXPECT is used because ASSERT returns from the function on failure, which a constructor
        // does not allow. Listening comes first, as the client is then given the address the fake
        // answers on.
        EXPECT_TRUE(fake.listen());
        client.setBaseUrl(QUrl(fake.baseUrl()));
    }
    std::unique_ptr<OffscreenApp> app;
    HttpFake fake;
    AgentServerClient client;
};

// All six requests go out without waiting for one another, so their replies may come in any order.
// The checks therefore look requests up by path and signals by prefix, never by position.
TEST_F(AgentServerClientTest, SixRoutesCarryTheirMethodsHeadersBodiesAndOneSegmentIds)
{
    // The extra slashes must be dropped from the base address. If they were kept, the requested
    // path would start with several slashes and match neither a route nor a row of the table
    // below.
    client.setBaseUrl(QUrl(fake.baseUrl() + QStringLiteral("///")));
    // The blanks around the token must not reach the header, which is expected as "Bearer tok-1".
    client.setToken(QStringLiteral("  tok-1  "));
    Recorder seen(client);
    fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", R"({"run_id":"r1","status":"queued"})"));
    // The id "../x?y#z" has to stay a single path segment, so its slash, question mark and hash
    // are sent as %2F, %3F and %23. Unescaped, the dots would climb out of the folder and the rest
    // would be cut off as query and fragment.
    fake.route("GET", "/v1/agent-runs/..%2Fx%3Fy%23z", HttpResponse(200, "application/json", R"({"id":"../x?y#z"})"));
    fake.route("GET", "/v1/agent-runs/r1/artifacts", HttpResponse(200, "application/json", R"({"artifacts":[{"id":"a"}]})"));
    // The length 6 is given because the data contains a NUL; without it QByteArray would stop
    // there and hold only four bytes.
    fake.route("GET", "/v1/agent-runs/r1/artifacts/..%2Fplan.md", HttpResponse(200, "image/png", QByteArray("\x89PNG\0\x01", 6)));
    fake.route("POST", "/v1/agent-runs/r1/approvals/ap%201", HttpResponse(200, "application/json", R"({"apply_live_stage":true})"));
    fake.routeStream("GET", "/v1/agent-runs/r1/events", [](const HttpRequest&) { return HttpStream().add("data: {\"n\":1}\n\n"); });

    client.createRun(QJsonObject{{"client_run_id", "c-1"}, {"user_prompt", "hi"}});
    // The blanks around the id are trimmed before it is encoded, and the signal reports the
    // trimmed id, not the encoded one.
    client.fetchRun(QStringLiteral(" ../x?y#z "));
    client.fetchArtifacts(QStringLiteral("r1"));
    client.fetchArtifact(QStringLiteral("r1"), QStringLiteral("../plan.md"));
    client.submitApproval(QStringLiteral("r1"), QStringLiteral("ap 1"), QJsonObject{{"approved", true}});
    client.connectEventStream(QStringLiteral("r1"));
    ASSERT_TRUE(fake.waitForRequests(6));
    // That the fake has received a request does not mean the client has handled the reply, so the
    // signals are awaited separately.
    ASSERT_TRUE(seen.waitFor(QStringLiteral("disconnected r1")));
    // Eight lines are due: one for each of the five plain replies, and connected, event and
    // disconnected for the stream.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.lines.size() >= 8; }, 20000));

    struct Expected {
        const char* method;
        const char* path;
        const char* accept;
        const char* body;
    } expected[] = {
        {"POST", "/v1/agent-runs", "application/json", R"({"client_run_id":"c-1","user_prompt":"hi"})"},
        {"GET", "/v1/agent-runs/..%2Fx%3Fy%23z", "application/json", ""},
        {"GET", "/v1/agent-runs/r1/artifacts", "application/json", ""},
        {"GET", "/v1/agent-runs/r1/artifacts/..%2Fplan.md", "*/*", ""},
        {"POST", "/v1/agent-runs/r1/approvals/ap%201", "application/json", R"({"approved":true})"},
        {"GET", "/v1/agent-runs/r1/events", "text/event-stream", ""},
    };
    for (const Expected& row : expected) {
        const auto found = std::find_if(fake.requests().cbegin(), fake.requests().cend(),
                                        [&](const HttpRequest& r) { return r.path == row.path; });
        // ASSERT stops the test here, because the lines below dereference the iterator.
        ASSERT_NE(found, fake.requests().cend()) << row.path;
        EXPECT_EQ(found->method, row.method) << row.path;
        EXPECT_EQ(found->headers.value("accept"), row.accept) << row.path;
        // The content type is expected on the GET requests as well, although they have no body.
        EXPECT_EQ(found->headers.value("content-type"), "application/json") << row.path;
        EXPECT_EQ(found->headers.value("authorization"), "Bearer tok-1") << row.path;
        EXPECT_EQ(found->body, row.body) << row.path;
    }
    // Comparing whole lists also proves that each signal came exactly once.
    EXPECT_EQ(seen.starting("created"), QStringList{R"(created r1 {"run_id":"r1","status":"queued"})"});
    EXPECT_EQ(seen.starting("run "), QStringList{R"(run ../x?y#z {"id":"../x?y#z"})"});
    EXPECT_EQ(seen.starting("artifacts"), QStringList{R"(artifacts r1 [{"id":"a"}])"});
    EXPECT_EQ(seen.starting("artifact "), QStringList{"artifact r1 ../plan.md 89504e470001 image/png"});
    EXPECT_EQ(seen.starting("approval"), QStringList{R"(approval r1 ap 1 {"apply_live_stage":true})"});
    EXPECT_EQ(seen.starting("event"), QStringList{R"(event r1 {"n":1})"});

    // A blank token sends no Authorization header.
    client.setToken(QStringLiteral("   "));
    client.fetchArtifacts(QStringLiteral("r1"));
    // The seventh request is the one sent after the token was blanked, so last() is the request to
    // look at.
    ASSERT_TRUE(fake.waitForRequests(7));
    EXPECT_FALSE(fake.requests().last().headers.contains("authorization"));
}

TEST_F(AgentServerClientTest, RefusedIdsAndAFarTokenSendNothingAndFailLikeAnUnreachableServer)
{
    Recorder seen(client);
    client.fetchRun(QStringLiteral("  "));
    // Percent-encoding leaves ".." unchanged and it would still mean the parent folder, so it is
    // refused as an id. "../plan.md" is accepted in the test above because its encoded slash makes
    // it an ordinary segment.
    client.fetchArtifact(QStringLiteral("r1"), QStringLiteral(".."));
    client.submitApproval(QString(), QStringLiteral("a"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.starting("failed").size() == 3; }, 5000));
    EXPECT_EQ(seen.starting("failed"), QStringList({"failed fetchRun 0 No usable run id was given; nothing was sent. {}",
                                                    "failed fetchArtifact 0 No usable artifact id was given; nothing was sent. {}",
                                                    "failed submitApproval 0 No usable run id was given; nothing was sent. {}"}));
    // The ids appear as the client understood them: the blank run id is trimmed to nothing, which
    // leaves two spaces after "fetchRun", and the missing run id leaves two before "a".
    EXPECT_EQ(seen.starting("for"), QStringList({"for fetchRun  ", "for fetchArtifact r1 ..", "for submitApproval  a"}));

    // A blank stream id neither closes the open stream nor says anything.
    fake.routeStream("GET", "/v1/agent-runs/open/events", [](const HttpRequest&) {
        HttpStream stream;
        // The server keeps this stream open, so the "disconnected" line below can come only from
        // the client's own call.
        stream.end = HttpStream::End::StayOpen;
        return stream.add("data: {\"n\":1}\n\n");
    });
    client.connectEventStream(QStringLiteral("open"));
    ASSERT_TRUE(seen.waitFor(QStringLiteral("event open")));
    const qsizetype before = seen.lines.size();
    client.connectEventStream(QStringLiteral(" "));
    // No event loop runs between the call and this check, so it covers what the call emits
    // directly. The same holds for the "disconnected" line after disconnectEventStream().
    EXPECT_EQ(seen.lines.size(), before);
    client.disconnectEventStream();
    EXPECT_EQ(seen.lines.last(), QStringLiteral("disconnected open"));

    // A token bound for plain http elsewhere: nothing goes out, the failure comes at once.
    const qsizetype sent = fake.requests().size();
    client.setBaseUrl(QUrl(QStringLiteral("http://192.0.2.1:8765")));
    client.setToken(QStringLiteral("secret"));
    seen.lines.clear();
    client.createRun(QJsonObject{{"client_run_id", "c-9"}});
    client.connectEventStream(QStringLiteral("r9"));
    // Five lines are due: two for the failed createRun and three for the stream. The short limit
    // makes sure the refusal is not a network time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.lines.size() == 5; }, 2000));
    // "connected" comes first although createRun was called earlier: connectEventStream emits it
    // during the call, while the failures are delivered later from the event loop, in call order.
    EXPECT_EQ(seen.lines[0], QStringLiteral("connected r9"));
    EXPECT_TRUE(seen.lines[1].startsWith(QStringLiteral("failed createRun 0 The agent server token is sent only over https")));
    // A run being created has no server id yet, so the failure carries the client_run_id from the
    // request body in its place.
    EXPECT_EQ(seen.lines[2], QStringLiteral("for createRun c-9 "));
    EXPECT_TRUE(seen.lines[3].startsWith(QStringLiteral("stream failed r9 0 The agent server token")));
    EXPECT_EQ(seen.lines[4], QStringLiteral("disconnected r9"));
    // The refusal explains itself without repeating the token in any signal text.
    EXPECT_FALSE(seen.lines.join('\n').contains(QStringLiteral("secret")));
    EXPECT_EQ(fake.requests().size(), sent);

    // The address shown and saved loses its user-info; an empty URL keeps the previous one.
    client.setBaseUrl(QUrl(QStringLiteral("http://user:pw@127.0.0.1:9/base")));
    client.setBaseUrl(QUrl());
    EXPECT_EQ(client.displayBaseUrl().toString(), QStringLiteral("http://127.0.0.1:9/base"));
}

// The requests run side by side and finish in no fixed order, so the lines are searched for
// instead of being read by index.
TEST_F(AgentServerClientTest, FailedRepliesReportTheirTextStatusAndBody)
{
    Recorder seen(client);
    // The message is the trimmed text of "error", while the body is passed on with its blanks
    // untouched.
    fake.route("GET", "/v1/agent-runs/gone", HttpResponse(404, "application/json", R"({"error":"  no such run  "})"));
    // With an empty body there is no "error" text to show, so the message falls back to the
    // network layer's own wording.
    fake.route("GET", "/v1/agent-runs/bad/artifacts", HttpResponse(502, "text/plain", ""));
    // An "error" that is an object and not a string is shown as its compact JSON, so message and
    // body both appear in the line.
    fake.route("GET", "/v1/agent-runs/obj", HttpResponse(500, "application/json", R"({"error":{"code":1}})"));
    // A JSON array with status 200 still counts as success, but it is no object, so the signal
    // carries an empty one: "run list {}".
    fake.route("GET", "/v1/agent-runs/list", HttpResponse(200, "application/json", "[1,2]"));
    // An empty body is a success too. No run id can be read from it, which is why the expected
    // line "created  {}" has two spaces.
    fake.route("POST", "/v1/agent-runs", HttpResponse(200, "application/json", ""));
    fake.route("GET", "/v1/agent-runs/slow", [](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    // The first value limits plain requests and the second the event stream, both in milliseconds.
    // Only the first matters here; it ends the request that is never answered.
    client.setTimeouts(300, 120000);
    client.fetchRun(QStringLiteral("gone"));
    client.fetchArtifacts(QStringLiteral("bad"));
    client.fetchRun(QStringLiteral("obj"));
    client.fetchRun(QStringLiteral("list"));
    client.createRun(QJsonObject{{"client_run_id", "c-2"}});
    client.fetchRun(QStringLiteral("slow"));
    // The five answered requests give at most eight lines, three failures with two each and two
    // successes with one each. A ninth line therefore means that the unanswered request has failed
    // too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.lines.size() >= 9; }, 20000)) << seen.lines.join('\n').toStdString();
    EXPECT_TRUE(seen.lines.contains(R"(failed fetchRun 404 no such run {"error":"  no such run  "})"));
    EXPECT_TRUE(seen.lines.contains(R"(for fetchRun gone )"));
    const QStringList failed = seen.starting("failed fetchArtifacts 502 ");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("server replied"))) << failed[0].toStdString();
    EXPECT_TRUE(seen.lines.contains(R"(failed fetchRun 500 {"error":{"code":1}} {"error":{"code":1}})"));
    EXPECT_TRUE(seen.lines.contains(QStringLiteral("run list {}")));
    EXPECT_TRUE(seen.lines.contains(QStringLiteral("created  {}")));
    // Status 0 means that no HTTP reply came, so this prefix leaves out the 404 and 500 failures
    // of the same operation.
    const QStringList slow = seen.starting("failed fetchRun 0 ");
    ASSERT_EQ(slow.size(), 1) << "the silent reply times out";

    // Nothing listening: status 0 and the network layer's text; the stream connects, then fails.
    QTcpServer closed;
    // Listening and closing again yields a port on which nothing listens, so a connection to it is
    // refused at once instead of timing out. The port must be read before close(), after which the
    // server reports 0.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    client.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    seen.lines.clear();
    client.fetchRun(QStringLiteral("r"));
    client.connectEventStream(QStringLiteral("s"));
    // The request and the stream fail independently, so both are awaited; only the position of
    // "connected" is fixed.
    ASSERT_TRUE(seen.waitFor(QStringLiteral("disconnected s")));
    ASSERT_TRUE(seen.waitFor(QStringLiteral("for fetchRun")));
    EXPECT_EQ(seen.lines[0], QStringLiteral("connected s"));
    EXPECT_TRUE(seen.starting("failed fetchRun 0 Connection refused").size() == 1) << seen.lines.join('\n').toStdString();
    EXPECT_EQ(seen.starting("stream failed s 0 Connection refused").size(), 1) << seen.lines.join('\n').toStdString();
}

// One stream as the server writes it: the steps and how it ends.
struct StreamCase {
    const char* name;
    HttpStream stream;
    // The expected payloads as compact JSON, in arrival order, without the "event r " prefix of
    // the recorded line.
    QStringList events;
    QString failure; // start of the eventStreamFailed line, empty when none
};

// Builds a stream from pairs of bytes and a pause in milliseconds. The 0 passed to add() is the
// chunk size and means that each write goes out whole, so the block boundaries fall exactly where
// a case puts them.
HttpStream steps(std::initializer_list<std::pair<QByteArray, int>> writes, HttpStream::End end = HttpStream::End::Finish)
{
    HttpStream stream;
    for (const auto& write : writes)
        stream.add(write.first, 0, write.second);
    stream.end = end;
    return stream;
}

TEST_F(AgentServerClientTest, StreamCutterAndParserOverRealSockets)
{
    // There is no blank line at the end, so the block never completes. The limit must act on the
    // data still being buffered, or the client would go on collecting it.
    const QByteArray big = "data: " + QByteArray(8 * 1024 * 1024 + 16, 'x');
    // A blank line ends a block, and the data lines inside it are joined before parsing: "{"a":"
    // and "[1,2]}" give one event {"a":[1,2]}. Text that is no JSON object, and also the empty
    // object, is delivered under "raw". Blocks holding only comments or other fields give no
    // event. A block still lacking its blank line when the stream ends is dropped, so {"b":2} is
    // missing in that case, yet a regular end is no failure.
    const StreamCase cases[] = {
        {"block split across reads", steps({{"data: {\"a\"", 0}, {":1}\n", 30}, {"\n", 30}}), {R"({"a":1})"}, {}},
        {"crlf blocks and line ends", steps({{"data: {\"a\":1}\r\n\r\ndata: {\"b\":2}\r\n", 0}, {"\r\n", 30}}),
         {R"({"a":1})", R"({"b":2})"}, {}},
        {"comments only", steps({{": hello\n:there\n\n", 0}}), {}, {}},
        {"fields only", steps({{"event: tool.started\nid: 7\nretry: 10\n\n", 0}}), {}, {}},
        {"two-line json", steps({{"event: x\ndata: {\"a\":\ndata: [1,2]}\n\n", 0}}), {R"({"a":[1,2]})"}, {}},
        {"data without a space", steps({{"data:x\n\n", 0}}), {R"({"raw":"x"})"}, {}},
        {"plain text and empty object", steps({{"data: not json here\n\ndata: {}\n\n", 0}}),
         {R"({"raw":"not json here"})", R"({"raw":"{}"})"}, {}},
        {"last block without its blank line", steps({{"data: {\"a\":1}\n\ndata: {\"b\":2}\n", 0}}), {R"({"a":1})"}, {}},
        {"seven-byte chunks", HttpStream().add("data: {\"a\":1}\n\n: c\n\ndata: {\"b\":\"two\"}\r\n\r\n", 7), {R"({"a":1})", R"({"b":"two"})"}, {}},
        {"closed before the end", steps({{"data: {\"a\":1}\n\n", 0}, {"data: {\"b\"", 30}}, HttpStream::End::Cut),
         {R"({"a":1})"}, QStringLiteral("stream failed r 200 ")},
        {"error status", [] {
             // With an error status the body is read as an error reply and not as events, so its
             // "error" text becomes the message and the whole object is passed along.
             HttpStream s = steps({{R"({"error":"run is gone"})", 0}});
             s.status = 410;
             s.contentType = "application/json";
             return s;
         }(),
         {}, QStringLiteral("stream failed r 410 run is gone {\"error\":\"run is gone\"}")},
        {"block over 8 MiB", HttpStream().add("data: {\"a\":1}\n\n").add(big, 1024 * 1024), {R"({"a":1})"},
         QStringLiteral("stream failed r 200 Event stream block exceeds 8 MiB.")},
    };
    for (const StreamCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case gets its own client, so no buffered bytes or late signals of the case before
        // can reach this recorder.
        AgentServerClient streamClient;
        streamClient.setBaseUrl(QUrl(fake.baseUrl()));
        Recorder seen(streamClient);
        // The handler captures its own copy of the stream, so it does not depend on the loop's row
        // when the request arrives.
        const HttpStream stream = row.stream;
        fake.routeStream("GET", "/v1/agent-runs/r/events", [stream](const HttpRequest&) { return stream; });
        streamClient.connectEventStream(QStringLiteral("r"));
        ASSERT_TRUE(seen.waitFor(QStringLiteral("disconnected r")));
        QStringList events;
        // "event r " is eight characters long; what follows is the payload.
        for (const QString& line : seen.starting("event r "))
            events << line.mid(8);
        EXPECT_EQ(events, row.events);
        const QStringList failed = seen.starting("stream failed");
        if (row.failure.isEmpty()) {
            EXPECT_TRUE(failed.isEmpty()) << failed.join('\n').toStdString();
        } else {
            ASSERT_EQ(failed.size(), 1);
            EXPECT_TRUE(failed[0].startsWith(row.failure)) << failed[0].toStdString();
            // The failure must come directly before "disconnected", so a listener knows the reason
            // by the time the stream is reported closed.
            EXPECT_EQ(seen.lines.indexOf(failed[0]) + 1, seen.lines.indexOf(QStringLiteral("disconnected r")));
        }
        EXPECT_EQ(seen.lines.first(), QStringLiteral("connected r"));
        EXPECT_EQ(seen.lines.last(), QStringLiteral("disconnected r"));
    }
}

// The exact list checks two things: A is reported closed before B is reported connected, and
// nothing of A arrives afterwards.
TEST_F(AgentServerClientTest, OpeningBWhileAIsOpenClosesAFirstAndHearsNoMoreOfIt)
{
    Recorder seen(client);
    fake.routeStream("GET", "/v1/agent-runs/A/events", [](const HttpRequest&) {
        // A's second event is due after 150 ms, by which time the client has moved on to B.
        return steps({{"data: {\"n\":1}\n\n", 0}, {"data: {\"n\":2}\n\n", 150}}, HttpStream::End::StayOpen);
    });
    fake.routeStream("GET", "/v1/agent-runs/B/events", [](const HttpRequest&) {
        // B waits 300 ms before its only event, which leaves time for A's second event to show up
        // if the client were still listening to it.
        return steps({{"data: {\"n\":3}\n\n", 300}}, HttpStream::End::Finish);
    });
    client.connectEventStream(QStringLiteral("A"));
    ASSERT_TRUE(seen.waitFor(QStringLiteral("event A")));
    client.connectEventStream(QStringLiteral("B"));
    ASSERT_TRUE(seen.waitFor(QStringLiteral("disconnected B")));
    EXPECT_EQ(seen.lines, QStringList({"connected A", R"(event A {"n":1})", "disconnected A", "connected B",
                                       R"(event B {"n":3})", "disconnected B"}));
}

TEST_F(AgentServerClientTest, ASilentStreamFailsAfterItsTimeOut)
{
    Recorder seen(client);
    // The stream may stay silent for 250 ms, which the message reports as 0.25 s; the request
    // limit is set far higher so that it plays no part.
    client.setTimeouts(30000, 250);
    fake.routeStream("GET", "/v1/agent-runs/quiet/events", [](const HttpRequest&) {
        // The comment block sent after 150 ms yields no event line. After it the server stays open
        // but silent, so only the client's own limit can end the stream.
        return steps({{"data: {\"n\":1}\n\n", 0}, {": keep-alive\n\n", 150}}, HttpStream::End::StayOpen);
    });
    client.connectEventStream(QStringLiteral("quiet"));
    ASSERT_TRUE(seen.waitFor(QStringLiteral("disconnected quiet")));
    // The status is 200 and not 0, because the reply's headers had arrived before the silence
    // began.
    EXPECT_EQ(seen.lines, QStringList({"connected quiet", R"(event quiet {"n":1})",
                                       "stream failed quiet 200 The event stream sent nothing for 0.25 s. {}",
                                       "disconnected quiet"}));
}

} // namespace
