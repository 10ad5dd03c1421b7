#include "SchedulerDialog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "AppData.h"
#include "Log.h"

namespace brantel::automation {

using Vantorel::Log;

namespace {

int startDelay = 30000;
int checkInterval = 1000;

QString appDataFile(const char* name) {
    const Str folder = appDataFolder();
    return QString::fromUtf8(folder.c_str() ? folder.c_str() : "") + QLatin1String(name);
}

} // namespace

void SchedulerDialog::setIntervalsForTesting(int startDelayMs, int checkIntervalMs) {
    startDelay = startDelayMs;
    checkInterval = checkIntervalMs;
}

SchedulerDialog::SchedulerDialog(QWidget* parent, brantel::tree::GitTree* tree)
    : QDialog(parent), repositoryTree(tree) {
    setWindowTitle(tr("Scheduler"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Scheduled tasks"), this));

    taskList = readArray(appDataFile("scheduler.json"));
    runHistory = readArray(appDataFile("scheduler_history.json"));

    checkTimer = new QTimer(this);
    checkTimer->setInterval(checkInterval);
    connect(checkTimer, &QTimer::timeout, this, &SchedulerDialog::checkAndExecuteTasks);
    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    connect(startTimer, &QTimer::timeout, checkTimer, qOverload<>(&QTimer::start));
    startTimer->start(startDelay);
}

QJsonArray SchedulerDialog::readArray(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // no file yet: nothing scheduled
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        Log::warningf("Scheduler: %s is not a JSON array; ignored\n", path.toUtf8().constData());
        return {};
    }
    return document.array();
}

namespace {

// A task runs unless it is switched off; timing rules come with the scheduler itself.
int activeTaskCount(const QJsonArray& tasks) {
    int active = 0;
    for (const QJsonValue& task : tasks)
        if (task.toObject().value(QStringLiteral("enabled")).toBool(true))
            ++active;
    return active;
}

} // namespace

QJsonObject SchedulerDialog::schedulerStatusJson() const {
    QJsonObject status;
    status.insert(QStringLiteral("state"), checkTimer->isActive() ? QStringLiteral("running") : QStringLiteral("starting"));
    status.insert(QStringLiteral("total_tasks"), int(taskList.size()));
    status.insert(QStringLiteral("active_tasks"), activeTaskCount(taskList));
    status.insert(QStringLiteral("now_display"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    status.insert(QStringLiteral("tasks"), taskList);
    return status;
}

QString SchedulerDialog::schedulerStatusText() const {
    const QJsonObject status = schedulerStatusJson();
    QStringList lines{QStringLiteral("Scheduler Status"), QStringLiteral("================"),
                      QStringLiteral("State  : %1").arg(status.value(QStringLiteral("state")).toString()),
                      QStringLiteral("Tasks  : %1 total, %2 active")
                          .arg(QString::number(taskList.size()), QString::number(activeTaskCount(taskList))),
                      QStringLiteral("Now    : %1").arg(status.value(QStringLiteral("now_display")).toString())};
    for (const QJsonValue& task : taskList) {
        const QJsonObject object = task.toObject();
        const QString name = object.value(QStringLiteral("name")).toString().trimmed();
        lines.append(QStringLiteral("- %1").arg(name.isEmpty() ? QStringLiteral("-") : name));
    }
    return lines.join(QLatin1Char('\n'));
}

void SchedulerDialog::checkAndExecuteTasks() {
    // Running due tasks belongs to the scheduler's own issue; the check is armed already so
    // that its timing holds from the first start.
}

} // namespace brantel::automation
