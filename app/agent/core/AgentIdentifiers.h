#pragma once

#include <QString>

// The identifiers, digests and time stamps of the agent's records. Any thread.
namespace Agentic {

// A new random UUID: 36 lower-case characters in the groups 8-4-4-4-12, without braces.
QString newLowerUuid();
// The SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
QString sha256Hex(const QString& text);
// The current UTC time as yyyy-MM-ddTHH:mm:ss.zzzZ.
QString currentUtcTimestamp();

} // namespace Agentic
