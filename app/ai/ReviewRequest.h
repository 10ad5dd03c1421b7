#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

// The review request of a diff for one remote provider, built from the AI settings read afresh
// (GUI thread). A request that carries a key goes only to https or a loopback address.
namespace brantel::ai {

struct ReviewRequestPlan {
    bool send = false;
    QNetworkRequest request;
    QByteArray body;
    // Why nothing is sent, or what was sent, for the info log (no key, no diff).
    QString infoLine;
    // Shown instead of sending: a warning box (title, text) and, when not empty, the view's text.
    QString boxTitle;
    QString boxText;
    QString viewText;
};

// The request of the canonical provider ("Llama Server", "OpenAI", "Claude", anything else the
// collaboration server) for the diff; not for the local model. automatic: the automatic AI run,
// which only logs a missing server address.
ReviewRequestPlan planReviewRequest(const QString& provider, const QString& diff, bool automatic);

// The transfer time-out of review requests, their stored copies' uploads and fetches included:
// AI "analysis_timeout_ms" (see analysisTimeoutMs), or the test's.
int reviewTimeoutMs();
// Test-only: the transfer time-out of review requests in milliseconds (0: the setting's).
void setAnalysisTimeoutForTesting(int milliseconds);

} // namespace brantel::ai
