#pragma once

#include <QString>

namespace brantel::hosting {

// One writer at a time per local folder in this process: an SFTP clone or import claims the
// folder it writes into and keeps the claim until its worker has ended, so that a second start
// into that folder is refused while a cancelled first one may still write there. A folder is
// named by its canonical path (that of its nearest existing folder, before it exists). Any thread.
class LocalFolderClaim {
public:
    explicit LocalFolderClaim(const QString& folder);
    ~LocalFolderClaim();
    LocalFolderClaim(const LocalFolderClaim&) = delete;
    LocalFolderClaim& operator=(const LocalFolderClaim&) = delete;

    // False when another claim held the folder at construction.
    bool held() const { return !key.isEmpty(); }

private:
    QString key;
};

} // namespace brantel::hosting
