#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace brantel::graph {

// The graph widget's loading screen: numbered text lines that progress reports rewrite.
class LoadingScreen : public QWidget {
public:
    LoadingScreen(const QString& repositoryPath, QWidget* parent = nullptr);

    // Replaces line n's text (an empty text leaves it); lines past the end are added.
    void updateStep(int line, const QString& text);
    QString stepText(int line) const;

private:
    std::vector<QLabel*> lines;
};

} // namespace brantel::graph
