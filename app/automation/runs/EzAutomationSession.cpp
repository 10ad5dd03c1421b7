#include "EzAutomationSession.h"

#include <QFileInfo>

#include "Log.h"

namespace brantel::automation {

bool runEzAutomationSession(const QString& sourcePath, const QString& entry, AutomationRunRecord& record,
                            const AutomationHostBindings&, QString& error) {
    record.engine = QStringLiteral("phase4b-ez-session-runner");
    if (!QFileInfo::exists(sourcePath)) {
        error = QStringLiteral("Ez source `%1` was not found.").arg(sourcePath);
        return false;
    }
    AutomationStepRecord compile;
    compile.nodeId = QStringLiteral("compile");
    compile.nodeType = QStringLiteral("ez.compile");
    compile.title = QStringLiteral("Compile Ez Source");
    compile.summary = QStringLiteral("Ez runs are not available yet.");
    compile.errors.append(QStringLiteral("Ez runs are not available yet; `%1` (entry `%2`) was not run.")
                              .arg(sourcePath, entry));
    record.addStep(compile.nodeId, compile);
    Vantorel::Log::infof("Ez runs are not available yet.\n");
    return true;
}

} // namespace brantel::automation
