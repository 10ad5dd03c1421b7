#include "SafetyQuestion.h"

#include <QStringList>

namespace brantel::explorer {

QString replacedWorkLine(const brantel::git::UncommittedWork& work, const QString& replacedBy)
{
    const qsizetype count = qsizetype(work.paths.size());
    QString line = count == 1 ? QStringLiteral("1 changed file") : QStringLiteral("%1 changed files").arg(count);
    if (work.staged > 0)
        line += QStringLiteral(" (%1 staged)").arg(work.staged);
    if (work.conflicted > 0)
        line += QStringLiteral(" (%1 conflicted)").arg(work.conflicted);
    return line + QStringLiteral(" will be replaced by ") + replacedBy;
}

QString replacedWorkQuestion(const brantel::git::UncommittedWork& work, const QString& replacedBy,
                             const QString& goOn)
{
    constexpr std::size_t shown = 10;
    QStringList lines;
    for (std::size_t i = 0; i < work.paths.size() && i < shown; ++i)
        lines << QStringLiteral("    ") + QString::fromStdString(work.paths[i]);
    if (work.paths.size() > shown)
        lines << QStringLiteral("    ... and %1 more").arg(work.paths.size() - shown);
    return replacedWorkLine(work, replacedBy) + QStringLiteral(":\n\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nA safety snapshot keeps them first (\"git stash apply --index\" of it brings them "
                          "back). ") +
           goOn;
}

QString snapshotKeptText(const QString& step, const QString& refName)
{
    return QStringLiteral("%1: the replaced changes are kept in %2 (git stash apply --index %2 brings them back)")
        .arg(step, refName);
}

} // namespace brantel::explorer
