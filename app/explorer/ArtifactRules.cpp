/*
 * Keeps a set of marked paths in a JSON file inside the working tree and stages that file after a
 * change. setArtifactRule is the whole round trip: read the set, change one path, write the file,
 * add it to the index. The order matters, since staging takes the content from disk. The set is
 * passed along by value or reference and nothing is remembered between calls, so each change
 * starts from what the file holds at that moment.
 */
#include "ArtifactRules.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AtomicFile.h"
#include "Libgit2Support.h"
#include "RepoPaths.h"
#include "ParallelStatus.h"

namespace brantel::explorer {

using namespace brantel::git;

namespace {

const char* const rulesFolder = ".brantel";
// Kept relative with '/' because libgit2 wants index paths in that form; artifactRulesFilePath
// puts the repository path in front for file access.
const char* const rulesRelativePath = ".brantel/artifact-rules.json";

// Callers may pass null when they don't want the text.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString gitErrorText()
{
    return hasLastGitError() ? QString::fromUtf8(lastGitErrorMessage()) : QStringLiteral("unknown libgit2 error");
}

// A path under the repository's own folder is made relative to it first; the normal form alone
// would keep the whole absolute path (less its leading '/') as if it were inside the repository.
QString relativeRulePath(const QString& repositoryPath, const QString& path)
{
    // Example: with the repository at "/w/repo", "/w/repo/build/" is cleaned to "/w/repo/build"
    // and comes out as "build". The trailing '/' is lost on the way, so setArtifactRule puts it
    // back for folders.
    const QString given = QDir::fromNativeSeparators(path).trimmed();
    if (QDir::isAbsolutePath(given)) {
        const QString root = QDir::cleanPath(QDir(repositoryPath).absolutePath());
        const QString cleaned = QDir::cleanPath(given);
        // The repository's top itself gives an empty rule, which setArtifactRule reports as an
        // invalid path.
        if (cleaned == root)
            return QString();
        // The closing '/' keeps a sibling such as "/w/repo2/x" from matching "/w/repo". A root
        // that already ends in '/' must not get a second one.
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (cleaned.startsWith(prefix))
            return normalizeRelativePath(cleaned.mid(prefix.size()));
    }
    return normalizeRelativePath(given);
}

} // namespace

QString artifactRulesFilePath(const QString& repositoryPath)
{
    return repositoryPath + QLatin1Char('/') + QLatin1String(rulesRelativePath);
}

QSet<QString> readArtifactRules(const QString& repositoryPath, QString* error)
{
    if (error)
        error->clear();
    QFile file(artifactRulesFilePath(repositoryPath));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        setError(error, QStringLiteral("Failed to read artifact rules: %1").arg(file.errorString()));
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, QStringLiteral("Invalid artifact rules JSON: %1").arg(parseError.errorString()));
        return {};
    }
    // The parser accepts an array as a whole document and then reports "no error occurred".
    if (!document.isObject()) {
        setError(error, QStringLiteral("Invalid artifact rules JSON: %1").arg(QStringLiteral("the root is not an object")));
        return {};
    }

    QSet<QString> paths;
    // A missing key, or one that holds no array, gives an empty array and so an empty set without
    // an error.
    const QJsonArray entries = document.object().value(QLatin1String("artifactPaths")).toArray();
    for (const QJsonValue& entry : entries) {
        if (!entry.isString())
            continue;
        const QString text = QDir::fromNativeSeparators(entry.toString());
        // Whether the entry names a folder is noted before normalizing, which may drop the
        // trailing '/'. Without it "build/" would come back as the file rule "build".
        const bool folder = text.trimmed().endsWith(QLatin1Char('/'));
        QString path = normalizeRelativePath(text);
        if (path.isEmpty())
            continue;
        if (folder && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        // Entries that normalize to the same path collapse into one here.
        paths.insert(path);
    }
    return paths;
}

bool writeArtifactRules(const QString& repositoryPath, const QSet<QString>& paths, QString* error)
{
    if (error)
        error->clear();
    const QDir repository(repositoryPath);
    if (!repository.exists(QLatin1String(rulesFolder)) && !repository.mkpath(QLatin1String(rulesFolder))) {
        setError(error, QStringLiteral("Failed to create .brantel directory"));
        return false;
    }

    // Case-insensitive order; the case-sensitive tie-break keeps the file the same for the same
    // set whatever order the set hands its paths out in.
    QStringList sorted = paths.values();
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        // Example: "Build/" and "build/" compare equal without case, so the second comparison
        // decides and puts "Build/" first, since 'B' sorts before 'b'. Without it their order
        // could change from one write to the next and show up as a diff.
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });

    QJsonObject rules;
    // The insertion order has no effect on the file, as QJsonObject keeps its keys sorted.
    rules.insert(QLatin1String("version"), 1);
    rules.insert(QLatin1String("artifactPaths"), QJsonArray::fromStringList(sorted));
    rules.insert(QLatin1String("artifactGlobs"), QJsonArray());
    const QByteArray text = QJsonDocument(rules).toJson(QJsonDocument::Indented);

    // Replaced in one step: a failed write (a full disk) keeps the previous rules, and is never
    // reported as success and then staged.
    const QByteArray target = artifactRulesFilePath(repositoryPath).toUtf8();
    if (!Vantorel::AtomicFile::write(Vantorel::Str(target.constData()), text.constData(), size_t(text.size()))) {
        setError(error, QStringLiteral("Failed to write artifact rules: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

bool stageArtifactRules(const QString& repositoryPath, QString* error)
{
    if (error)
        error->clear();
    ensureLibgit2Initialized();

    const QByteArray path = repositoryPath.toUtf8();
    git_repository* rawRepository = nullptr;
    if (git_repository_open(&rawRepository, path.constData()) != 0) {
        setError(error, QStringLiteral("Failed to open repository: %1").arg(gitErrorText()));
        return false;
    }
    const RepositoryHandle repository(rawRepository);

    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repository.get()) != 0) {
        setError(error, QStringLiteral("Failed to open repository index: %1").arg(gitErrorText()));
        return false;
    }
    const IndexHandle index(rawIndex);

    // Reads the file from the working tree, so it must have been written before. An ignore rule
    // covering ".brantel" does not stop it, because adding by path bypasses ignore rules.
    if (git_index_add_bypath(index.get(), rulesRelativePath) != 0) {
        setError(error, QStringLiteral("Failed to stage %1: %2").arg(QLatin1String(rulesRelativePath), gitErrorText()));
        return false;
    }
    // The entry above exists only in memory until the index is written.
    if (brantel::git::writeIndexInTurn(index.get()) != 0) {
        setError(error, QStringLiteral("Failed to write repository index: %1").arg(gitErrorText()));
        return false;
    }
    return true;
}

bool setArtifactRule(const QString& repositoryPath, const QString& path, bool isFolder, bool mark, QString* error)
{
    if (error)
        error->clear();
    QString readError;
    QSet<QString> paths = readArtifactRules(repositoryPath, &readError);
    // A file that could not be read also yields an empty set. Going on would replace all its rules
    // with just this one, so the error ends the call before anything is written.
    if (!readError.isEmpty()) {
        setError(error, readError);
        return false;
    }

    QString rule = relativeRulePath(repositoryPath, path);
    if (rule.isEmpty()) {
        setError(error, QStringLiteral("Invalid path"));
        return false;
    }
    if (isFolder && !rule.endsWith(QLatin1Char('/')))
        rule += QLatin1Char('/');

    if (mark) {
        paths.insert(rule);
    } else {
        paths.remove(rule);
        // Removes the other spelling too: for "build/" this is "build", and for "build" it is
        // "build/". Unmarking thus works even when isFolder differs from how the path was marked.
        paths.remove(rule.endsWith(QLatin1Char('/')) ? rule.chopped(1) : rule + QLatin1Char('/'));
    }

    if (!writeArtifactRules(repositoryPath, paths, error))
        return false;
    // When only this step fails, the result is false although the rules file already holds the
    // change.
    return stageArtifactRules(repositoryPath, error);
}

} // namespace brantel::explorer
