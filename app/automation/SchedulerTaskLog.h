#pragma once

#include <QFont>
#include <QString>

class QTextEdit;

namespace brantel::automation {

// The icon font of the scheduler's glyphs, loaded once.
const QFont& schedulerIconFont();

// The coloured header line of one run in the Task Execution Log.
void appendTaskLogHeader(QTextEdit* log, qint32 taskId, qsizetype taskCount, const QString& repoPath,
                         const QString& remote, const QString& branch, const QString& action);
// One or more output lines, each coloured by what it says (errors red, git's fetch lines grey,
// "Already up to date." green).
void appendTaskLogOutput(QTextEdit* log, const QString& text);

} // namespace brantel::automation
