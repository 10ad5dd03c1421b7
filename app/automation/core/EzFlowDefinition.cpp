#include "EzFlowDefinition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "AutomationRunStore.h"

namespace brantel::automation {

namespace {

// The complete base name less a trailing ".automation" (any case), trimmed; "workflow" when blank.
QString flowBaseName(const QFileInfo& info) {
    QString base = info.completeBaseName();
    if (base.endsWith(QStringLiteral(".automation"), Qt::CaseInsensitive))
        base.chop(int(sizeof(".automation") - 1));
    base = base.trimmed();
    return base.isEmpty() ? QStringLiteral("workflow") : base;
}

} // namespace

bool loadEzFlowDefinition(const QString& path, AutomationDefinition&, AutomationValidation& validation) {
    const QFileInfo info(path);
    if (!info.exists()) {
        validation.addError(QStringLiteral("file"), QStringLiteral("EzFlow file was not found."));
        return false;
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        validation.addError(QStringLiteral("file"), QStringLiteral("Unable to open `%1` for reading.").arg(path));
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        validation.addError(QStringLiteral("json"), QStringLiteral("JSON parse error in `%1`: %2 at offset %3.")
                                                        .arg(path, error.errorString(), QString::number(error.offset)));
        return false;
    }
    if (!document.isObject()) {
        validation.addError(QStringLiteral("json"), QStringLiteral("EzFlow document root must be a JSON object."));
        return false;
    }
    validation.addError(QStringLiteral("file"),
                        QStringLiteral("Converting EzFlow scenes into Automation IR definitions is not available yet."));
    return false;
}

bool writeEzFlowFile(const AutomationDefinition&, const QString&, AutomationValidation& validation) {
    validation.addError(QStringLiteral("file"),
                        QStringLiteral("Converting Automation IR definitions into EzFlow scenes is not available yet."));
    return false;
}

QString defaultEzFlowExportPath(const AutomationDefinition& definition, const QString& sourcePath) {
    QString source = sourcePath.trimmed();
    if (source.isEmpty())
        source = definition.sourcePath.trimmed();
    if (source.isEmpty()) {
        const QString id = definition.id.trimmed();
        return cleanAutomationPath(QDir::current().absoluteFilePath((id.isEmpty() ? QStringLiteral("workflow") : id) +
                                                                    QStringLiteral(".automation.flow")));
    }
    const QFileInfo info(source);
    return info.dir().filePath(flowBaseName(info) + QStringLiteral(".automation.flow"));
}

QString defaultAutomationImportPath(const QString& ezFlowPath, const AutomationDefinition&) {
    const QFileInfo info(ezFlowPath);
    return info.dir().filePath(flowBaseName(info) + QStringLiteral(".automation.json"));
}

} // namespace brantel::automation
