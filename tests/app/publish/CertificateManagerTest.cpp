/*
 * Tests the window that lists certificates and the PDF viewer it opens, using a local HTTPS server
 * and PDFs written on the spot. Building a CertificateManager already starts the list request, so
 * the credentials and the server's routes must be in place before that. Replies arrive through the
 * event loop, which is why the tests wait for rows or prompts. Message boxes end up in
 * prompts.shown, where their order and number are checked. The credentials document is shared by
 * all tests, so the fixture clears its "Blockchain" group before and after each one.
 */
#include "CertificateManager.h"
#include "PdfViewer.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "CertificateSettings.h"
#include "HttpFake.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"
#include "TestCa.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <mutex>

using namespace brantel;

namespace {


// Qt's warning and debug output while alive.
class QtMessages {
public:
    // Installing a handler returns the one before it, which the destructor puts back. Nested
    // instances therefore have to end in reverse order.
    QtMessages() { previous = qInstallMessageHandler(&QtMessages::receive); }
    ~QtMessages() { qInstallMessageHandler(previous); }
    QStringList warnings() const {
        std::lock_guard<std::mutex> guard(mutex());
        return store(QtWarningMsg);
    }

private:
    // The handler is a plain function without an object, so the lock and the lists are static. The
    // lock is needed because Qt may log from several threads. The lists are not emptied between
    // instances.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& store(QtMsgType type) {
        // Indexed by the message type itself, whose values run from QtDebugMsg, 0, to QtInfoMsg,
        // 4.
        static QStringList all[5];
        return all[type];
    }
    // Messages are only stored and not passed to the previous handler, so they do not appear in
    // the test's output.
    static void receive(QtMsgType type, const QMessageLogContext&, const QString& text) {
        std::lock_guard<std::mutex> guard(mutex());
        store(type) << text;
    }
    QtMessageHandler previous = nullptr;
};

// A PDF written by Qt, one page of each size given (in points).
void writePdf(const QString& path, const QList<QSizeF>& pages) {
    QPdfWriter writer(path);
    // The first page is laid out when the painter starts, so its size has to be set before that.
    // The list must hold at least one size.
    writer.setPageSize(QPageSize(pages.first(), QPageSize::Point));
    // Declared after the writer and so destroyed before it, which completes the file by the time
    // the function returns.
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // A new size takes effect with the next page, so it is set before newPage().
            writer.setPageSize(QPageSize(pages[i], QPageSize::Point));
            writer.newPage();
        }
        painter.drawText(100, 100, QStringLiteral("Certificate page %1").arg(i + 1));
    }
}

// Reads the four text columns: commit, message, status and date. Column 4 holds the buttons and
// has no text to compare.
QStringList rowTexts(const publish::CertificateManager& manager, int row) {
    QStringList texts;
    for (int column = 0; column < 4; ++column)
        texts << manager.certificateModel()->item(row, column)->text();
    return texts;
}

// The buttons sit in a widget placed over column 4 and are found by object name. Null means either
// that the row has no such widget or that the widget has no button of that name.
QPushButton* rowButton(const publish::CertificateManager& manager, int row, const char* name) {
    QWidget* actions = manager.certificateTable()->indexWidget(manager.certificateModel()->index(row, 4));
    return actions ? actions->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
}

// Viewers are windows of their own, not children of the manager, so they are looked for among the
// application's top-level widgets.
QList<publish::PdfViewer*> openViewers() {
    QList<publish::PdfViewer*> viewers;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<publish::PdfViewer*>(widget))
            viewers << viewer;
    return viewers;
}

class CertificateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadSettingsStores();
        // Removed after loading, so each test starts without a service address, key or token and
        // no request goes out unless the test sets an address.
        credentialsDocument.remove("Blockchain");
        // The viewer's module lies beside the program.
        setProgramFolder(test::binaryDir() + "/app");
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the remaining viewers are deleted
        // while the application still exists.
        qDeleteAll(openViewers());
        credentialsDocument.remove("Blockchain");
        setProgramFolder(QString());
    }
    static void setCredential(const char* group, const char* key, const QString& value) {
        // The temporary byte array lives until the end of the statement, so the pointer stays
        // valid during the call.
        credentialsDocument.getVar(group)->get(key)->setString(value.toUtf8().constData());
    }

    // Members are built in this order and destroyed in reverse: the temporary home is there before
    // the application starts and outlasts it.
    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

TEST_F(CertificateManagerTest, RowsCarryTheirTextsAndActions) {
    publish::CertificateManager manager;
    EXPECT_EQ(manager.windowTitle(), "Proof of Existence Certificate Manager");
    EXPECT_EQ(manager.certificateModel()->columnCount(), 5);
    manager.addCertificateRow("e1f0b5a", "Initial commit", "Pending", "2024-09-23");
    manager.addCertificateRow("g7a9e5b", "Bug fix for issue #32", "Verified", "2024-09-22");
    ASSERT_EQ(manager.certificateModel()->rowCount(), 2);
    EXPECT_EQ(rowTexts(manager, 1), QStringList({"g7a9e5b", "Bug fix for issue #32", "Verified", "2024-09-22"}));
    const struct {
        const char* name;
        QChar glyph;
        QString tip;
    } buttons[] = {{"viewButton", QChar(0xF06E), "View Certificate"},
                   {"downloadButton", QChar(0xF019), "Download Certificate"},
                   {"deleteButton", QChar(0xF1F8), "Delete Certificate"}};
    for (const auto& expected : buttons) {
        QPushButton* button = rowButton(manager, 1, expected.name);
        ASSERT_NE(button, nullptr) << expected.name;
        EXPECT_EQ(button->text(), QString(expected.glyph));
        EXPECT_EQ(button->toolTip(), expected.tip);
    }

    // Each button acts on its own row's commit; "g7a9e5b" is no commit id, so no document is looked for.
    rowButton(manager, 1, "downloadButton")->click();
    rowButton(manager, 1, "deleteButton")->click();
    rowButton(manager, 1, "viewButton")->click();
    // Three clicks give four prompts: one for the download, one for the deletion and two for the
    // view, which first announces itself and then reports the missing document.
    ASSERT_EQ(prompts.shown.size(), 4);
    EXPECT_EQ(prompts.shown[0].title, "Download Certificate");
    EXPECT_EQ(prompts.shown[0].text, "Downloading certificate for commit ID: g7a9e5b");
    EXPECT_EQ(prompts.shown[1].title, "Delete Certificate");
    EXPECT_EQ(prompts.shown[1].icon, QMessageBox::Warning);
    EXPECT_EQ(prompts.shown[1].text, "Deleting certificate for commit ID: g7a9e5b");
    EXPECT_EQ(prompts.shown[2].text, "Viewing certificate for commit ID: g7a9e5b");
    EXPECT_EQ(prompts.shown[3].text, "No certificate document is stored for commit g7a9e5b.");
    EXPECT_TRUE(openViewers().isEmpty());
    // A hexadecimal id without a stored document.
    rowButton(manager, 0, "viewButton")->click();
    EXPECT_EQ(prompts.shown.last().text, "No certificate document is stored for commit e1f0b5a.");

    manager.findChild<QPushButton*>("createCertificateButton")->click();
    // Four prompts from the first three clicks and two from the view on row 0 make six, so the
    // create button added none.
    EXPECT_EQ(prompts.shown.size(), 6);

    manager.resize(1025, 700);
    manager.show();
    // The column widths depend on the window's real width, which may be set only after some
    // events. The four text columns then take 850 of the 1025 pixels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.width() == 1025; }, 20000));
    QList<int> widths;
    for (int column = 0; column < 4; ++column)
        widths << manager.certificateTable()->columnWidth(column);
    EXPECT_EQ(widths, QList<int>({150, 450, 100, 150}));
}

TEST_F(CertificateManagerTest, TheServiceListFillsRowsFromThePayloadOfTheCertificateSettings) {
    test::TestCa ca(home.folder("ca"));
    ASSERT_TRUE(ca.valid()) << ca.error().toStdString();
    // The server's certificate comes from an authority made for this test, so without this trust
    // the TLS connection would be refused.
    ca.trustInClients();
    test::HttpFake fake(ca.serverConfiguration(), true);
    ASSERT_TRUE(fake.listen());
    // Three entries of falling quality: a complete one with an extra field, one with fields
    // missing and a number as its date, and one that is no object at all.
    const QJsonArray reply{QJsonObject{{"commit_id", "abc123"}, {"message", "First \"proof\""}, {"status", "Verified"},
                                       {"date", "2024-09-23"}, {"extra", 1}},
                           QJsonObject{{"commit_id", "def456"}, {"date", 20240922}},
                           7};
    fake.route("POST", "/api/get_certificates", test::HttpResponse(200, "application/json", QJsonDocument(reply).toJson()));
    setCredential("Credentials", "email", "ada@example.com");
    // Set to a value of its own so that the check on the request body can tell the two keys apart.
    setCredential("Blockchain", "key", "chain-private-key-1");
    setCredential("Blockchain", "certificate_api_key", "certificate-key-2");
    setCredential("Blockchain", "certificate_server", fake.baseUrl());

    publish::CertificateManager manager;
    manager.addCertificateRow("e1f0b5a", "Initial commit", "Pending", "2024-09-23");
    // One row added by hand plus three from the reply. The fetched rows are appended, so the first
    // row keeps index 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.certificateModel()->rowCount() == 4; }, 20000));
    EXPECT_EQ(rowTexts(manager, 1), QStringList({"abc123", "First \"proof\"", "Verified", "2024-09-23"}));
    // Missing fields become empty texts, and so does the date 20240922, because a number is not
    // turned into a string.
    EXPECT_EQ(rowTexts(manager, 2), QStringList({"def456", "", "", ""}));
    // Even the bare 7 gets a row, empty but with its buttons.
    EXPECT_EQ(rowTexts(manager, 3), QStringList({"", "", "", ""}));
    EXPECT_NE(rowButton(manager, 3, "viewButton"), nullptr);
    EXPECT_TRUE(prompts.shown.isEmpty());

    ASSERT_EQ(fake.requests().size(), 1);
    const test::HttpRequest& request = fake.requests().first();
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // No token is set here, so the fixed placeholder is sent. The bodies can be compared byte by
    // byte because QJsonObject sorts its keys.
    const QJsonObject expected{{"api_key", "certificate-key-2"}, {"email", "ada@example.com"},
                               {"token", QString::fromLatin1(certificateTokenPlaceholder)}};
    EXPECT_EQ(request.body, QJsonDocument(expected).toJson(QJsonDocument::Indented));
    EXPECT_FALSE(request.body.contains("chain-private-key"));

    // The service's key is a secret of the credentials file: protected at rest, read back in clear.
    ASSERT_TRUE(credentialsDocument.save());
    QFile stored(toQString(credentialsDocument.getPath()));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray file = stored.readAll();
    // The name of the setting stays readable in the file, only its value is protected.
    EXPECT_TRUE(file.contains("certificate_api_key"));
    EXPECT_FALSE(file.contains("certificate-key-2"));
    // Loads the file again, so the next line reads the stored form and not the value still held in
    // memory.
    loadSettingsStores();
    EXPECT_EQ(certificateApiKey(), "certificate-key-2");

    // The list only grows: an empty reply adds nothing and says nothing.
    fake.route("POST", "/api/get_certificates", test::HttpResponse(200, "application/json", "[]"));
    // A token that is set takes the place of the placeholder, as the second request shows.
    setCredential("Blockchain", "certificate_token", "token-3");
    publish::CertificateManager second;
    ASSERT_TRUE(fake.waitForRequests(2));
    EXPECT_EQ(QJsonDocument::fromJson(fake.requests()[1].body).object().value("token").toString(), "token-3");
    // The wait above ends when the request has reached the server; the reply still has to pass
    // through the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(second.certificateModel()->rowCount(), 0);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(CertificateManagerTest, AFailedListShowsTheErrorAndAnAddressThatIsNotHttpsIsNeverAsked) {
    test::TestCa ca(home.folder("ca"));
    ASSERT_TRUE(ca.valid());
    ca.trustInClients();
    test::HttpFake fake(ca.serverConfiguration(), true);
    ASSERT_TRUE(fake.listen());
    fake.route("POST", "/api/get_certificates", test::HttpResponse(503, "text/plain", "down"));
    setCredential("Blockchain", "certificate_server", fake.baseUrl());
    test::InfoLogCapture info;
    {
        // Kept in a scope of its own so that this manager is gone before the other addresses are
        // tried.
        publish::CertificateManager manager;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.shown.isEmpty(); }, 20000));
        EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(prompts.shown[0].title, "Error");
        EXPECT_TRUE(prompts.shown[0].text.startsWith("Failed to fetch certificates: ")) << prompts.shown[0].text.toStdString();
        // The log line repeats the text of the message box after "Error: ", and the failure is
        // logged once.
        EXPECT_EQ(info.count("Error: " + prompts.shown[0].text + "\n"), 1);
        EXPECT_EQ(manager.certificateModel()->rowCount(), 0);
    }

    // The payload carries the service's key: not in the clear, and not without an address.
    const QString plain = fake.baseUrl().replace("https://", "http://");
    for (const QString& address : {plain, QString()}) {
        setCredential("Blockchain", "certificate_server", address);
        publish::CertificateManager manager;
        // The absence of a request cannot be waited for, so events are handled for 300
        // milliseconds to give one time to go out.
        QDeadlineTimer settle(300);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The one request is the failed fetch from above; neither of the two addresses added another.
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(info.count("No certificate service address is set (Blockchain certificate_server): no certificates are fetched.\n"), 1);
}

TEST_F(CertificateManagerTest, AStoredDocumentOpensWithAButtonPerPageFittedToTheWindow) {
    const QString commit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    // The folder has to exist first, because the PDF writer does not create missing folders. The
    // data folder's path already ends in a separator.
    QDir().mkpath(toQString(appDataFolder()) + "certificates");
    const QString path = publish::CertificateManager::certificateDocumentPath(commit);
    ASSERT_EQ(path, toQString(appDataFolder()) + "certificates/" + commit + ".pdf");
    // The third page differs from the others in both directions, so the zoom check below fails if
    // another page's size is used.
    const QList<QSizeF> sizes = {{595, 842}, {612, 792}, {420, 595}};
    writePdf(path, sizes);

    publish::CertificateManager manager;
    manager.addCertificateRow(commit, "Signed", "Verified", "2024-09-23");
    rowButton(manager, 0, "viewButton")->click();
    // A second click opens a second viewer instead of reusing the first. Each click shows just its
    // announcement, hence two prompts.
    rowButton(manager, 0, "viewButton")->click();
    EXPECT_EQ(prompts.shown.size(), 2);
    ASSERT_EQ(openViewers().size(), 2);
    publish::PdfViewer* viewer = openViewers().first();
    EXPECT_EQ(viewer->size(), QSize(800, 1000));
    QStringList labels;
    for (QToolButton* button : viewer->pageButtons())
        labels << button->text();
    EXPECT_EQ(labels, QStringList({"Page 1", "Page 2", "Page 3"}));

    // Indexes start at 0, so this is the button labelled "Page 3".
    viewer->pageButtons()[2]->click();
    EXPECT_EQ(viewer->shownPage(), 2);
    EXPECT_EQ(viewer->view()->pageNavigator()->currentPage(), 2);
    const QSizeF page = viewer->pdfDocument()->pagePointSize(2);
    EXPECT_NEAR(page.width(), 420, 1);
    // The smaller ratio wins, so the whole page fits with a margin of 50. In the 800 by 1000
    // window, 800 / 470 is about 1.70 and 1000 / 645 about 1.55, so the height decides.
    EXPECT_DOUBLE_EQ(viewer->view()->zoomFactor(),
                     std::min(viewer->width() / (page.width() + 50), viewer->height() / (page.height() + 50)));
}

TEST_F(CertificateManagerTest, AOnePageDocumentFitsItsWindowAndACutOneShowsNoPages) {
    const QString folder = home.folder("pdf");
    writePdf(folder + "/one.pdf", {{600, 800}});
    publish::PdfViewer viewer(folder + "/one.pdf");
    ASSERT_EQ(viewer.pageButtons().size(), 1);
    EXPECT_EQ(viewer.pageButtons()[0]->text(), "Page 1");
    viewer.resize(600, 800);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.size() == QSize(600, 800); }, 20000));
    // Clicked after the new size has arrived, so that the zoom is worked out from it.
    viewer.pageButtons()[0]->click();
    EXPECT_EQ(viewer.view()->pageNavigator()->currentPage(), 0);
    // Here the width decides: 600 / 650 is about 0.92, while 800 / 850 is about 0.94.
    EXPECT_DOUBLE_EQ(viewer.view()->zoomFactor(), 600.0 / 650.0);

    QFile whole(folder + "/one.pdf");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(folder + "/cut.pdf");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // A PDF keeps the table that locates its objects at the end, so the first third of the file
    // cannot be read as a document.
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();
    // Has to exist before the viewer is built, because the warning is given during construction.
    QtMessages messages;
    publish::PdfViewer damaged(folder + "/cut.pdf");
    EXPECT_TRUE(damaged.pageButtons().isEmpty());
    EXPECT_TRUE(messages.warnings().contains("Failed to load PDF document")) << messages.warnings().join('|').toStdString();
    damaged.resize(600, 800);
    // No check follows: fitting a viewer without pages has to return without doing harm.
    damaged.fitPageToWindow();
}

} // namespace
