#include "RevisionGraph.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "GuiEvents.h"
#include "LoadingScreen.h"

namespace brantel::graph {

namespace {

QPointer<QWidget> graphWidget;
QPointer<QObject> explorer;
PreparedGraph prepared;

} // namespace

QWidget* revisionGraphWidget()
{
    return graphWidget.data();
}

void setRevisionGraphWidget(QWidget* widget)
{
    graphWidget = widget;
}

QStackedWidget* screenSwitcher()
{
    if (!graphWidget)
        return nullptr;
    return graphWidget->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

LoadingScreen* loadingScreen()
{
    QStackedWidget* switcher = screenSwitcher();
    if (!switcher || switcher->count() == 0)
        return nullptr;
    return dynamic_cast<LoadingScreen*>(switcher->widget(0));
}

void startLoading(const QString& path)
{
    if (!graphWidget)
        return;
    if (QStackedWidget* old = screenSwitcher())
        delete old;
    if (!graphWidget->layout())
        new QVBoxLayout(graphWidget);
    auto* switcher = new QStackedWidget(graphWidget);
    switcher->addWidget(new LoadingScreen(path, switcher));
    graphWidget->layout()->addWidget(switcher);
    switcher->setCurrentIndex(0);
    graphWidget->update();
    brantel::processGuiEvents();
}

void doneLoading()
{
    QStackedWidget* switcher = screenSwitcher();
    if (!switcher)
        return;
    auto* page = new QLabel(switcher);
    page->setText(QString::fromUtf8(prepared.summary.c_str()));
    switcher->addWidget(page);
    switcher->setCurrentWidget(page);
}

void revisionGUI(git_repository* repo, const char* path, const char* summary, const Vantorel::Str& branch,
                 const Vantorel::List<Vantorel::StrPair>& localReferences,
                 const Vantorel::List<Vantorel::StrPair>& remoteReferences, bool remoteMode,
                 const Vantorel::Str& remoteName, const Vantorel::Str& localPath, bool remoteUnavailable)
{
    prepared.built = true;
    prepared.hasRepository = repo != nullptr;
    prepared.path = path ? path : "";
    prepared.summary = summary ? summary : "";
    prepared.branch = branch;
    prepared.localReferences = localReferences;
    prepared.remoteReferences = remoteReferences;
    prepared.remoteMode = remoteMode;
    prepared.remoteName = remoteName;
    prepared.localPath = localPath;
    prepared.remoteUnavailable = remoteUnavailable;
}

const PreparedGraph& preparedGraph()
{
    return prepared;
}

void setCurrentExplorer(QObject* object)
{
    explorer = object;
}

QObject* currentExplorer()
{
    return explorer.data();
}

} // namespace brantel::graph
