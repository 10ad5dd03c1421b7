#pragma once

#include <QJsonObject>

namespace Agentic {

// The read-only integrity report over the results the turn's other tools gave (tool name to
// result object): "warnings", "recommendations", "findings" (severity, title, detail) and the
// one-line "summary". A missing or mistyped value reads as its default; it never fails.
QJsonObject executeRepositoryIntegrityReview(const QJsonObject& toolResults);

} // namespace Agentic
