#pragma once

#include <QString>

#include "List.h"
#include "Str.h"
#include "StrPair.h"

class QObject;
class QStackedWidget;
class QWidget;
struct git_repository;

namespace brantel::graph {

class LoadingScreen;

// What the last revisionGUI call was given: the graph it prepared, shown by doneLoading.
struct PreparedGraph {
    bool built = false;
    bool hasRepository = false;
    Vantorel::Str path;
    Vantorel::Str summary;
    Vantorel::Str branch;
    Vantorel::List<Vantorel::StrPair> localReferences;
    Vantorel::List<Vantorel::StrPair> remoteReferences;
    bool remoteMode = false;
    Vantorel::Str remoteName; // the remote name, or the server URL in remote mode
    Vantorel::Str localPath;
    bool remoteUnavailable = false;
};

// The process-wide revision-graph widget, null until setRevisionGraphWidget. Its content,
// when loading, is a screen switcher (QStackedWidget) whose first page is the loading screen.
// GUI thread only.
QWidget* revisionGraphWidget();
void setRevisionGraphWidget(QWidget* widget);

// The switcher inside the graph widget, or null when there is none.
QStackedWidget* screenSwitcher();
// The switcher's loading screen, or null.
LoadingScreen* loadingScreen();

// Builds a loading screen for the repository at path into a new switcher that becomes the
// graph widget's content, repaints and processes pending GUI events once.
void startLoading(const QString& path);
// Switches to the prepared graph; nothing without a graph widget or a switcher.
void doneLoading();

// Prepares the graph of a repository (null handle: no local commits) for doneLoading.
void revisionGUI(git_repository* repo, const char* path, const char* summary, const Vantorel::Str& branch,
                 const Vantorel::List<Vantorel::StrPair>& localReferences,
                 const Vantorel::List<Vantorel::StrPair>& remoteReferences, bool remoteMode,
                 const Vantorel::Str& remoteName, const Vantorel::Str& localPath, bool remoteUnavailable);
const PreparedGraph& preparedGraph();

// The explorer that ran the last status refresh; the graph's nodes call back into it.
void setCurrentExplorer(QObject* explorer);
QObject* currentExplorer();

} // namespace brantel::graph
