/*
 * Reads and rewrites the session file, going back to the disk at each call. updateSessionFile
 * works through the shared sessionDocument, while sessionFileText parses into a document of its
 * own and leaves the shared one as it is.
 */
#include "SessionFile.h"

#include <memory>

#include "AppData.h"
#include "FileData.h"
#include "Folder.h"
#include "Log.h"
#include "SettingsStores.h"

namespace brantel {

using Vantorel::FileData;
using Vantorel::Log;
using Vantorel::Str;

Str sessionFilePath() {
    const Str folder = appDataFolder();
    if (!Vantorel::fileExists(folder))
        delete Vantorel::createFolder(folder, false);
    return folder + Str("session.json");
}

bool updateSessionFile(const std::function<void(Vantorel::DicDocument& session)>& change) {
    const Str path = sessionFilePath();
    std::unique_ptr<FileData> data;
    if (Vantorel::fileExists(path)) {
        data.reset(FileData::open(path));
        if (!data) {
            Log::errorf("Unable to open %s", path.c_str());
            return false;
        }
    }
    // Keys set in sessionDocument but not yet saved are dropped here. Without a file, parse
    // receives a null pointer.
    sessionDocument.clear();
    sessionDocument.parse(data.get());
    change(sessionDocument);
    return sessionDocument.saveAs(path);
}

Str sessionFileText(const char* key) {
    const Str path = sessionFilePath();
    if (!Vantorel::fileExists(path))
        return Str("");
    std::unique_ptr<FileData> data(FileData::open(path));
    if (!data)
        return Str("");
    // A local document, so that reading a key cannot discard unsaved changes in sessionDocument.
    Vantorel::DicDocument document;
    document.parse(data.get());
    return document.getString(key, Str(""));
}

} // namespace brantel
