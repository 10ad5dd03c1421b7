/*
 * Shows a PDF in a scrolling view above a row of page buttons and keeps the zoom matched to the
 * window. The constructor loads the document and makes the buttons; a click changes the current
 * page and jumps there, and both clicks and resizes recompute the zoom from that page's size. An
 * exported C function at the end creates the widget.
 */
#include "PdfViewer.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brantel::publish {

PdfViewer::PdfViewer(const QString& path, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PdfViewer"));
    auto* layout = new QVBoxLayout(this);
    pdfView = new QPdfView(this);
    pdfView->setObjectName(QStringLiteral("pdfView"));
    layout->addWidget(pdfView, 1);
    document = new QPdfDocument(this);

    // After a failed load the window stays usable but empty: no buttons are made, and the zero
    // page count stops fitPageToWindow.
    if (document->load(path) != QPdfDocument::Error::None) {
        qWarning() << "Failed to load PDF document";
        return;
    }
    pdfView->setDocument(document);
    auto* pages = new QHBoxLayout();
    for (int i = 0; i < document->pageCount(); ++i) {
        auto* button = new QToolButton(this);
        // pageButtons() finds the buttons by this name among the direct children, so both name and
        // parent matter.
        button->setObjectName(QStringLiteral("pageButton"));
        button->setText(tr("Page %1").arg(i + 1));
        button->setFixedHeight(50);
        button->setStyleSheet(QStringLiteral(
            "QToolButton {    border: none;    background-color: transparent;    color: lightgray;    font-size: "
            "20px;    padding: 10px;}QToolButton:hover {    color: #1e90ff;}QToolButton:pressed {    color: "
            "#0077cc;}"));
        // The index is captured by value because the loop variable is gone when a click arrives.
        // It counts from 0, the label from 1.
        connect(button, &QToolButton::clicked, this, [this, i] { onPageButtonClicked(i); });
        pages->addWidget(button);
    }
    layout->addLayout(pages);
}

QList<QToolButton*> PdfViewer::pageButtons() const {
    return findChildren<QToolButton*>(QStringLiteral("pageButton"), Qt::FindDirectChildrenOnly);
}

void PdfViewer::onPageButtonClicked(int pageIndex) {
    // Set before the fit below, which measures this page. Scrolling in the view does not change
    // it.
    currentPage = pageIndex;
    QPdfPageNavigator* navigator = pdfView->pageNavigator();
    navigator->jump(pageIndex, QPointF(0, 0), navigator->currentZoom());
    qDebug() << "Switched to page:" << pageIndex + 1;
    fitPageToWindow();
}

void PdfViewer::fitPageToWindow() {
    if (document->pageCount() <= 0)
        return;
    const QSizeF page = document->pagePointSize(currentPage);
    // The smaller ratio makes both sides fit: a 595 x 842 page in a 1290 x 892 window gives min(2,
    // 1) = 1.
    const qreal zoom = std::min(width() / (page.width() + 50), height() / (page.height() + 50));
    pdfView->setZoomFactor(zoom);
    qDebug() << "Resized PDF to scale factor:" << zoom;
}

void PdfViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPageToWindow();
}

} // namespace brantel::publish

// What the certificate manager calls once it has mapped this module (PdfViewerModule.h).
extern "C" Q_DECL_EXPORT QWidget* brantelCreatePdfViewer(const QString& path) {
    // Created without a parent, so the caller has to delete it.
    return new brantel::publish::PdfViewer(path);
}
