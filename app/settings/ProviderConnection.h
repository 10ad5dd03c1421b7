#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

// The settings window's requests to the AI providers and the agent server: one request waited
// for in a local event loop under a time limit (the window keeps painting), the providers'
// connection test and their model lists. Plain work on the GUI thread; the widgets only show
// what comes back. Keys go only where keyMayTravelTo allows, and nothing here logs one.
namespace brantel::settings {

// What a bounded request brought back.
struct BoundedReply {
    int status = 0; // the HTTP status, 0 without one
    qint64 latencyMs = 0;
    QByteArray body;
    bool timedOut = false;
    bool failed = false; // the reply reported an error (its text in errorString)
    QString errorString;
};

// Sends the request (GET without a body verb "GET", else POST of the body) through a network
// access manager of its own and waits until it finishes or limitMs pass; a request still running
// then is aborted and waited for at most abortWaitMs more. The latency covers both waits.
BoundedReply sendBounded(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, int limitMs,
                         int abortWaitMs = 1000);

// The time limits of the provider requests (8000 ms) and of the agent server's health test
// (7000 ms); tests shorten them (0 restores the default).
int providerTimeLimitMs();
int agentServerTimeLimitMs();
void setConnectionTimeLimitsForTesting(int providerMs, int agentServerMs);

// The providers' fixed texts: "Llama server", "OpenAI", "Claude" and "Llama Server Test",
// "OpenAI Test", "Claude Test".
QString providerDisplayName(const QString& provider);
QString providerTestTitle(const QString& provider);

// What the connection test takes from the page: the provider's combo text, the "Local LLM
// Address" and "Model Name" fields for "Llama Server", else the provider's key field and the
// model combo's data; nothing trimmed yet.
struct ProviderTestInput {
    QString provider;
    QString address;
    QString key;
    QString model;
};

struct ProviderTestResult {
    QString url;
    QString model;
    int status = 0;
    qint64 latencyMs = 0;
    QString error;
    QString reply;
    bool success = false;
};

// The warning that stops the test before anything is sent ("OpenAI API key is empty.", ...), or
// an empty text. A key whose address is neither https nor this machine is refused here too.
QString providerTestRefusal(const ProviderTestInput& input);
// Sends the provider's health-check chat request and reads the reply. A reply carrying an
// "error" object fails, whatever its status.
ProviderTestResult runProviderTest(const ProviderTestInput& input);

// The model lists of OpenAI (chat models only) and Anthropic ("claude..." ids).
enum class ModelVendor { OpenAi, Claude };
struct ModelListResult {
    int status = 0;
    qint64 latencyMs = 0;
    QString snippet; // the body's first 220 characters, white space simplified
    QString error;   // empty when the list was read
    QStringList ids; // taken ids, each once, sorted without regard to case
};
// "OpenAI API key is empty." and the like, or an empty text (as providerTestRefusal).
QString modelListRefusal(ModelVendor vendor, const QString& key);
ModelListResult queryModelList(ModelVendor vendor, const QString& key);

// True for OpenAI ids of chat models (gpt*, chatgpt*, o*, *codex*), false for audio, image,
// embedding and the other kinds.
bool isChatModelId(const QString& id);

} // namespace brantel::settings
