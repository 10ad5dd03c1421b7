#pragma once

#include <QString>

class QWidget;

namespace brantel::views {

// Read-only text windows of one file of the explorer's tree. Each window is a top-level child of
// parent (closed with it) and deletes itself when closed; the window is returned, or null when a
// warning was shown instead.
QWidget* viewFileWindow(QWidget* parent, const QString& fullPath, const QString& treePath);
QWidget* showFileHistoryWindow(QWidget* parent, const QString& treePath, const QString& historyText);
// A non-empty error gives the warning "Blame failed" instead of the window.
QWidget* showFileBlameWindow(QWidget* parent, const QString& treePath, const QString& blameText,
                             const QString& error);

// Starts the external code editor detached on the file; true when it could be started.
bool openInCodeEditor(const QString& fullPath);

} // namespace brantel::views
