#include "CommitStats.h"

#include <git2.h>

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace brantel::stats {

namespace {

bool withinDays(qint64 age, int limit) {
    return age <= limit;
}

QDateTime commitDate(const git_commit* commit) {
    return QDateTime::fromSecsSinceEpoch(qint64(git_commit_time(commit)));
}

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
void countBlobChange(git_repository* repository, const git_tree_entry* before, const git_tree_entry* after,
                     LineCounts& counts) {
    git_blob* oldBlob = nullptr;
    git_blob* newBlob = nullptr;
    if (before && git_blob_lookup(&oldBlob, repository, git_tree_entry_id(before)) != 0)
        oldBlob = nullptr;
    if (after && git_blob_lookup(&newBlob, repository, git_tree_entry_id(after)) != 0)
        newBlob = nullptr;
    if (oldBlob || newBlob) {
        LineCounts file;
        const auto content = [](const git_blob* blob) { return blob ? git_blob_rawcontent(blob) : nullptr; };
        const auto size = [](const git_blob* blob) { return blob ? size_t(git_blob_rawsize(blob)) : size_t(0); };
        if (git_diff_buffers(content(oldBlob), size(oldBlob), nullptr, content(newBlob), size(newBlob), nullptr, nullptr,
                             nullptr, nullptr, nullptr, countLine, &file) == 0) {
            counts.insertions += file.insertions;
            counts.deletions += file.deletions;
        }
    }
    git_blob_free(oldBlob);
    git_blob_free(newBlob);
}

void compareTrees(git_repository* repository, git_tree* before, git_tree* after, const QString& path,
                  LineCounts& counts);

// One name on either side of a tree comparison: a changed, added or deleted file counts its
// lines when source-like; folders are compared entry by entry; a file that became a folder
// (or the reverse) is a deletion and an addition, as a diff without type changes shows it.
void compareEntries(git_repository* repository, const git_tree_entry* before, const git_tree_entry* after,
                    const QString& path, LineCounts& counts) {
    if (before && after && git_oid_equal(git_tree_entry_id(before), git_tree_entry_id(after)) &&
        git_tree_entry_type(before) == git_tree_entry_type(after))
        return;
    const char* name = git_tree_entry_name(before ? before : after);
    const QString entryPath = path.isEmpty() ? QString::fromUtf8(name) : path + QLatin1Char('/') + QString::fromUtf8(name);
    const auto isTree = [](const git_tree_entry* e) { return e && git_tree_entry_type(e) == GIT_OBJECT_TREE; };
    const auto isBlob = [](const git_tree_entry* e) { return e && git_tree_entry_type(e) == GIT_OBJECT_BLOB; };
    if (isTree(before) || isTree(after)) {
        git_tree* oldTree = nullptr;
        git_tree* newTree = nullptr;
        if (isTree(before) && git_tree_lookup(&oldTree, repository, git_tree_entry_id(before)) != 0)
            oldTree = nullptr;
        if (isTree(after) && git_tree_lookup(&newTree, repository, git_tree_entry_id(after)) != 0)
            newTree = nullptr;
        compareTrees(repository, oldTree, newTree, entryPath, counts);
        git_tree_free(oldTree);
        git_tree_free(newTree);
    }
    const git_tree_entry* oldFile = isBlob(before) ? before : nullptr;
    const git_tree_entry* newFile = isBlob(after) ? after : nullptr;
    if ((oldFile || newFile) && isSourceFile(entryPath))
        countBlobChange(repository, oldFile, newFile, counts);
}

// The two trees' entries side by side in git's order (either tree may be absent).
void compareTrees(git_repository* repository, git_tree* before, git_tree* after, const QString& path,
                  LineCounts& counts) {
    const size_t oldCount = before ? git_tree_entrycount(before) : 0;
    const size_t newCount = after ? git_tree_entrycount(after) : 0;
    size_t i = 0, j = 0;
    while (i < oldCount || j < newCount) {
        const git_tree_entry* o = i < oldCount ? git_tree_entry_byindex(before, i) : nullptr;
        const git_tree_entry* n = j < newCount ? git_tree_entry_byindex(after, j) : nullptr;
        // Same name (a type change included) pairs; otherwise the smaller in git's order goes alone.
        const int order = !o ? 1 : (!n ? -1 : std::strcmp(git_tree_entry_name(o), git_tree_entry_name(n)));
        if (order == 0) {
            compareEntries(repository, o, n, path, counts);
            ++i, ++j;
        } else if ((o && n && git_tree_entry_cmp(o, n) < 0) || !n) {
            compareEntries(repository, o, nullptr, path, counts);
            ++i;
        } else {
            compareEntries(repository, nullptr, n, path, counts);
            ++j;
        }
    }
}

// Insertions and deletions of source-like files against the first parent (an empty tree for a
// root commit or an unreadable parent), read through reader. Only the folders whose ids differ
// are read.
LineCounts diffAgainstFirstParent(git_repository* reader, const git_commit* commit) {
    LineCounts counts;
    git_tree* tree = nullptr;
    if (git_tree_lookup(&tree, reader, git_commit_tree_id(commit)) != 0)
        return counts;
    git_tree* parentTree = nullptr;
    git_commit* parent = nullptr;
    if (git_commit_parentcount(commit) > 0 && git_commit_lookup(&parent, reader, git_commit_parent_id(commit, 0)) == 0) {
        if (git_commit_tree(&parentTree, parent) != 0)
            parentTree = nullptr;
        git_commit_free(parent);
    }
    compareTrees(reader, parentTree, tree, QString(), counts);
    git_tree_free(parentTree);
    git_tree_free(tree);
    return counts;
}

// The handle the diffs read through. Its object cache keeps every tree read, so that a long
// history's walk would hold hundreds of megabytes of trees it never reads again: the handle
// is renewed every few thousand commits (the walk's own handle keeps only the commits).
class TreeReader {
public:
    explicit TreeReader(git_repository* walked) : walked(walked) {}
    ~TreeReader() { git_repository_free(own); }
    TreeReader(const TreeReader&) = delete;
    TreeReader& operator=(const TreeReader&) = delete;

    git_repository* next() {
        if (++reads > renewEvery || !own) {
            git_repository_free(own);
            own = nullptr;
            const char* path = git_repository_path(walked);
            if (!path || git_repository_open_ext(&own, path, GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
                own = nullptr;
            reads = 1;
        }
        return own ? own : walked;
    }

private:
    static constexpr int renewEvery = 4096;
    git_repository* walked;
    git_repository* own = nullptr;
    int reads = 0;
};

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

DeveloperStatsSummary collectCommitActivity(git_repository* repository, const CollectControl& control) {
    DeveloperStatsSummary summary;
    git_revwalk* walk = walkFromHead(repository, false);
    if (!walk)
        return summary;
    git_oid oid;
    while (!control.cancelled() && git_revwalk_next(&oid, walk) == 0) {
        git_commit* commit = nullptr;
        if (git_commit_lookup(&commit, repository, &oid) != 0)
            continue;
        const git_signature* author = git_commit_author(commit);
        const QString name = QString::fromUtf8(author && author->name ? author->name : "");
        const QDateTime when = commitDate(commit);
        git_commit_free(commit);
        if (!summary.latest.isValid())
            summary.latest = when;
        summary.earliest = when;
        ++summary.commitCount;
        DeveloperStats& stats = summary.developers[name];
        const qint64 age = when.daysTo(QDateTime::currentDateTime());
        stats.commitsPastWeek += withinDays(age, 7);
        stats.commitsPastMonth += withinDays(age, 30);
        stats.commitsPastSixMonths += withinDays(age, 182);
        stats.commitsPastYear += withinDays(age, 365);
        ++stats.commitsTotal;
        control.report(summary.commitCount);
    }
    git_revwalk_free(walk);
    return summary;
}

ContributionData collectDeveloperContributions(git_repository* repository, const CollectControl& control) {
    ContributionData data;
    git_revwalk* walk = walkFromHead(repository, true);
    if (!walk)
        return data;
    const QDateTime now = QDateTime::currentDateTime();
    QMap<QString, std::int64_t> running;
    QMap<QString, QList<ContributionPoint>> points;
    TreeReader reader(repository);
    git_oid oid;
    while (!control.cancelled() && git_revwalk_next(&oid, walk) == 0) {
        git_commit* commit = nullptr;
        if (git_commit_lookup(&commit, repository, &oid) != 0)
            continue;
        QString author = QStringLiteral("Unknown");
        if (const git_signature* signature = git_commit_author(commit))
            if (signature->name && *signature->name)
                author = QString::fromUtf8(signature->name);
        const QDateTime when = commitDate(commit);
        const LineCounts counts = diffAgainstFirstParent(reader.next(), commit);
        git_commit_free(commit);

        std::int64_t& net = running[author];
        net += counts.insertions - counts.deletions;
        points[author].append(ContributionPoint{when, net});

        const std::int64_t churn = counts.insertions + counts.deletions;
        const double hours = double(churn) / 50.0;
        DeveloperStats& stats = data.developers[author];
        const qint64 age = when.daysTo(now);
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

        ++data.commitCount;
        data.insertions += counts.insertions;
        data.deletions += counts.deletions;
        if (!data.earliest.isValid() || data.earliest > when)
            data.earliest = when;
        if (!data.latest.isValid() || data.latest < when)
            data.latest = when;
        data.minNet = std::min(data.minNet, net);
        data.maxNet = std::max(data.maxNet, net);
        control.report(data.commitCount);
    }
    git_revwalk_free(walk);

    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        ContributionSeries series;
        series.author = it.key();
        series.points = it.value();
        series.finalNet = series.points.isEmpty() ? 0 : series.points.last().cumulativeNet;
        data.series.append(series);
    }
    std::stable_sort(data.series.begin(), data.series.end(), [](const ContributionSeries& a, const ContributionSeries& b) {
        const std::int64_t x = a.finalNet < 0 ? -a.finalNet : a.finalNet;
        const std::int64_t y = b.finalNet < 0 ? -b.finalNet : b.finalNet;
        if (x != y)
            return x > y;
        return a.author.toLower() < b.author.toLower();
    });
    for (int i = 0; i < data.series.size(); ++i)
        data.series[i].color = seriesPalette().at(i % 12);
    return data;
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
