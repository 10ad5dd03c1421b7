#pragma once

#include <functional>

class QUrl;

namespace brantel {

// Opens an address in the user's web browser (or a local file in its program). Every caller goes
// through here, so that tests record what would have been opened instead of starting a browser.
// False when nothing could open it.
bool openUrl(const QUrl& url);

// Replaces the opener (tests); an empty function restores the desktop's.
using UrlOpenerFunction = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpenerFunction opener);

} // namespace brantel
