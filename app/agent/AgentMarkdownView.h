#pragma once

#include <QTextBrowser>

namespace Agentic {

// The chat panel's Markdown views. Both follow no link (a click only emits anchorClicked) and
// load no resource: an image that names a local file or an address shows nothing.
class AgentMarkdownView : public QTextBrowser {
public:
    // fitHeight: the answer view, which fits its height to its content whenever its width
    // changes so the conversation does the scrolling.
    AgentMarkdownView(bool fitHeight, QWidget* parent);
    ~AgentMarkdownView() override;

    // How often the document asked for a resource (an image, a style sheet); none was loaded.
    int resourceRequests() const { return requests; }
    // Text width the viewport's width but at least 80; height the document's plus 12, at least 56.
    void fitAnswerViewHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool fitHeight;
    int requests = 0;
};

// The answer card's view of an answer (or error) text, through agentMarkdownToHtml.
AgentMarkdownView* createAnswerMarkdownView(const QString& markdown, QWidget* parent);
// The artifact review's view: the text document's own Markdown reader (GitHub dialect, raw HTML
// kept as text), images dropped.
AgentMarkdownView* createArtifactMarkdownView(const QString& markdown, QWidget* parent);

} // namespace Agentic
