#pragma once

#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfView;
class QResizeEvent;
class QToolButton;

namespace brantel::publish {

// A PDF document in a window of its own, with one button per page; the shown page is fitted
// to the window.
class PdfViewer : public QWidget {
    Q_OBJECT
public:
    explicit PdfViewer(const QString& path, QWidget* parent = nullptr);

    QPdfView* view() const { return pdfView; }
    QPdfDocument* pdfDocument() const { return document; }
    QList<QToolButton*> pageButtons() const;
    int shownPage() const { return currentPage; }

    // The zoom at which the shown page, with 50 points to spare each way, fits the window.
    void fitPageToWindow();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onPageButtonClicked(int pageIndex);

private:
    QPdfView* pdfView = nullptr;
    QPdfDocument* document = nullptr;
    int currentPage = 0;
};

} // namespace brantel::publish
