/*
 * Removes the sections of generated files from a git diff and lists their paths in a note at its
 * end. The rules come from a JSON file in the repository, where a final '/' marks a folder rule;
 * loading and matching both depend on that mark. The filter walks the diff once, decides at each
 * section header whether to keep the section, and copies it when the next header or the end of the
 * text is reached.
 */
#include "ArtifactFilter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

#include "DiffGitHeader.h"

namespace brantel::ai {

QSet<QString> loadArtifactRules(const QString& repositoryPath)
{
    QSet<QString> rules;
    QFile file(repositoryPath + QStringLiteral("/.brantel/artifact-rules.json"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rules;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return rules;
    for (const QJsonValue& entry : document.object().value(QStringLiteral("artifactPaths")).toArray()) {
        if (!entry.isString())
            continue;
        // The folder mark is read from the raw entry and put back below if normalising dropped it;
        // without it isArtifactPath would match the rule as a single file.
        const bool folder = QDir::fromNativeSeparators(entry.toString()).trimmed().endsWith(QLatin1Char('/'));
        QString rule = normalizeArtifactPath(entry.toString());
        if (folder && !rule.isEmpty() && !rule.endsWith(QLatin1Char('/')))
            rule.append(QLatin1Char('/'));
        if (!rule.isEmpty())
            rules.insert(rule);
    }
    return rules;
}

bool isArtifactPath(const QSet<QString>& rules, const QString& path)
{
    const QString normalized = normalizeArtifactPath(path);
    if (normalized.isEmpty())
        return false;
    for (const QString& rule : rules) {
        if (rule.isEmpty())
            continue;
        if (rule.endsWith(QLatin1Char('/'))) {
            // The rule's slash is part of the prefix: "build/" covers "build/a.o" and "build"
            // itself, but not "builder/a.o".
            if (normalized.startsWith(rule) || QStringView(normalized) == QStringView(rule).chopped(1))
                return true;
        } else if (normalized == rule) {
            return true;
        }
    }
    return false;
}

QString filterArtifactSections(const QString& diff, const QString& repositoryPath)
{
    if (diff.isEmpty())
        return diff;
    const QString root = QDir::cleanPath(repositoryPath.trimmed());
    // A blank path would otherwise make the rule file's path start at the root of the file system.
    if (root.isEmpty())
        return diff;
    return filterArtifactSections(diff, loadArtifactRules(root));
}

QString filterArtifactSections(const QString& diff, const QSet<QString>& rules)
{
    if (diff.isEmpty() || rules.isEmpty())
        return diff;

    // Sections are runs of whole lines, so each is copied as one range of the source; the
    // output is the kept lines joined with '\n'.
    QString output;
    output.reserve(diff.size());
    bool anyLine = false;
    // A range excludes the line break before its successor, so the break is added here. A flag is
    // used instead of output.isEmpty() because the first kept line may itself be empty.
    const auto keep = [&](qsizetype from, qsizetype to) {
        if (anyLine)
            output.append(QLatin1Char('\n'));
        output.append(QStringView(diff).sliced(from, to - from));
        anyLine = true;
    };

    QSet<QString> dropped;
    bool sectionOpen = false;
    bool sectionKept = true;
    qsizetype sectionStart = 0;
    qsizetype sectionEnd = 0;
    QString firstPath, secondPath;
    qsizetype position = 0;
    for (;;) {
        const qsizetype newline = diff.indexOf(QLatin1Char('\n'), position);
        const qsizetype end = newline < 0 ? diff.size() : newline;
        // Lines inside a hunk open with a blank, '+' or '-', so this prefix at the start of a line
        // marks a header.
        if (QStringView(diff).sliced(position, end - position).startsWith(QLatin1String("diff --git "))) {
            if (sectionOpen && sectionKept)
                keep(sectionStart, sectionEnd);
            sectionOpen = true;
            sectionKept = true;
            sectionStart = position;
            // Either path is enough, so a rename into or out of an artifact folder is dropped too.
            // A header that cannot be parsed keeps its section.
            if (parseDiffGitHeader(diff.mid(position, end - position), firstPath, secondPath)
                && (isArtifactPath(rules, firstPath) || isArtifactPath(rules, secondPath))) {
                sectionKept = false;
                const QString& listed = secondPath.isEmpty() ? firstPath : secondPath;
                if (!listed.isEmpty())
                    dropped.insert(listed);
            }
        } else if (!sectionOpen) {
            keep(position, end);
        }
        // Trails the line just read, so at the next header it still marks the end of the section
        // before it.
        sectionEnd = end;
        if (newline < 0)
            break;
        position = newline + 1;
    }
    // The last section has no header after it to trigger the copy.
    if (sectionOpen && sectionKept)
        keep(sectionStart, sectionEnd);

    if (dropped.isEmpty())
        return output;
    // Gives the kept text a final line break, so that the note's own leading one makes a blank
    // line.
    if (!output.isEmpty() && !output.endsWith(QLatin1Char('\n')))
        output.append(QLatin1Char('\n'));
    output.append(QStringLiteral("\n# Artifact generated:\n"));
    QStringList paths(dropped.cbegin(), dropped.cend());
    // QSet has no fixed order; sorting keeps the note the same for the same diff.
    std::sort(paths.begin(), paths.end());
    for (const QString& path : paths)
        output.append(QStringLiteral("# - ") + path + QLatin1Char('\n'));
    return output;
}

} // namespace brantel::ai
