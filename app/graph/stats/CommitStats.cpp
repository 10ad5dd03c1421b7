#include "CommitStats.h"

#include "StoredObjects.h"

#include <git2.h>

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace brantel::stats {

namespace {

bool withinDays(qint64 age, int limit) {
    return age <= limit;
}

// Calendar-day ages, as QDateTime::daysTo between two local times, against one today. Each local
// conversion stats the time-zone file again, so a commit time is converted only when it leaves
// the local day of the one before: a walk by time stays within one day for many commits.
class CalendarAges {
public:
    CalendarAges() : today(QDate::currentDate()) {}

    qint64 daysBefore(qint64 secs) {
        if (secs < dayStart || secs >= dayEnd) {
            day = QDateTime::fromSecsSinceEpoch(secs).date();
            dayStart = day.startOfDay().toSecsSinceEpoch();
            dayEnd = day.addDays(1).startOfDay().toSecsSinceEpoch();
        }
        return day.daysTo(today);
    }

private:
    QDate today;
    QDate day;
    qint64 dayStart = 1;
    qint64 dayEnd = 0;
};

// A revision walk over everything reachable from HEAD, newest first (or oldest first).
git_revwalk* walkFromHead(git_repository* repository, bool oldestFirst) {
    git_revwalk* walk = nullptr;
    if (!repository || git_revwalk_new(&walk, repository) != 0)
        return nullptr;
    git_revwalk_sorting(walk, GIT_SORT_TIME | (oldestFirst ? GIT_SORT_REVERSE : 0));
    if (git_revwalk_push_head(walk) != 0) {
        git_revwalk_free(walk);
        return nullptr;
    }
    return walk;
}

struct LineCounts {
    std::int64_t insertions = 0;
    std::int64_t deletions = 0;
};

int countLine(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
    auto* counts = static_cast<LineCounts*>(payload);
    if (line->origin == GIT_DIFF_LINE_ADDITION)
        ++counts->insertions;
    else if (line->origin == GIT_DIFF_LINE_DELETION)
        ++counts->deletions;
    return 0;
}

// The lines of one source file's change (either side may be absent); binary content counts
// nothing, as in a diff. The contents are diffed as buffers, apart from the repository: a
// blob diff looks up attributes and re-reads the configuration's files on every call.
void countBlobChange(StoredObjects& objects, const git_oid* before, const git_oid* after, LineCounts& counts) {
    std::string oldBlob;
    std::string newBlob;
    const bool hasOld = before && objects.blob(*before, oldBlob);
    const bool hasNew = after && objects.blob(*after, newBlob);
    if (!hasOld && !hasNew)
        return;
    LineCounts file;
    if (git_diff_buffers(hasOld ? oldBlob.data() : nullptr, oldBlob.size(), nullptr,
                         hasNew ? newBlob.data() : nullptr, newBlob.size(), nullptr, nullptr, nullptr, nullptr,
                         nullptr, countLine, &file) == 0) {
        counts.insertions += file.insertions;
        counts.deletions += file.deletions;
    }
}

// One side of a tree comparison: an entry of its tree, or nothing.
struct Side {
    const StoredTree* tree = nullptr;
    const StoredTreeEntry* entry = nullptr;

    explicit operator bool() const { return entry != nullptr; }
    std::string_view name() const { return tree->name(*entry); }
    bool isTree() const { return entry && entry->isTree(); }
    bool isBlob() const { return entry && entry->isBlob(); }
};

void compareTrees(StoredObjects& objects, const StoredTree* before, const StoredTree* after, const QString& path,
                  LineCounts& counts);

// One name on either side of a tree comparison: a changed, added or deleted file counts its
// lines when source-like; folders are compared entry by entry; a file that became a folder
// (or the reverse) is a deletion and an addition, as a diff without type changes shows it.
void compareEntries(StoredObjects& objects, Side before, Side after, const QString& path, LineCounts& counts) {
    if (before && after && git_oid_equal(&before.entry->id, &after.entry->id) &&
        before.isTree() == after.isTree() && before.isBlob() == after.isBlob())
        return;
    const std::string_view name = (before ? before : after).name();
    const QString entryName = QString::fromUtf8(name.data(), qsizetype(name.size()));
    const QString entryPath = path.isEmpty() ? entryName : path + QLatin1Char('/') + entryName;
    if (before.isTree() || after.isTree()) {
        // Kept trees are dropped only between two commits, so both stay valid here.
        const StoredTree* oldTree = before.isTree() ? objects.tree(before.entry->id) : nullptr;
        const StoredTree* newTree = after.isTree() ? objects.tree(after.entry->id) : nullptr;
        compareTrees(objects, oldTree, newTree, entryPath, counts);
    }
    const git_oid* oldFile = before.isBlob() ? &before.entry->id : nullptr;
    const git_oid* newFile = after.isBlob() ? &after.entry->id : nullptr;
    if ((oldFile || newFile) && isSourceFile(entryPath))
        countBlobChange(objects, oldFile, newFile, counts);
}

// The two trees' entries side by side in git's order (either tree may be absent).
void compareTrees(StoredObjects& objects, const StoredTree* before, const StoredTree* after, const QString& path,
                  LineCounts& counts) {
    const size_t oldCount = before ? before->entries.size() : 0;
    const size_t newCount = after ? after->entries.size() : 0;
    size_t i = 0, j = 0;
    while (i < oldCount || j < newCount) {
        const Side o{before, i < oldCount ? &before->entries[i] : nullptr};
        const Side n{after, j < newCount ? &after->entries[j] : nullptr};
        // Same name (a type change included) pairs; otherwise the smaller in git's order goes alone.
        if (o && n && o.name() == n.name()) {
            compareEntries(objects, o, n, path, counts);
            ++i, ++j;
        } else if (!n || (o && compareTreeEntries(o.name(), o.isTree(), n.name(), n.isTree()) < 0)) {
            compareEntries(objects, o, Side{}, path, counts);
            ++i;
        } else {
            compareEntries(objects, Side{}, n, path, counts);
            ++j;
        }
    }
}

// Insertions and deletions of source-like files against the first parent (an empty tree for a
// root commit or an unreadable parent). Only the folders whose ids differ are read.
LineCounts diffAgainstFirstParent(StoredObjects& objects, const git_commit* commit) {
    LineCounts counts;
    const StoredTree* tree = objects.tree(*git_commit_tree_id(commit));
    if (!tree)
        return counts;
    // The parent comes from the walk's handle, whose cache holds the commits walked past.
    const StoredTree* parentTree = nullptr;
    git_commit* parent = nullptr;
    if (git_commit_parentcount(commit) > 0 && git_commit_parent(&parent, commit, 0) == 0) {
        parentTree = objects.tree(*git_commit_tree_id(parent));
        git_commit_free(parent);
    }
    compareTrees(objects, parentTree, tree, QString(), counts);
    objects.forgetOldTrees();
    return counts;
}

void countTree(git_repository* repository, git_tree* tree, const QString& path, SourceTreeCount& count) {
    const size_t n = git_tree_entrycount(tree);
    for (size_t i = 0; i < n; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree, i);
        const QString name = QString::fromUtf8(git_tree_entry_name(entry));
        const QString entryPath = path + QLatin1Char('/') + name;
        const git_object_t type = git_tree_entry_type(entry);
        if (type == GIT_OBJECT_TREE) {
            if (name.startsWith(QLatin1String("External"), Qt::CaseInsensitive))
                continue;
            git_tree* child = nullptr;
            if (git_tree_lookup(&child, repository, git_tree_entry_id(entry)) == 0) {
                countTree(repository, child, entryPath, count);
                git_tree_free(child);
            }
        } else if (type == GIT_OBJECT_BLOB && isSourceFile(entryPath)) {
            ++count.files;
            git_blob* blob = nullptr;
            if (git_blob_lookup(&blob, repository, git_tree_entry_id(entry)) != 0)
                continue;
            const char* data = static_cast<const char*>(git_blob_rawcontent(blob));
            const auto size = git_blob_rawsize(blob);
            count.lines += std::int32_t(std::count(data, data + size, '\n'));
            git_blob_free(blob);
        }
    }
}

} // namespace

const QList<QColor>& seriesPalette() {
    static const QList<QColor> palette = [] {
        QList<QColor> colours;
        for (const char* name : {"#00e676", "#00b0ff", "#ffca28", "#ff7043", "#ab47bc", "#26c6da", "#ec407a",
                                 "#9ccc65", "#ffa726", "#5c6bc0", "#8d6e63", "#26a69a"})
            colours.append(QColor(QLatin1String(name)));
        return colours;
    }();
    return palette;
}

bool isSourceFile(const QString& path) {
    static const QStringList endings = {
        QStringLiteral(".c"),     QStringLiteral(".cc"),   QStringLiteral(".cpp"),  QStringLiteral(".cxx"),
        QStringLiteral(".h"),     QStringLiteral(".hh"),   QStringLiteral(".hpp"),  QStringLiteral(".hxx"),
        QStringLiteral(".m"),     QStringLiteral(".mm"),   QStringLiteral(".swift"), QStringLiteral(".java"),
        QStringLiteral(".kt"),    QStringLiteral(".kts"),  QStringLiteral(".js"),   QStringLiteral(".jsx"),
        QStringLiteral(".ts"),    QStringLiteral(".tsx"),  QStringLiteral(".py"),   QStringLiteral(".rb"),
        QStringLiteral(".php"),   QStringLiteral(".lua"),  QStringLiteral(".sh"),   QStringLiteral(".bash"),
        QStringLiteral(".zsh"),   QStringLiteral(".cs"),   QStringLiteral(".go"),   QStringLiteral(".rs"),
        QStringLiteral(".hs"),    QStringLiteral(".d"),    QStringLiteral(".qml"),  QStringLiteral(".qss"),
        QStringLiteral(".ui"),    QStringLiteral(".pro"),  QStringLiteral(".pri"),  QStringLiteral(".cmake"),
        QStringLiteral(".html"),  QStringLiteral(".css"),  QStringLiteral(".scss"), QStringLiteral(".sql"),
        QStringLiteral(".json"),  QStringLiteral(".yaml"), QStringLiteral(".yml")};
    for (const QString& ending : endings)
        if (path.endsWith(ending, Qt::CaseInsensitive))
            return true;
    return false;
}

namespace {

// Visits every commit reachable from HEAD in the walk's order, for as long as control lets it;
// a commit that cannot be looked up is skipped.
template <typename Visit>
void walkCommits(git_repository* repository, bool oldestFirst, const CollectControl& control, Visit&& visit) {
    git_revwalk* walk = walkFromHead(repository, oldestFirst);
    if (!walk)
        return;
    int done = 0;
    git_oid oid;
    while (!control.cancelled() && git_revwalk_next(&oid, walk) == 0) {
        git_commit* commit = nullptr;
        if (git_commit_lookup(&commit, repository, &oid) != 0)
            continue;
        visit(commit);
        git_commit_free(commit);
        control.report(++done);
    }
    git_revwalk_free(walk);
}

// The commit counts per author and period, fed in either walk order. Times stay seconds until
// the end: comparing local QDateTimes converts both of them.
class ActivityTally {
public:
    explicit ActivityTally(bool newestFirst) : newestFirst(newestFirst) {}

    void add(const git_commit* commit, qint64 age) {
        const git_signature* author = git_commit_author(commit);
        DeveloperStats& stats = summary.developers[QString::fromUtf8(author && author->name ? author->name : "")];
        stats.commitsPastWeek += withinDays(age, 7);
        stats.commitsPastMonth += withinDays(age, 30);
        stats.commitsPastSixMonths += withinDays(age, 182);
        stats.commitsPastYear += withinDays(age, 365);
        ++stats.commitsTotal;
        const qint64 when = git_commit_time(commit);
        if (summary.commitCount++ == 0)
            firstSeen = when;
        lastSeen = when;
    }

    // The newest commit visited gives the latest date, the oldest the earliest.
    DeveloperStatsSummary finish() {
        if (summary.commitCount > 0) {
            summary.latest = QDateTime::fromSecsSinceEpoch(newestFirst ? firstSeen : lastSeen);
            summary.earliest = QDateTime::fromSecsSinceEpoch(newestFirst ? lastSeen : firstSeen);
        }
        return std::move(summary);
    }

private:
    bool newestFirst;
    DeveloperStatsSummary summary;
    qint64 firstSeen = 0;
    qint64 lastSeen = 0;
};

// Churn per author and period and each author's running net, fed oldest first.
class ContributionTally {
public:
    void add(const git_commit* commit, qint64 age, const LineCounts& counts) {
        QString author = QStringLiteral("Unknown");
        if (const git_signature* signature = git_commit_author(commit))
            if (signature->name && *signature->name)
                author = QString::fromUtf8(signature->name);
        const qint64 when = git_commit_time(commit);

        // The series' final net is the author's running net.
        ContributionSeries& series = byAuthor[author];
        std::int64_t& net = series.finalNet;
        net += counts.insertions - counts.deletions;
        series.points.append(ContributionPoint{QDateTime::fromSecsSinceEpoch(when), net});

        const std::int64_t churn = counts.insertions + counts.deletions;
        const double hours = double(churn) / 50.0;
        DeveloperStats& stats = data.developers[author];
        if (withinDays(age, 7)) {
            ++stats.commitsPastWeek;
            stats.locPastWeek += churn;
            stats.hoursPastWeek += hours;
        }
        if (withinDays(age, 30)) {
            ++stats.commitsPastMonth;
            stats.locPastMonth += churn;
            stats.hoursPastMonth += hours;
        }
        if (withinDays(age, 182)) {
            ++stats.commitsPastSixMonths;
            stats.locPastSixMonths += churn;
        }
        if (withinDays(age, 365)) {
            ++stats.commitsPastYear;
            stats.locPastYear += churn;
            stats.hoursPastYear += hours;
        }
        ++stats.commitsTotal;
        stats.locTotal += churn;

        if (data.commitCount++ == 0)
            earliest = latest = when;
        earliest = std::min(earliest, when);
        latest = std::max(latest, when);
        data.insertions += counts.insertions;
        data.deletions += counts.deletions;
        data.minNet = std::min(data.minNet, net);
        data.maxNet = std::max(data.maxNet, net);
    }

    ContributionData finish() {
        if (data.commitCount > 0) {
            data.earliest = QDateTime::fromSecsSinceEpoch(earliest);
            data.latest = QDateTime::fromSecsSinceEpoch(latest);
        }
        for (auto it = byAuthor.begin(); it != byAuthor.end(); ++it) {
            it->author = it.key();
            data.series.append(std::move(*it));
        }
        std::stable_sort(data.series.begin(), data.series.end(),
                         [](const ContributionSeries& a, const ContributionSeries& b) {
                             const std::int64_t x = a.finalNet < 0 ? -a.finalNet : a.finalNet;
                             const std::int64_t y = b.finalNet < 0 ? -b.finalNet : b.finalNet;
                             if (x != y)
                                 return x > y;
                             return a.author.toLower() < b.author.toLower();
                         });
        for (int i = 0; i < data.series.size(); ++i)
            data.series[i].color = seriesPalette().at(i % 12);
        return std::move(data);
    }

private:
    ContributionData data;
    QMap<QString, ContributionSeries> byAuthor;
    qint64 earliest = 0;
    qint64 latest = 0;
};

} // namespace

DeveloperStatsSummary collectCommitActivity(git_repository* repository, const CollectControl& control) {
    ActivityTally activity(true);
    CalendarAges ages;
    walkCommits(repository, false, control,
                [&](const git_commit* commit) { activity.add(commit, ages.daysBefore(git_commit_time(commit))); });
    return activity.finish();
}

ContributionData collectDeveloperContributions(git_repository* repository, const CollectControl& control) {
    ContributionTally contributions;
    CalendarAges ages;
    StoredObjects objects(repository);
    walkCommits(repository, true, control, [&](const git_commit* commit) {
        contributions.add(commit, ages.daysBefore(git_commit_time(commit)),
                          diffAgainstFirstParent(objects, commit));
    });
    return contributions.finish();
}

CommitWalkFigures collectActivityAndContributions(git_repository* repository, const CollectControl& control) {
    ActivityTally activity(false);
    ContributionTally contributions;
    CalendarAges ages;
    StoredObjects objects(repository);
    walkCommits(repository, true, control, [&](const git_commit* commit) {
        const qint64 age = ages.daysBefore(git_commit_time(commit));
        activity.add(commit, age);
        contributions.add(commit, age, diffAgainstFirstParent(objects, commit));
    });
    return {activity.finish(), contributions.finish()};
}

SourceTreeCount countSourceTree(git_repository* repository) {
    SourceTreeCount count;
    git_reference* head = nullptr;
    if (!repository || git_repository_head(&head, repository) != 0)
        return count;
    git_object* peeled = nullptr;
    const int rc = git_reference_peel(&peeled, head, GIT_OBJECT_COMMIT);
    git_reference_free(head);
    if (rc != 0)
        return count;
    git_tree* tree = nullptr;
    if (git_commit_tree(&tree, reinterpret_cast<git_commit*>(peeled)) == 0) {
        countTree(repository, tree, QString(), count);
        git_tree_free(tree);
    }
    git_object_free(peeled);
    return count;
}

} // namespace brantel::stats
