#pragma once

#include <QString>

namespace brantel::tree {

// Values "protected for the current user": AES-256-GCM under a random per-user key kept in its
// own owner-only file in the application-data folder. A protected text carries a marker
// prefix, so an older plain value still reads (it is returned as it stands).
QString protectValue(const QString& plain);
// The plain text; empty when a protected text cannot be opened (wrong key, damaged text).
QString unprotectValue(const QString& stored);
bool isProtectedValue(const QString& stored);

} // namespace brantel::tree
