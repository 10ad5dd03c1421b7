#include "UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace brantel {

namespace {

UrlOpenerFunction& installedOpener() {
    static UrlOpenerFunction opener;
    return opener;
}

} // namespace

bool openUrl(const QUrl& url) {
    if (const UrlOpenerFunction& opener = installedOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

void setUrlOpener(UrlOpenerFunction opener) {
    installedOpener() = std::move(opener);
}

} // namespace brantel
