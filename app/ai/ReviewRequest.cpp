/*
 * Builds the HTTP request and JSON body with which a provider is asked to review a diff, and
 * decides whether it may be sent at all. planReviewRequest takes one branch per provider: the
 * branch either fills request and body and runs on to the common end, which serialises the body
 * and sets send, or returns early with send still false. The key check for the two providers that
 * need one sits in usableKey, which also writes the refusal into the plan.
 */
#include "ReviewRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "AiProviders.h"
#include "AiProviderRequest.h"
#include "RequestGuard.h"
#include "AiRequestSettings.h"
#include "CommitMessageStyle.h"
#include "ReviewText.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

// Zero or less means no override. It lasts for the whole process, so a test that sets it has to
// put it back to 0.
int testTimeoutMs = 0;

// The content needs no escaping by the caller: quotes and line breaks of a diff are escaped when
// the document is serialised.
QJsonObject chatMessage(const char* role, const QString& content) {
    return QJsonObject{{QStringLiteral("role"), QLatin1String(role)}, {QStringLiteral("content"), content}};
}

QNetworkRequest reviewRequest(const QUrl& url, bool acceptJson) {
    return aiJsonRequest(url, reviewTimeoutMs(), acceptJson);
}

// The provider's key when set and its address may carry it; else empty with the box to show.
QString usableKey(ReviewRequestPlan& plan, const char* keyName, const char* title, const QString& url) {
    const QString key = readAiSetting(keyName);
    // Set before the checks because both refusals are worded with it, and cleared again on
    // success, so a plan that may go out carries no box title.
    plan.boxTitle = QLatin1String(title);
    if (key.isEmpty()) {
        plan.boxText = QStringLiteral("%1 API key is not configured in Global Settings -> AI.").arg(plan.boxTitle);
        return QString();
    }
    if (!keyMayTravelTo(QUrl(url))) {
        // Both values go in through one arg call, so a percent sequence in the address, such as
        // %2F, is not taken for a place marker.
        plan.boxText = QStringLiteral("%1 API key is not sent to %2: the address must use https or be a loopback "
                                      "address. Check the %1 address in settings.json.")
                           .arg(plan.boxTitle, url);
        plan.infoLine = plan.boxText + QLatin1Char('\n');
        return QString();
    }
    plan.boxTitle.clear();
    return key;
}

} // namespace

// A positive test value wins over the setting; reviewRequest asks here for each request it builds,
// so a change counts from the next plan on.
int reviewTimeoutMs() {
    return testTimeoutMs > 0 ? testTimeoutMs : analysisTimeoutMs();
}

void setAnalysisTimeoutForTesting(int milliseconds) {
    testTimeoutMs = milliseconds;
}

ReviewRequestPlan planReviewRequest(const QString& provider, const QString& diff, bool automatic) {
    ReviewRequestPlan plan;
    const QString instruction = securityReviewInstruction();
    QJsonObject body;
    // Provider names are compared exactly. A name in another spelling or case matches none of the
    // three and ends in the last branch, the collaboration server's.
    if (provider == QLatin1String(llamaServerProvider)) {
        const QString address = storedAiText("local_llm_address");
        if (address.isEmpty()) {
            plan.infoLine = QStringLiteral("Llama server address not defined, please set at Settings->Credentials->AI\n");
            if (!automatic)
                plan.viewText = plan.infoLine;
            return plan;
        }
        // Whatever user name and password the address carries stay out of the log.
        plan.infoLine = QStringLiteral("Llama Server Address: ") +
                        QUrl(address, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo) + QLatin1Char('\n');
        // While this stays false the body gets no model member at all, rather than an empty one.
        bool hasModel = false;
        const QString model = storedAiText("model_name", &hasModel);
        if (hasModel)
            body.insert(QStringLiteral("model"), model);
        body.insert(QStringLiteral("temperature"), 0.2);
        body.insert(QStringLiteral("max_tokens"), analysisMaxTokensFrom(readAiSetting("analysis_max_tokens")));
        body.insert(QStringLiteral("stream"), false);
        body.insert(QStringLiteral("messages"),
                    QJsonArray{chatMessage("system", instruction),
                               chatMessage("user", QStringLiteral("/no_think\nAnalyze this diff and return only the JSON "
                                                                  "object described by the system instructions:\n\n") +
                                                       diff)});
        // The stored address is used whole, with no path appended, so the setting has to name the
        // complete endpoint. A user name and password in it are dropped from the log line only,
        // not from this request.
        plan.request = reviewRequest(QUrl(address), false);
    } else if (provider == QLatin1String(openAiProvider)) {
        // The same string goes through the key check and into the request, so the address that was
        // checked is the one that receives the key.
        const QString url = openAiChatCompletionsUrl().toString();
        const QString key = usableKey(plan, "openai_key", "OpenAI", url);
        // usableKey has already filled in the box, and send is still false, so the plan can go
        // back as it is.
        if (key.isEmpty())
            return plan;
        const QString model = openAiModelName();
        body.insert(QStringLiteral("model"), model);
        body.insert(QStringLiteral("temperature"), 0.1);
        body.insert(QStringLiteral("max_completion_tokens"), 1200);
        body.insert(QStringLiteral("messages"), QJsonArray{chatMessage("system", instruction), chatMessage("user", diff)});
        // Makes the provider hold its answer to the schema; the Llama and Claude branches send no
        // schema and depend on the instruction text.
        body.insert(QStringLiteral("response_format"),
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("json_schema")},
                                {QStringLiteral("json_schema"),
                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("brantel_commit_analysis")},
                                             {QStringLiteral("strict"), true},
                                             {QStringLiteral("schema"), securityAnalysisJsonSchema()}}}});
        plan.request = reviewRequest(QUrl(url), true);
        addOpenAiKey(plan.request, key);
        plan.infoLine = QStringLiteral("Sending OpenAI AI analysis request to model ") + model + QLatin1Char('\n');
    } else if (provider == QLatin1String(claudeProvider)) {
        const QString url = anthropicMessagesUrl().toString();
        const QString key = usableKey(plan, "claude_key", "Claude", url);
        if (key.isEmpty())
            return plan;
        const QString model = claudeModelName();
        body.insert(QStringLiteral("model"), model);
        // Anthropic's messages API takes the system prompt as a member of its own, not as a
        // message with the role "system".
        body.insert(QStringLiteral("system"), instruction);
        body.insert(QStringLiteral("max_tokens"), 1200);
        body.insert(QStringLiteral("messages"), QJsonArray{chatMessage("user", diff)});
        plan.request = reviewRequest(QUrl(url), true);
        addAnthropicKey(plan.request, key);
        plan.infoLine = QStringLiteral("Sending request to Claude model ") + model + QLatin1Char('\n');
    } else {
        // The body below holds the diff alone, without e-mail address or activation code, hence
        // CarriesNoAccount. The instruction is not sent either.
        if (!collaborationServerConfigured("AI analysis", CollaborationRequest::CarriesNoAccount)) {
            if (!automatic)
                plan.viewText = QStringLiteral("AI analysis: no collaboration server is configured "
                                               "(\"collaboration_server_url\" in settings.json); nothing is sent.");
            return plan;
        }
        body.insert(QStringLiteral("diff"), diff);
        plan.request = reviewRequest(QUrl(toQString(collaborationServerBaseUrl) + QStringLiteral("/analyze_commit")), false);
    }
    plan.body = QJsonDocument(body).toJson(QJsonDocument::Indented);
    plan.send = true;
    return plan;
}

} // namespace brantel::ai
