/*
 * Carries out the AI entries of the file menu and the AI check of a diff. runAiFileAction looks an
 * entry up by its text and picks one of three routes: a reply shown as text, a unified diff opened
 * in a viewer, or the Python translation with its side-by-side window. The AIProcessor calls
 * block, and their replies come back as plain strings, so an error arrives the same way as an
 * answer. Windows opened here have no parent and must see to their own deletion.
 */
#include "AiFileActions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "AIProcessor.h"
#include "CodeReviewWidget.h"
#include "ConsoleDialog.h"
#include "Corvane.h"
#include "DiffViewer.h"
#include "FencedCode.h"
#include "Log.h"
#include "WarmupWidget.h"

using brantel::ai::AIProcessor;

namespace brantel::explorer {

// These strings are keys as well as labels: runAiFileAction compares them exactly with the tables
// below. Rewording one only here sends that entry to the "Unknown AI file action" log line.
const char* const aiToolEntries[10] = {"Executive Summary",
                                       "Summarize File",
                                       "Generate Comments",
                                       "Refactor Code",
                                       "Generate Documentation",
                                       "Explain Code in Plain English",
                                       "Security Audit",
                                       "Code Style & Formatting Fix",
                                       "Code Complexity Analysis",
                                       "Who Edited This Last? (Git Blame AI)"};
const char* const aiTranslationEntries[2] = {"Convert to Python", "Convert to C++"};

namespace {

// Ties an entry's text to the function that answers it. The function gets the file's full path,
// while the window title is the prefix plus the shorter tree path.
struct TextAction {
    const char* entry;
    QString (*action)(const QString&);
    const char* titlePrefix;
};

// The eight entries here, the three in diffActions and "Convert to Python", which has a function
// of its own, together cover the twelve menu entries.
const TextAction textActions[] = {
    {"Executive Summary", &AIProcessor::executiveSummary, "AI Executive Summary: "},
    {"Summarize File", &AIProcessor::summarizeFile, "AI Summary: "},
    {"Generate Documentation", &AIProcessor::generateDocumentation, "Generated Documentation: "},
    {"Explain Code in Plain English", &AIProcessor::explainCode, "Code Explanation: "},
    {"Security Audit", &AIProcessor::securityAudit, "Security Audit Report: "},
    {"Code Complexity Analysis", &AIProcessor::analyzeComplexity, "Code Complexity Analysis: "},
    {"Who Edited This Last? (Git Blame AI)", &AIProcessor::gitBlameAI, "Git Blame AI: "},
    {"Convert to C++", &AIProcessor::translateHaskellToCpp, "AI Transle Haskell to Cpp: "},
};

// The rewrites answer with a unified diff of the file.
const TextAction diffActions[] = {
    {"Generate Comments", &AIProcessor::generateCommentsFromFile, "Generate Comments: "},
    {"Refactor Code", &AIProcessor::refactorFile, "Refactor Code: "},
    {"Code Style & Formatting Fix", &AIProcessor::fixCodeStyle, "Code Style & Formatting Fix: "},
};

void showDiffResult(Corvane& explorer, const TextAction& action, const QString& fullPath, const QString& treePath) {
    const QString reply = action.action(fullPath);
    // The test has to come before the viewer is built, because the reply is parsed as a diff from
    // there on.
    if (AIProcessor::isErrorReply(reply)) {
        explorer.showInTextEdit(QString::fromLatin1(action.titlePrefix) + treePath, reply, QString());
        return;
    }
    auto* viewer = new views::DiffViewer(nullptr);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // The source goes in before the diff, and applyDiff() comes last because it needs both.
    viewer->loadSourceFile(fullPath);
    viewer->loadDiff(reply);
    viewer->applyDiff();
    viewer->show();
}

void translateToPython(Corvane& explorer, const QString& fullPath, const QString& treePath) {
    auto* warmup = new WarmupWidget(QStringLiteral("AI Warming Up"),
                                    QStringLiteral("Preparing for Haskell to Python Code Translation..."), nullptr);
    warmup->resize(700, 250);
    warmup->show();
    // The model call below blocks this thread, so without a turn of the event loop here the new
    // window would not get painted before the wait.
    QCoreApplication::processEvents();

    // The hook runs later, from inside the AI code, and nothing here takes it back. By then the
    // user may have closed either window, so it holds guarded pointers that turn null instead of a
    // raw pointer and a reference.
    const QPointer<WarmupWidget> shown(warmup);
    const QPointer<Corvane> owner(&explorer);
    AIProcessor::setWarmupHook([shown, owner] {
        if (shown)
            shown->close();
        if (owner && owner->consoleWindow) {
            owner->consoleWindow->show();
            owner->consoleWindow->raise();
        }
        QCoreApplication::processEvents();
    });
    const QString reply = AIProcessor::translateHaskellToPython(fullPath);

    QString source;
    QFile file(fullPath);
    // A file that cannot be opened leaves the source side empty; the translation is still shown.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        source = QString::fromUtf8(file.readAll());
    // Only the last suffix is dropped: "Data.Map.hs" becomes "Data.Map.py".
    const QString translatedName = QFileInfo(fullPath).completeBaseName() + QStringLiteral(".py");
    const auto [explanation, code] = ai::splitFencedCode(reply);

    explorer.showInTextEdit(QStringLiteral("AI Transle Haskell to Python: ") + treePath, reply, QString());
    auto* review = new CodeReviewWidget(fullPath, translatedName, QStringLiteral("Haskel"), QStringLiteral("Python"),
                                        explanation, source, code, nullptr);
    review->setAttribute(Qt::WA_DeleteOnClose);
    review->show();
    review->resize(1400, 1024);
    review->raise();
    // The hook at most closes the window, and it may not have run at all, so the widget is
    // disposed of here unless it is already gone.
    if (shown)
        shown->deleteLater();
}

} // namespace

void runAiFileAction(Corvane& explorer, const QString& entry, const QString& fullPath, const QString& treePath) {
    if (entry == QLatin1String("Convert to Python")) {
        translateToPython(explorer, fullPath, treePath);
        return;
    }
    for (const TextAction& action : diffActions) {
        if (entry == QLatin1String(action.entry)) {
            showDiffResult(explorer, action, fullPath, treePath);
            return;
        }
    }
    for (const TextAction& action : textActions) {
        if (entry != QLatin1String(action.entry))
            continue;
        // Only the explanation is given a place to be saved, next to its source: "src/Main.hs"
        // gives "src/Main.hs-explain.md". The other entries pass an empty path.
        const QString savePath = entry == QLatin1String("Explain Code in Plain English")
                                     ? fullPath + QStringLiteral("-explain.md")
                                     : QString();
        explorer.showInTextEdit(QString::fromLatin1(action.titlePrefix) + treePath, action.action(fullPath),
                                savePath);
        return;
    }
    Vantorel::Log::infof("Unknown AI file action: %s\n", entry.toUtf8().constData());
}

} // namespace brantel::explorer

// Works on the diff text already held in fileTreeState and does not compute it again, so the reply
// describes the diff as it was when that text was stored.
void Corvane::aiCodeCheck() {
    const QString diff = QString::fromUtf8(fileTreeState.diffText);
    const QString result = AIProcessor::commentDiff(diff);
    // The reply quotes the diff: it is shown, and the log gets only its size.
    Vantorel::Log::infof("Result: %lld characters\n", static_cast<long long>(result.size()));
    showInTextEdit(QStringLiteral("AI Code Check"), result, QString());
}
