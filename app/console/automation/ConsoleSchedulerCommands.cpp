#include <QJsonArray>

#include "ConsoleAutomationSupport.h"
#include "Log.h"

namespace brantel::console {

namespace {

const char* const windowRequired = "`%1` needs the main window, which this session does not have.";

bool runScheduler(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    const bool available = context.schedulerStatusJson && context.schedulerStatusText;
    call.output.failed = call.output.failed || !available;
    const QStringList errors =
        available ? QStringList() : QStringList{QLatin1String(windowRequired).arg(call.spec.name)};
    if (call.output.format == QLatin1String("json")) {
        const QJsonObject data = available ? context.schedulerStatusJson() : QJsonObject();
        const qint64 elapsed = call.output.timer.isValid() ? call.output.timer.elapsed() : 0;
        printConsoleJson(consoleEnvelopeJson(QStringLiteral("scheduler"), consoleScopeText(call.spec.scope), QString(),
                                             data, {}, errors, elapsed, available));
    } else {
        printConsoleText(available ? context.schedulerStatusText() : consoleResultText(QString(), {}, errors));
    }
    return true;
}

bool runOnboarding(const ConsoleCommandCall& call, const ConsoleAutomationContext& context) {
    using Vantorel::Log;
    const bool licenseOnly = call.invocation.hasFlag(QStringLiteral("license-only"));
    const bool credentialsOnly = call.invocation.hasFlag(QStringLiteral("credentials-only"));
    QStringList errors;
    QStringList shown;
    bool saved = false;
    if (licenseOnly && credentialsOnly)
        errors.append(QStringLiteral("Use either `--license-only` or `--credentials-only`, not both."));
    else if (!context.showLicensePreview || !context.showFirstRunCredentials)
        errors.append(QLatin1String(windowRequired).arg(call.spec.name));
    if (errors.isEmpty() && !credentialsOnly) {
        Log::infof("Showing first-run EULA dialog from console command preview mode.\n");
        context.showLicensePreview();
        shown.append(QStringLiteral("EULA"));
    }
    if (errors.isEmpty() && !licenseOnly) {
        Log::infof("Showing first-run credentials dialog from console command.\n");
        saved = context.showFirstRunCredentials();
        Log::infof(saved ? "First-run credentials dialog accepted and saved from console command.\n"
                         : "First-run credentials dialog closed without saving from console command.\n");
        shown.append(QStringLiteral("Credentials"));
    }
    QJsonObject data;
    data.insert(QStringLiteral("dialogs"), QJsonArray::fromStringList(shown));
    data.insert(QStringLiteral("credentials_saved"), saved);
    data.insert(QStringLiteral("eula_preview_mode"), shown.contains(QStringLiteral("EULA")));
    QStringList lines;
    if (!shown.isEmpty())
        lines.append(QStringLiteral("Displayed first-run dialog(s): %1.").arg(shown.join(QStringLiteral(", "))));
    lines.append(QStringLiteral("The agreement is shown in preview mode here: accepting it records nothing."));
    if (shown.contains(QStringLiteral("Credentials")))
        lines.append(QStringLiteral("Credentials were %1.").arg(saved ? QStringLiteral("saved") : QStringLiteral("not saved")));
    emitCommandResult(call, QString(), data, lines.join(QLatin1Char('\n')), {}, errors, errors.isEmpty());
    return true;
}

} // namespace

void installSchedulerAndOnboardingCommands(ConsoleExecutor& executor, const ConsoleAutomationContext& context) {
    bindAutomationHandler(executor, context, "scheduler", runScheduler);
    bindAutomationHandler(executor, context, "onboarding dialogs", runOnboarding);
}

} // namespace brantel::console
