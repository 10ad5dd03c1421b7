#pragma once

#include <QFont>
#include <QJsonObject>

#include "ReviewFragments.h"

class QTextCursor;

namespace brantel::ai {

// Inserts a review at the cursor (which ends after it) and logs its lines at info level: icons in
// the icon font, the banner demi-bold, findings coloured by severity. Nothing is cleared first;
// texts from the review always go in as plain text.
void insertReview(QTextCursor& cursor, const QJsonObject& review, const QFont& iconFont);

} // namespace brantel::ai
