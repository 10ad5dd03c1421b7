/*
 * Checks that the PDF viewer and the MariaDB client library are mapped only on first use. Each
 * test prepares real input, a PDF file or a database table, and hands it to a probe process.
 * probe() turns the printed lines into a map, where "before" and "after" name the matching
 * libraries loaded at that moment and "-" means none.
 */
#include "MariaDbServer.h"
#include "TempHome.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>

#include <string>

namespace {

// What the probe (DeferredLibraryProbe.cpp, a process that links neither library) said: its
// lines "label: text" by label.
QMap<QString, std::string> probe(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(brantel::test::programDir() + "/brantel_deferred_library_probe", arguments);
    QMap<QString, std::string> said;
    // Also false if the program could not be started. The empty map then makes the caller's
    // comparisons fail as well.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << "the probe did not finish";
        return said;
    }
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        // Split at the first ": " only, so the text may contain another: "read: first|second" is
        // stored under "read". Lines without a label are skipped.
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            said.insert(line.left(colon), line.mid(colon + 2).toStdString());
    }
    return said;
}

// A PDF of empty pages, written as the format says (this process has no GUI application for
// Qt's writer).
QByteArray emptyPagesPdf(int pages) {
    // An object's number is its list index plus one: the catalog is 1, the page tree 2 and the
    // pages start at 3. Two pages give the kids "3 0 R 4 0 R".
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, because the table must hold the byte position where
        // it starts.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // The count includes the free entry 0, so two pages make four objects and five entries. Each
    // entry must be exactly 20 bytes long, hence the padding to ten digits and the space before
    // the line end.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

TEST(DeferredLibraries, ThePdfViewerAndQtPdfAreLoadedWhenTheFirstDocumentOpens) {
    brantel::test::TempHome home;
    const QString file = home.folder("pdf") + "/two.pdf";
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(emptyPagesPdf(2));
    // Closing flushes the content, which the other process is about to read.
    pdf.close();
    const QMap<QString, std::string> said = probe({"pdf", brantel::test::binaryDir() + "/app", file});
    EXPECT_EQ(said.value("before"), "-");
    EXPECT_EQ(said.value("viewer"), "brantel::publish::PdfViewer") << said.value("error");
    // The probe counts the viewer's page buttons, one for each page.
    EXPECT_EQ(said.value("pages"), "2");
    EXPECT_NE(said.value("after").find("libbrantel_pdf_viewer.so"), std::string::npos) << said.value("after");
    EXPECT_NE(said.value("after").find("libQt6Pdf.so"), std::string::npos) << said.value("after");
}

TEST(DeferredLibraries, TheDatabaseClientLoadsItsLibraryOnTheFirstConnection) {
    brantel::test::MariaDbServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(server.createDatabaseWithAccount("probe", "reader", "r3ad-Pass", &error)) << error.toStdString();
    // Two rows show that the library was really used for reading, not merely loaded.
    ASSERT_TRUE(server.execute({"CREATE TABLE probe.Names (id INT PRIMARY KEY, name VARCHAR(40))",
                                "INSERT INTO probe.Names VALUES (1, 'first'), (2, 'second')"},
                               &error))
        << error.toStdString();
    // The order is fixed by the probe: host, port, user, password, database, table, column.
    const QMap<QString, std::string> said = probe(
        {"database", "127.0.0.1", QString::number(server.port()), "reader", "r3ad-Pass", "probe", "Names", "name"});
    EXPECT_EQ(said.value("before"), "-");
    EXPECT_EQ(said.value("read"), "first|second");
    EXPECT_EQ(said.value("after"), "libmariadb.so.3");
}

} // namespace
