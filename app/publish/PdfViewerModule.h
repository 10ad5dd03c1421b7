#pragma once

#include <QString>

class QWidget;

namespace brantel::publish {

// The PDF viewer (PdfViewer.h) is a module of its own beside the program, mapped the first time a
// document is shown: Qt Pdf and its PDF engine stay out of every process that shows none. A new
// viewer window without parent on the file at `path`, or null with the reason in `error` when the
// module cannot be loaded. GUI thread.
QWidget* openPdfViewer(const QString& path, QString* error);

// The module's file name, and the name of the function it exports: QWidget* (const QString& path).
inline constexpr char pdfViewerModuleName[] = "libbrantel_pdf_viewer.so";
inline constexpr char pdfViewerFactoryName[] = "brantelCreatePdfViewer";

} // namespace brantel::publish
