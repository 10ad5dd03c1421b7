#pragma once

#include <QString>

namespace brantel {

// Values "protected for the current user": AES-256-GCM under a random per-user key kept in its
// own owner-only file in the application-data folder. A protected text carries a marker
// prefix, so an older plain value still reads (it is returned as it stands). One component
// serves every caller (the tree's server keys, the credentials stores).
// Empty when protection is impossible (no key file).
QString protectValue(const QString& plain);
// The plain text; empty when a protected text cannot be opened (wrong key, damaged text).
QString unprotectValue(const QString& stored);
// As above, telling a text that could not be opened (false) from an empty value.
bool unprotectValue(const QString& stored, QString* plain);
bool isProtectedValue(const QString& stored);

} // namespace brantel
