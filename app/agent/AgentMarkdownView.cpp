/*
 * Builds the two read-only Markdown views of the chat panel on one QTextBrowser subclass. The
 * answer path normalizes the section headings, converts the text with agentMarkdownToHtml and then
 * fits the widget's height to its content. The artifact path normalizes the same headings but lets
 * QTextDocument read the Markdown, then takes the images out, and it keeps its scroll bar. Both
 * paths share the overrides that stop links from opening and resources from loading.
 */
#include "AgentMarkdownView.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTimer>

#include <algorithm>

#include "AgentMarkdown.h"
#include "AgentRunDisplay.h"

namespace Agentic {

namespace {

const char* const artifactDocumentStyle =
    "body { color: #DCE2EA; font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; font-size: 14px; "
    "line-height: 1.56; }"
    "h1 { color: #F0F6FC; font-size: 26px; font-weight: 800; margin: 0 0 14px 0; padding-bottom: 8px; border-bottom: 1px "
    "solid #343A46; }"
    "h2 { color: #8ED1FC; font-size: 20px; font-weight: 800; margin: 18px 0 10px 0; }"
    "h3 { color: #7EE787; font-size: 16px; font-weight: 700; margin: 15px 0 8px 0; }"
    "p { margin: 0 0 10px 0; }"
    "ul, ol { margin: 6px 0 12px 22px; }"
    "li { margin: 4px 0; }"
    "blockquote { margin: 12px 0; padding: 10px 14px; color: #C9D1D9; background: #171B22; border-left: 4px solid "
    "#2F81F7; border-radius: 0 8px 8px 0; }"
    "pre { margin: 10px 0 14px 0; padding: 12px 14px; background: #11161D; color: #DCE2EA; border: 1px solid #30363D; "
    "border-radius: 10px; white-space: pre-wrap; font-family: Menlo, Consolas, monospace; font-size: 12px; line-height: "
    "1.45; }"
    "code { color: #8ED1FC; background: #171B22; padding: 2px 6px; border-radius: 6px; font-family: Menlo, Consolas, "
    "monospace; font-size: 12px; }"
    "pre code { background: transparent; color: #DCE2EA; padding: 0; }"
    "a { color: #8ED1FC; text-decoration: none; }"
    "table { margin: 10px 0 14px 0; border-collapse: collapse; }"
    "th { background: #202531; color: #F0F6FC; font-weight: 700; }"
    "th, td { border: 1px solid #343A46; padding: 6px 10px; }"
    "hr { border: none; border-top: 1px solid #343A46; margin: 16px 0; }";

// The first selector works only while createArtifactMarkdownView gives the view the object name
// ApprovalArtifactMarkdown; rename one and the frame and background are lost.
const char* const artifactWidgetStyle =
    "QTextBrowser#ApprovalArtifactMarkdown { background: #171B22; color: #DCE2EA; border: 1px solid #343A46; "
    "border-radius: 12px; selection-background-color: #2F81F7; }"
    "QScrollBar:vertical { background: #1A1F29; width: 12px; margin: 12px 2px 12px 0px; border-radius: 6px; }"
    "QScrollBar::handle:vertical { background: #3D8BFD; min-height: 42px; border-radius: 6px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical, QScrollBar::add-page:vertical, "
    "QScrollBar::sub-page:vertical { background: transparent; height: 0px; }";

// Markdown images become nothing: their characters are removed before the document is laid out.
void dropImages(QTextDocument* document)
{
    // Positions are collected before anything is removed, since editing the document would disturb
    // the block and fragment iterators in use. The length is stored too, because neighbouring
    // characters of equal format can share one fragment.
    QList<std::pair<int, int>> images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images.append({it.fragment().position(), it.fragment().length()});
    QTextCursor cursor(document);
    // Removal runs from the last image to the first so that the stored positions stay right. With
    // images at 5 and 9, removing 5 first would move the other to 8, and position 9 would then
    // hold a different character.
    for (auto image = images.crbegin(); image != images.crend(); ++image) {
        cursor.setPosition(image->first);
        // KeepAnchor leaves the anchor at the image's start, so the selection spans exactly its
        // characters.
        cursor.setPosition(image->first + image->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

} // namespace

AgentMarkdownView::AgentMarkdownView(bool fitHeight, QWidget* parent) : QTextBrowser(parent), fitHeight(fitHeight)
{
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

AgentMarkdownView::~AgentMarkdownView() = default;

void AgentMarkdownView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first so that the viewport has its new width when the fit reads it.
    QTextBrowser::resizeEvent(event);
    if (fitHeight)
        fitAnswerViewHeight();
}

// An invalid QVariant tells the document that there is no such resource. The base class would read
// local files here, so it must not be called. The counter makes the attempts visible through
// resourceRequests.
QVariant AgentMarkdownView::loadResource(int, const QUrl&)
{
    ++requests;
    return QVariant();
}

void AgentMarkdownView::fitAnswerViewHeight()
{
    // The width is set before the size is read, because the document's height depends on where its
    // lines wrap. The floor of 80 keeps a view that is not laid out yet from wrapping into a very
    // tall column.
    document()->setTextWidth(std::max(viewport()->width(), 80));
    const int height = std::max(int(document()->size().height()) + 12, 56);
    // setFixedHeight causes another resizeEvent, which calls this method again; skipping an
    // unchanged height ends that loop. A document 30 high gives 42, raised to 56; one 100 high
    // gives 112.
    if (height != this->height())
        setFixedHeight(height);
}

AgentMarkdownView* createAnswerMarkdownView(const QString& markdown, QWidget* parent)
{
    auto* view = new AgentMarkdownView(true, parent);
    view->setObjectName(QStringLiteral("AgentAnswer"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Normalizing also trims, so an answer of blanks only arrives here empty and gets the
    // placeholder.
    QString text = normalizeAnswerHeadings(markdown);
    if (text.isEmpty())
        text = QStringLiteral("_No answer returned._");
    view->setHtml(agentMarkdownToHtml(text));
    // The fit waits for the event loop because the caller has not placed the view in a layout yet
    // and its width is not final. With the view as context object, the call is dropped if the view
    // is deleted first.
    QTimer::singleShot(0, view, [view] { view->fitAnswerViewHeight(); });
    view->setStyleSheet(QStringLiteral("QTextBrowser#AgentAnswer { background: transparent; color: #DCE2EA; border: "
                                       "none; padding: 0px; selection-background-color: #2F81F7;}"));
    return view;
}

AgentMarkdownView* createArtifactMarkdownView(const QString& markdown, QWidget* parent)
{
    auto* view = new AgentMarkdownView(false, parent);
    view->setObjectName(QStringLiteral("ApprovalArtifactMarkdown"));
    view->setReadOnly(true);
    // The margin belongs to the document, so the text keeps its distance from the rounded border
    // and scrolls with it.
    view->document()->setDocumentMargin(18);
    view->document()->setDefaultStyleSheet(QLatin1String(artifactDocumentStyle));
    QString text = normalizeAnswerHeadings(markdown);
    if (text.trimmed().isEmpty())
        text = QStringLiteral("# Empty Artifact\n\n_No content returned._");
    // Qt's GitHub dialect passes raw HTML through; without HTML a tag is text like any other.
    view->document()->setMarkdown(
        text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    // This has to follow setMarkdown, which replaces the document's content and creates the image
    // fragments.
    dropImages(view->document());
    view->document()->setDefaultStyleSheet(QLatin1String(artifactDocumentStyle));
    view->setStyleSheet(QLatin1String(artifactWidgetStyle));
    return view;
}

} // namespace Agentic
