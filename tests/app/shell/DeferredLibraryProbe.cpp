// One road to a library the program maps only when it is first needed, in a process of its own
// that links neither: whether the library was loaded before and after, and what the road gave.
//   pdf PROGRAM_FOLDER FILE                                  the certificate manager's PDF viewer
//   database HOST PORT USER PASSWORD DATABASE TABLE COLUMN   the database client reading a column
#include "AppData.h"
#include "DatabaseClient.h"
#include "PdfViewerModule.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The file names of the loaded objects whose names hold one of the words, or "-".
QString loaded(const QStringList& words) {
    struct Search {
        const QStringList& words;
        QStringList found;
    } search{words, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            const QString name = QString::fromLocal8Bit(info->dlpi_name).section(QLatin1Char('/'), -1);
            for (const QString& word : search->words)
                if (name.contains(word) && !search->found.contains(name))
                    search->found << name;
            return 0;
        },
        &search);
    search.found.sort();
    return search.found.isEmpty() ? QStringLiteral("-") : search.found.join(QLatin1Char(' '));
}

void say(const char* label, const QString& text) {
    std::printf("%s: %s\n", label, text.toUtf8().constData());
    std::fflush(stdout);
}

int pdf(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList words{QStringLiteral("libQt6Pdf"), QStringLiteral("brantel_pdf_viewer")};
    say("before", loaded(words));
    brantel::setProgramFolder(QString::fromLocal8Bit(argv[2]));
    QString error;
    QWidget* viewer = brantel::publish::openPdfViewer(QString::fromLocal8Bit(argv[3]), &error);
    if (!viewer) {
        say("error", error);
        return 1;
    }
    say("viewer", QString::fromLatin1(viewer->metaObject()->className()));
    say("pages", QString::number(viewer->findChildren<QToolButton*>(QStringLiteral("pageButton")).size()));
    say("after", loaded(words));
    delete viewer;
    return 0;
}

int database(char** argv) {
    using Vantorel::List;
    using Vantorel::Str;
    const QStringList words{QStringLiteral("libmariadb")};
    say("before", loaded(words));
    brantel::DatabaseClient client{Str(argv[6]), Str(argv[4]), Str(argv[5]), Str(argv[2]), std::atoi(argv[3])};
    List<Str> columns;
    columns.append(Str(argv[8]));
    List<Str> values;
    const bool read = client.selectColumns(Str(argv[7]), columns, values);
    QStringList texts;
    for (int i = 0; i < values.getCount(); ++i)
        texts << QString::fromUtf8(values.get(i).c_str());
    say("read", read ? texts.join(QLatin1Char('|')) : QStringLiteral("failed"));
    say("after", loaded(words));
    return read ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "pdf") == 0)
        return pdf(argc, argv);
    if (argc == 9 && std::strcmp(argv[1], "database") == 0)
        return database(argv);
    std::fprintf(stderr, "usage: %s pdf PROGRAM_FOLDER FILE | database HOST PORT USER PASSWORD DATABASE TABLE "
                         "COLUMN\n", argv[0]);
    return 2;
}
