/*
 * Keeps the list of opened tree roots in a JSON file, with opening times, counters and the
 * repository last selected under each. Every change loads the file, edits one entry and writes the
 * whole document back; nothing is cached between calls. Entries are found by root path, and the
 * paths passed in go through cleanedPath before they are compared. Loading also converts an older
 * object layout into the array that the other functions expect.
 */
#include "RecentTreeRoots.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include "AppData.h"
#include "DicVar.h"
#include "FileData.h"
#include "Folder.h"
#include "TreeRows.h"

namespace brantel::tree {

using Vantorel::DicDocument;
using Vantorel::DicVar;
using Vantorel::FileData;
using Vantorel::GameVar;
using Vantorel::Str;

namespace {

// Local time in ISO form, with fields from year down to second, so comparing two of these texts as
// strings also compares the times. The sort in readRecentTreeRoots relies on that.
QString nowIsoText() {
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// Asks has() first, because the setters below use get() to reach keys that a new entry does not
// hold yet. A missing key reads as empty text.
QString textOf(DicVar& entry, const char* key) {
    return entry.has(key) ? fromStr(entry.get(key)->getValue()) : QString();
}

// Missing, non-numeric and out-of-range text all give 0: " 12 " reads as 12, "abc" as 0.
int intOf(DicVar& entry, const char* key) {
    bool ok = false;
    const int value = textOf(entry, key).trimmed().toInt(&ok);
    return ok ? value : 0;
}

void setText(DicVar& entry, const char* key, const QString& value) {
    entry.get(key)->setString(toStr(value).c_str());
}

void setInteger(DicVar& entry, const char* key, int value) {
    DicVar* node = entry.get(key);
    node->reset();
    node->setValueAndType(Str::number(value), GameVar::TypeInt);
}

// Only an object with a non-empty root_path counts as an entry; the conversion in
// loadRecentTreeRoots drops everything else.
bool isEntry(DicVar& node) {
    return node.getKind() == DicVar::KindObject && node.has("root_path") &&
           !node.get("root_path")->getValue().isEmpty();
}

// root has to be cleaned already; normalizeStored only decides whether the stored side is cleaned
// as well. The result points into entries, so it is usable only while the document lives.
DicVar* findEntry(DicVar& entries, const QString& root, bool normalizeStored) {
    for (DicVar& entry : entries.getChildren()) {
        const QString stored = textOf(entry, "root_path");
        if ((normalizeStored ? cleanedPath(stored) : stored) == root)
            return &entry;
    }
    return nullptr;
}

DicVar& entryArray(DicDocument& document) {
    DicVar& entries = document.getRoot();
    if (entries.getKind() != DicVar::KindArray)
        entries.setKind(DicVar::KindArray);
    return entries;
}

} // namespace

// True means the file was opened and handed to the parser, not that its content had the expected
// shape. On false the document is left as it was.
bool readJsonStateFile(const Str& path, DicDocument& document) {
    if (!Vantorel::fileExists(path))
        return false;
    std::unique_ptr<FileData> data(FileData::open(path));
    if (!data)
        return false;
    document.parse(data.get());
    return true;
}

Str stateFolder() {
    const Str folder = brantel::appDataFolder();
    // createFolder returns an object the caller owns. Only the folder on disk is wanted, so the
    // object is deleted at once.
    if (!Vantorel::fileExists(folder))
        delete Vantorel::createFolder(folder, false);
    return folder;
}

Str recentTreeRootsPath() {
    // The name is appended without a separator, so the folder text has to end in one.
    return brantel::appDataFolder() + Str("recent_tree_roots.json");
}

// When the file cannot be read the result is false, but the document is already an empty array.
// Callers that only want to add an entry can therefore ignore the result.
bool loadRecentTreeRoots(DicDocument& document) {
    document.clear();
    document.getRoot().setKind(DicVar::KindArray);
    stateFolder();
    if (!readJsonStateFile(recentTreeRootsPath(), document))
        return false;
    DicVar& top = document.getRoot();
    if (top.getKind() == DicVar::KindArray)
        return true;
    DicVar collected;
    collected.setKind(DicVar::KindArray);
    // Accepts entries directly under the top object or one level further down. An object with one
    // member that is an entry and another holding two entries becomes an array of three; anything
    // nested deeper is not picked up.
    for (DicVar& member : top.getChildren()) {
        if (isEntry(member)) {
            collected.append(member);
            continue;
        }
        for (DicVar& inner : member.getChildren())
            if (isEntry(inner))
                collected.append(inner);
    }
    // Cleared only after collecting, since the members being walked belong to this document.
    document.clear();
    document.getRoot().copyFrom(collected);
    if (document.getRoot().getKind() != DicVar::KindArray) {
        document.clear();
        document.getRoot().setKind(DicVar::KindArray);
    }
    // Written back at once, so the next load finds an array and returns early.
    document.write(recentTreeRootsPath());
    return true;
}

void recordRecentTreeRoot(const QString& rootText, const QString& repoPath, int repoCount) {
    const QString root = cleanedPath(rootText);
    if (root.isEmpty())
        return;
    DicDocument document;
    loadRecentTreeRoots(document);
    DicVar& entries = entryArray(document);
    const QString now = nowIsoText();
    const QString selected = repoPath.trimmed();
    // Shared by both cases below. first_opened is set only on creation, and an empty selection
    // leaves the stored one of an existing entry in place.
    auto fill = [&](DicVar& entry, bool created) {
        setText(entry, "root_path", root);
        if (created)
            setText(entry, "first_opened", now);
        setText(entry, "last_opened", now);
        setInteger(entry, "repo_count", repoCount);
        if (!created && !selected.isEmpty())
            setText(entry, "selected_repo_path", QString(selected).replace(QLatin1Char('\\'), QLatin1Char('/')));
    };
    if (DicVar* entry = findEntry(entries, root, false)) {
        // An unreadable counter reads as 0, so it becomes 1 on this opening.
        const int times = intOf(*entry, "times_opened");
        fill(*entry, false);
        setInteger(*entry, "times_opened", times + 1);
    } else {
        DicVar created;
        fill(created, true);
        setInteger(created, "times_opened", 1);
        if (!selected.isEmpty())
            setText(created, "selected_repo_path", QString(selected).replace(QLatin1Char('\\'), QLatin1Char('/')));
        entries.append(created);
    }
    document.write(recentTreeRootsPath());
}

// Records a selection without counting an opening. An existing entry keeps its last_opened, and so
// its place in the sorted list.
void rememberRecentRootSelection(const QString& rootText, const QString& repoText) {
    const QString root = cleanedPath(rootText);
    const QString repo = cleanedPath(repoText);
    if (root.isEmpty() || repo.isEmpty())
        return;
    DicDocument document;
    loadRecentTreeRoots(document);
    DicVar& entries = entryArray(document);
    if (DicVar* entry = findEntry(entries, root, true)) {
        setText(*entry, "selected_repo_path", repo);
    } else {
        const QString now = nowIsoText();
        DicVar created;
        setText(created, "root_path", root);
        setText(created, "first_opened", now);
        setText(created, "last_opened", now);
        setInteger(created, "repo_count", 0);
        // Starts at 0 so that the first recordRecentTreeRoot for this root brings it to 1.
        setInteger(created, "times_opened", 0);
        setText(created, "selected_repo_path", repo);
        entries.append(created);
    }
    document.write(recentTreeRootsPath());
}

// Empty text stands for every case without an answer: blank root, unreadable file, unknown root or
// no stored selection.
QString recentRootSelection(const QString& rootText) {
    const QString root = cleanedPath(rootText);
    if (root.isEmpty())
        return QString();
    DicDocument document;
    if (!loadRecentTreeRoots(document) || document.getRoot().getKind() != DicVar::KindArray)
        return QString();
    if (DicVar* entry = findEntry(document.getRoot(), root, true))
        return cleanedPath(textOf(*entry, "selected_repo_path"));
    return QString();
}

QList<RecentTreeRoot> readRecentTreeRoots() {
    QList<RecentTreeRoot> records;
    DicDocument document;
    loadRecentTreeRoots(document);
    for (DicVar& entry : document.getRoot().getChildren()) {
        const QString root = textOf(entry, "root_path").trimmed();
        // Skips members without a root path, which would otherwise appear as blank records.
        if (root.isEmpty())
            continue;
        RecentTreeRoot record;
        record.rootPath = cleanedPath(root);
        record.lastOpened = textOf(entry, "last_opened").trimmed();
        record.repoCount = intOf(entry, "repo_count");
        record.timesOpened = intOf(entry, "times_opened");
        record.selectedRepoPath = textOf(entry, "selected_repo_path").trimmed();
        // Roots whose folder is gone stay in the list and are only marked, so the caller decides
        // how to show them.
        record.exists = QFileInfo::exists(record.rootPath);
        records.append(record);
    }
    // Newest first. Records without a last_opened text sort to the end, and the order among equal
    // times is not defined.
    std::sort(records.begin(), records.end(),
              [](const RecentTreeRoot& a, const RecentTreeRoot& b) { return a.lastOpened > b.lastOpened; });
    return records;
}

void clearRecentTreeRoots() {
    DicDocument document;
    // Writes an empty array instead of deleting the file, so the next load still finds the
    // expected layout.
    document.getRoot().setKind(DicVar::KindArray);
    document.write(recentTreeRootsPath());
}

} // namespace brantel::tree
