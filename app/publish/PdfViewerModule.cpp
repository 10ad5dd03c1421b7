/*
 * Loads the viewer library from the program's folder on the first request and keeps the result, a
 * factory function or an error text, for every later request. Each successful request then makes
 * one new widget through that factory.
 */
#include "PdfViewerModule.h"

#include "AppData.h"

#include <QDir>
#include <QWidget>

#include <dlfcn.h>

namespace brantel::publish {

namespace {

using PdfViewerFactory = QWidget* (*)(const QString& path);

struct LoadedModule {
    PdfViewerFactory create = nullptr;
    QString error;
};

LoadedModule loadModule() {
    LoadedModule module;
    const QByteArray file = QDir(programFolder()).filePath(QLatin1String(pdfViewerModuleName)).toLocal8Bit();
    // Kept for the process: the viewers it makes, and Qt's types they register, live on.
    void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        module.error = QString::fromLocal8Bit(reason ? reason : file.constData());
        return module;
    }
    module.create = reinterpret_cast<PdfViewerFactory>(dlsym(handle, pdfViewerFactoryName));
    if (!module.create)
        module.error = QStringLiteral("%1 has no function %2")
                           .arg(QString::fromLocal8Bit(file), QLatin1String(pdfViewerFactoryName));
    return module;
}

} // namespace

QWidget* openPdfViewer(const QString& path, QString* error) {
    // Runs once per process, and a failure is kept too: later calls return null with the same text
    // and do not try the load again.
    static const LoadedModule module = loadModule();
    if (!module.create) {
        if (error)
            *error = module.error;
        return nullptr;
    }
    return module.create(path);
}

} // namespace brantel::publish
