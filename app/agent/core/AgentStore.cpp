#include "AgentStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>
#include <vector>

#include <sys/stat.h>

#include "AgentIdentifiers.h"
#include "AgentJsonFile.h"
#include "AgentPathRules.h"
#include "Log.h"

namespace Agentic {

namespace {

// Store paths join a clean folder and one plain name, so they are clean already.
QString storePath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

bool existsAt(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Each damaged bundle is reported once per process, however often the history is listed.
void reportSkippedRun(const QString& path, const QString& problem) {
    static std::mutex mutex;
    static QSet<QString> reported;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    Vantorel::Log::warningf("Saved agent run skipped: %s is %s\n", path.toUtf8().constData(),
                            problem.toUtf8().constData());
}

QString definitionsRootPath() {
    const QString root = agentsRootPath();
    return root.isEmpty() ? QString() : storePath(root, QStringLiteral("definitions"));
}

QString threadsRootPath() {
    const QString root = agentsRootPath();
    return root.isEmpty() ? QString() : storePath(root, QStringLiteral("threads"));
}

QString textAt(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

// A run's bundle folder is named by its id; a server that hands out an id again gets "<id>-2",
// "<id>-3", ... for its later runs, so that no saved run is overwritten by another.
constexpr int maxRunFolderSuffix = 1000;

QString runFolderName(const QString& runId, int serial) {
    return serial <= 1 ? runId : QStringLiteral("%1-%2").arg(runId).arg(serial);
}

// The same run saved again: the id, the start and the repository agree.
bool isSameRun(const QJsonObject& stored, const AgentRun& run) {
    const AgentRun saved = AgentRun::fromJson(stored.value(QLatin1String("run")).toObject());
    return saved.id == run.id && saved.started_at_utc == run.started_at_utc &&
           cleanPathText(saved.repo_path) == cleanPathText(run.repo_path);
}

// Whether a saved run asked for the approval: in its own events or in the server's saved with it.
bool holdsApprovalRequest(const QJsonObject& stored, const QString& approvalId) {
    const auto holds = [&approvalId](const QJsonArray& events) {
        return std::any_of(events.cbegin(), events.cend(), [&approvalId](const QJsonValue& value) {
            const QJsonObject event = value.toObject();
            return textAt(event, "type") == QLatin1String("approval.requested") &&
                   textAt(event.value(QLatin1String("data")).toObject(), "approval_id") == approvalId;
        });
    };
    return holds(stored.value(QLatin1String("approval_events")).toArray()) ||
           holds(stored.value(QLatin1String("run"))
                     .toObject()
                     .value(QLatin1String("final_output_json"))
                     .toObject()
                     .value(QLatin1String("events"))
                     .toArray());
}

} // namespace

QString agentAppDataFolder() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty())
        return QString();
    QDir().mkpath(location);
    return location + QLatin1Char('/');
}

QString agentsRootPath() {
    const QString appData = agentAppDataFolder();
    return appData.isEmpty() ? QString() : cleanPathText(appData + QStringLiteral("/agents"));
}

QString agentRunsRootPath() {
    const QString root = agentsRootPath();
    return root.isEmpty() ? QString() : storePath(root, QStringLiteral("runs"));
}

QString agentThreadId(const QString& agentId, const QString& repoPath) {
    return QStringLiteral("thread-") + sha256Hex(agentId + QLatin1Char('|') + cleanPathText(repoPath)).left(24);
}

bool isPlainRunFolderName(const QString& runId) {
    if (runId.isEmpty() || runId == QLatin1String(".") || runId == QLatin1String(".."))
        return false;
    for (const QChar c : runId) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QStringList agentBundleFileNames() {
    return {QStringLiteral("definition.json"),      QStringLiteral("thread.json"),
            QStringLiteral("manifest.json"),        QStringLiteral("messages.json"),
            QStringLiteral("steps.json"),           QStringLiteral("tool_traces.json"),
            QStringLiteral("prompt_artifacts.json"), QStringLiteral("approval_events.json"),
            QStringLiteral("evidence.json"),        QStringLiteral("result.json")};
}

void AgentStore::ensureDefinitionFile(const AgentDefinition& definition) {
    const QString folder = definitionsRootPath();
    if (folder.isEmpty() || !isPlainRunFolderName(definition.id))
        return;
    const QString path = storePath(folder, definition.id + QStringLiteral(".json"));
    if (existsAt(path)) // never rewritten, also when it differs from the one given
        return;
    writeAgentJsonFile(path, definition.toJson());
}

AgentThread AgentStore::loadOrCreateThread(const AgentDefinition& definition, const QString& repoPath) {
    AgentThread thread;
    thread.id = agentThreadId(definition.id, repoPath);
    thread.agent_id = definition.id;
    thread.repo_path = cleanPathText(repoPath);
    thread.title = thread.repo_path.mid(thread.repo_path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString folder = threadsRootPath();
    const QString path = folder.isEmpty() ? QString() : storePath(folder, thread.id + QStringLiteral(".json"));
    const QJsonObject stored = readJsonObjectFile(path);
    const QString now = currentUtcTimestamp();
    const QJsonValue created = stored.value(QLatin1String("created_at_utc"));
    thread.created_at_utc = created.isString() ? created.toString() : now;
    thread.updated_at_utc = now;
    if (!path.isEmpty())
        writeAgentJsonFile(path, thread.toJson());
    return thread;
}

QString AgentStore::writeRunBundle(const AgentRunResult& result) {
    const QString runs = agentRunsRootPath();
    if (runs.isEmpty() || !isPlainRunFolderName(result.run.id))
        return QString();
    QString folder;
    for (int serial = 1; serial <= maxRunFolderSuffix && folder.isEmpty(); ++serial) {
        const QString candidate = storePath(runs, runFolderName(result.run.id, serial));
        if (!existsAt(candidate))
            folder = candidate;
        else if (isSymbolicLink(candidate))
            return QString();
        else {
            // Only the same run saved again keeps its folder. A folder whose result.json is gone,
            // damaged or unreadable holds another run's files all the same: never written over.
            const AgentFileRead stored = readAgentStoreFile(storePath(candidate, QStringLiteral("result.json")));
            if (!stored.object.isEmpty() && isSameRun(stored.object, result.run))
                folder = candidate;
        }
    }
    if (folder.isEmpty())
        return QString();
    makeAgentStoreFolder(folder);
    const QStringList names = agentBundleFileNames();
    const QJsonValue parts[] = {result.definition.toJson(),
                                result.thread.toJson(),
                                result.run.toJson(),
                                agentMessagesToJson({result.user_message, result.assistant_message}),
                                agentStepsToJson(result.steps),
                                agentToolTracesToJson(result.tool_traces),
                                agentPromptArtifactsToJson(result.prompt_artifacts),
                                result.approval_events,
                                result.evidence.toJson()};
    // A failed part does not stop the others; only result.json is ever read back.
    for (int i = 0; i < 9; ++i)
        writeAgentJsonFile(storePath(folder, names[i]), parts[i]);
    AgentRunResult written = result;
    written.run_directory = folder;
    return writeAgentJsonFile(storePath(folder, names[9]), written.toJson()) ? folder : QString();
}

QString AgentStore::saveRunBundle(const AgentRunResult& result) {
    return writeRunBundle(result);
}

namespace {

struct SavedRunFile {
    QString startedAt;
    QString folder;
    QJsonObject object;
};

// The newest `limit` result.json objects of the repository and the built-in analyst, oldest first.
std::vector<SavedRunFile> newestSavedRunFiles(const QString& repoPath, int limit) {
    const QString repo = cleanPathText(repoPath);
    const QString runs = repo.isEmpty() || limit <= 0 ? QString() : agentRunsRootPath();
    if (runs.isEmpty())
        return {};
    const QString definitionId = AgentStore::defaultDefinition().id;
    std::vector<SavedRunFile> candidates;
    const QStringList names =
        QDir(runs).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        const QString folder = storePath(runs, name);
        const QString file = storePath(folder, QStringLiteral("result.json"));
        if (isSymbolicLink(folder)) {
            reportSkippedRun(folder, QStringLiteral("a symbolic link"));
            continue;
        }
        AgentFileRead read = readAgentStoreFile(file);
        if (!read.present)
            continue;
        if (read.object.isEmpty()) {
            reportSkippedRun(file, read.problem);
            continue;
        }
        // Only the manifest, thread and definition decide; records are built for the runs
        // that are returned.
        const AgentRun run = AgentRun::fromJson(read.object.value(QLatin1String("run")).toObject());
        QString runRepo = cleanPathText(run.repo_path);
        if (runRepo.isEmpty())
            runRepo = cleanPathText(textAt(read.object.value(QLatin1String("thread")).toObject(), "repo_path"));
        if (runRepo != repo ||
            AgentDefinition::fromJson(read.object.value(QLatin1String("definition")).toObject()).id != definitionId)
            continue;
        candidates.push_back({run.started_at_utc, folder, std::move(read.object)});
    }
    std::sort(candidates.begin(), candidates.end(), [](const SavedRunFile& a, const SavedRunFile& b) {
        const int order = a.startedAt.compare(b.startedAt);
        return order != 0 ? order > 0 : a.folder > b.folder; // newest first
    });
    if (candidates.size() > size_t(limit))
        candidates.resize(size_t(limit));
    std::reverse(candidates.begin(), candidates.end());
    return candidates;
}

AgentRunResult savedRunFromJson(const QJsonObject& object, const QString& folder) {
    AgentRunResult result = AgentRunResult::fromJson(object, folder);
    result.run_directory = folder; // the folder read, whatever the file says
    return result;
}

} // namespace

QList<AgentRunResult> AgentStore::listSavedRuns(const QString& repoPath, int limit) {
    QList<AgentRunResult> results;
    for (const SavedRunFile& file : newestSavedRunFiles(repoPath, limit))
        results.append(savedRunFromJson(file.object, file.folder));
    return results;
}

QList<AgentSavedRunCard> AgentStore::listSavedRunCards(const QString& repoPath, int limit) {
    // The tool traces, evidence, steps, prompt artifacts and tool results are most of a bundle
    // and no card shows them: they are not kept, and Details reads the bundle again.
    static const char* const shownKeys[] = {"ok",           "definition",      "thread",          "run",
                                            "user_message", "assistant_message", "approval_events", "answer_markdown",
                                            "provider_id",  "error_message",   "warnings"};
    QList<AgentSavedRunCard> cards;
    for (const SavedRunFile& file : newestSavedRunFiles(repoPath, limit)) {
        QJsonObject shown;
        for (const char* key : shownKeys) {
            const auto found = file.object.constFind(QLatin1String(key));
            if (found != file.object.constEnd())
                shown.insert(QLatin1String(key), found.value());
        }
        cards.append({savedRunFromJson(shown, file.folder),
                      file.object.value(QLatin1String("tool_traces")).toArray().size()});
    }
    return cards;
}

bool AgentStore::readSavedRun(const QString& folder, AgentRunResult& run, QString& problem) {
    const QString path = cleanPathText(folder);
    if (path.isEmpty() || isSymbolicLink(path)) {
        problem = path.isEmpty() ? QStringLiteral("no folder") : QStringLiteral("a symbolic link");
        return false;
    }
    const AgentFileRead read = readAgentStoreFile(storePath(path, QStringLiteral("result.json")));
    if (read.object.isEmpty()) {
        problem = read.present ? read.problem : QStringLiteral("gone");
        return false;
    }
    run = savedRunFromJson(read.object, path);
    return true;
}

namespace {

// Approval events are read, changed and written back whole; decisions are written from the GUI
// thread and from the thread of an approved action, so one change at a time.
std::mutex approvalEventsMutex;

// The saved run under the id that holds the event's approval (else the newest), its events
// changed by `change`; true when result.json was rewritten. Nothing is written when `change`
// says so (false) or no run reads.
template <typename Change>
bool changeApprovalEvents(const QString& runId, const QJsonObject& event, Change change) {
    const QString id = runId.trimmed();
    const QString runs = agentRunsRootPath();
    if (id.isEmpty() || event.isEmpty() || !isPlainRunFolderName(id) || runs.isEmpty())
        return false;
    const QString approvalId = textAt(event.value(QLatin1String("data")).toObject(), "approval_id");
    std::lock_guard<std::mutex> lock(approvalEventsMutex);
    // Of the runs saved under this id, the one that asked for the approval, else the newest.
    QString folder;
    QJsonObject stored;
    for (int serial = 1; serial <= maxRunFolderSuffix; ++serial) {
        const QString candidate = storePath(runs, runFolderName(id, serial));
        if (!existsAt(candidate))
            break;
        if (isSymbolicLink(candidate))
            continue;
        const QJsonObject object = readAgentStoreFile(storePath(candidate, QStringLiteral("result.json"))).object;
        if (object.isEmpty() || AgentRun::fromJson(object.value(QLatin1String("run")).toObject()).id != id)
            continue;
        folder = candidate;
        stored = object;
        if (holdsApprovalRequest(object, approvalId))
            break;
    }
    if (stored.isEmpty())
        return false; // no such run, or a file that does not read: nothing is written
    QJsonArray events = stored.value(QLatin1String("approval_events")).toArray();
    if (!change(events))
        return false;
    stored.insert(QStringLiteral("approval_events"), events);
    writeAgentJsonFile(storePath(folder, QStringLiteral("approval_events.json")), events);
    return writeAgentJsonFile(storePath(folder, QStringLiteral("result.json")), stored);
}

// The place of the stored event with the event's id, or -1 (also for an event without id).
qsizetype indexOfEvent(const QJsonArray& events, const QJsonObject& event) {
    const QString eventId = textAt(event, "id");
    if (eventId.isEmpty())
        return -1;
    for (qsizetype i = 0; i < events.size(); ++i)
        if (textAt(events.at(i).toObject(), "id") == eventId)
            return i;
    return -1;
}

} // namespace

bool AgentStore::recordApprovalEvent(const QString& runId, const QJsonObject& event) {
    return changeApprovalEvents(runId, event, [&event](QJsonArray& events) {
        const QString type = textAt(event, "type");
        const QString timestamp = textAt(event, "timestamp");
        const QString approvalId = textAt(event.value(QLatin1String("data")).toObject(), "approval_id");
        const bool duplicate = indexOfEvent(events, event) >= 0 ||
                               std::any_of(events.cbegin(), events.cend(), [&](const QJsonValue& value) {
                                   const QJsonObject element = value.toObject();
                                   return textAt(element, "type") == type && textAt(element, "timestamp") == timestamp &&
                                          textAt(element.value(QLatin1String("data")).toObject(), "approval_id") ==
                                              approvalId;
                               });
        if (!duplicate)
            events.append(event);
        return true; // a duplicate still rewrites both files unchanged
    });
}

bool AgentStore::replaceApprovalEvent(const QString& runId, const QJsonObject& event) {
    return changeApprovalEvents(runId, event, [&event](QJsonArray& events) {
        const qsizetype at = indexOfEvent(events, event);
        if (at < 0)
            return false;
        events.replace(at, event);
        return true;
    });
}

bool AgentStore::removeApprovalEvent(const QString& runId, const QJsonObject& event) {
    return changeApprovalEvents(runId, event, [&event](QJsonArray& events) {
        const qsizetype at = indexOfEvent(events, event);
        if (at < 0)
            return false;
        events.removeAt(at);
        return true;
    });
}

} // namespace Agentic
