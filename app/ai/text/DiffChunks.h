#pragma once

#include <QString>
#include <QStringList>

// A diff too large for a model's context, cut into chunks that each fit one request, and the
// summaries the model writes of them tidied. Pure text work, any thread; sizes are UTF-16 units.
namespace brantel::ai {

// Twice the AI "context_size" text (base 10) clamped to 4000 .. 16000; 12000 when the text is
// missing, not a number or below 1.
int chunkLimitFromContextSize(const QString& contextSize);
// The diff's lines gathered into chunks of at most the limit; a new chunk starts at a section
// boundary ("diff --git ", "# New files:", "# - ") once the current one would overflow. A section
// longer than the limit is cut with splitOversizeChunk. No chunk is empty.
QStringList splitDiffIntoChunks(const QString& diff, int limit);
// Consecutive pieces of at most the limit, untrimmed. A cut never falls inside a surrogate pair:
// it moves back one unit (a piece may then be one unit short).
QStringList splitOversizeChunk(const QString& text, int limit);
// Think blocks and Markdown fences dropped, trimmed.
QString cleanChunkSummary(const QString& text);

} // namespace brantel::ai
