/*
 * Shows a window with a table of certificates for commits and fills it from a web service. The
 * constructor builds the widgets and then starts the query: the credentials are read on the GUI
 * thread, a worker turns them into JSON on a short-lived thread, and a queued signal brings the
 * result back to sendNetworkRequest(). That method posts it and adds one table row per element of
 * the answer. The buttons of a row pass its commit id to their handlers, and viewing looks for a
 * PDF of that name in the application's data folder.
 */
#include "CertificateManager.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "AppData.h"
#include "CertificateSettings.h"
#include "IconFont.h"
#include "Log.h"
#include "PdfViewerModule.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "StrText.h"
#include "UrlText.h"

namespace brantel::publish {

using Vantorel::Log;

namespace {

CertificateQueryValues certificateQueryValues() {
    // The values are matched by position, so this order has to follow the declaration of
    // CertificateQueryValues.
    return {credentialText("Credentials", "email"), certificateApiKey(), certificateToken()};
}

} // namespace

void QueryWorker::buildCertificateQuery() {
    const QJsonObject payload{{QStringLiteral("api_key"), values.apiKey},
                              {QStringLiteral("email"), values.email},
                              {QStringLiteral("token"), values.token}};
    // This one signal starts the request, ends the thread and deletes the worker, so it has to be
    // emitted on every path through this method, and once only.
    emit resultReady(QJsonDocument(payload).toJson(QJsonDocument::Indented));
}

CertificateManager::CertificateManager(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CertificateManager"));
    networkManager = new QNetworkAccessManager(this);
    setWindowTitle(tr("Proof of Existence Certificate Manager"));
    auto* layout = new QVBoxLayout(this);
    // A null style sheet leaves the label's look alone. The label is returned so that a caller can
    // adjust it further, as the long description does to wrap its text; labels holding a single
    // space serve as vertical gaps.
    const auto addLabel = [this, layout](const QString& text, const char* styleSheet) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        if (styleSheet)
            label->setStyleSheet(QLatin1String(styleSheet));
        layout->addWidget(label);
        return label;
    };
    addLabel(tr("Proof of Existence"), "font-size: 60px; font-weight: bold;");
    addLabel(QStringLiteral(" "), nullptr);
    addLabel(tr("Registered Proof of Existence Certificates on Bitcoin Blockchain"), "font-size: 14px; font-weight: bold;");
    addLabel(QStringLiteral(" "), nullptr);
    addLabel(tr("This feature allows you to create proof of existence certificates for your code commits on the "
                "Bitcoin blockchain. By signing your commits with a unique signature, you can securely verify their "
                "existence at any point in time."),
             nullptr)
        ->setWordWrap(true);
    addLabel(QStringLiteral(" "), nullptr);

    auto* createButton = new QPushButton(tr("Create New Certificate"), this);
    createButton->setObjectName(QStringLiteral("createCertificateButton"));
    createButton->setFixedHeight(50);
    createButton->setStyleSheet(QStringLiteral(
        "QPushButton {    background-color: transparent;    border: 1px solid lightblue;    color: white;    "
        "padding: 10px;}QPushButton:hover {    background-color: #1e90ff;}QPushButton:pressed {    "
        "background-color: #0077cc;}"));
    connect(createButton, &QPushButton::clicked, this, &CertificateManager::createCertificate);
    layout->addWidget(createButton);

    // The column count is repeated in resizeEvent(), which shares out the width, and in
    // addCertificateRow(), which puts the buttons into column 4. Change them together.
    model = new QStandardItemModel(0, 5, this);
    model->setHorizontalHeaderLabels({tr("Commit"), tr("Message"), tr("Status"), tr("Date"), tr("Actions")});
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("certificateTable"));
    tableView->setModel(model);
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->setAlternatingRowColors(false);
    tableView->verticalHeader()->hide();
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setShowGrid(false);
    tableView->setStyleSheet(QStringLiteral(
        "QTableView::item:hover {    background-color: #d3d3d3;}QTableView::item:selected {    background-color: "
        "#1e90ff;    color: white;}QTableView {    gridline-color: #d3d3d3;}"));
    layout->addWidget(tableView, 1);

    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setStyleSheet(QStringLiteral("font-size: 18px; padding: 10px;"));
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    // The result comes back through the event loop, so no row is added before the constructor has
    // finished.
    queryCertificatesInBackground();
}

void CertificateManager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // `this->` is required, since the new local variable already hides the method of the same
    // name. A window 825 wide leaves 800 to share, which gives columns of 120, 360, 80, 120 and
    // 120.
    const double width = double(this->width() - 25);
    const double shares[5] = {0.15, 0.45, 0.10, 0.15, 0.15};
    for (int column = 0; column < 5; ++column)
        tableView->setColumnWidth(column, int(width * shares[column]));
}

void CertificateManager::addCertificateRow(const QString& commit, const QString& message,
                                           const QString& status, const QString& date) {
    const QFont iconFont = loadFontAwesomeFont();
    QList<QStandardItem*> items;
    for (const QString& text : {commit, message, status, date})
        items << new QStandardItem(text);
    // The fifth item stays empty and only provides a cell for the button widget. The model takes
    // ownership of the items with the row.
    items << new QStandardItem();
    model->appendRow(items);

    auto* actions = new QWidget(tableView);
    auto* buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setAlignment(Qt::AlignCenter);
    // Each entry pairs a button's look with the member function it calls, so another action needs
    // only another entry. The glyphs are private-use code points and depend on the icon font set
    // below.
    const struct {
        const char* name;
        char16_t glyph;
        const char* tip;
        void (CertificateManager::*click)(const QString&);
    } kinds[] = {{"viewButton", 0xF06E, "View Certificate", &CertificateManager::onViewClicked},
                 {"downloadButton", 0xF019, "Download Certificate", &CertificateManager::onDownloadClicked},
                 {"deleteButton", 0xF1F8, "Delete Certificate", &CertificateManager::onDeleteClicked}};
    for (const auto& kind : kinds) {
        auto* button = new QPushButton(actions);
        // These names repeat in every row, so a search by name has to start from the row's own
        // `actions` widget.
        button->setObjectName(QLatin1String(kind.name));
        button->setFont(iconFont);
        button->setText(QString(QChar(kind.glyph)));
        button->setToolTip(tr(kind.tip));
        // The handler and the commit id are captured by copy: `kinds` and the `commit` reference
        // are gone once this method returns, while the connection lives as long as the button.
        connect(button, &QPushButton::clicked, this, [this, click = kind.click, commit] { (this->*click)(commit); });
        buttons->addWidget(button);
    }
    // Has to follow appendRow(), because the view needs a valid index and the new row is the last
    // one only from then on. The view takes ownership of the widget.
    tableView->setIndexWidget(model->index(model->rowCount() - 1, 4), actions);
}

// Nothing to do yet: the service offers no request that creates a certificate.
void CertificateManager::createCertificate() {}
void CertificateManager::downloadCertificates() {}

void CertificateManager::onHeaderCheckboxClicked(int rowIndex, bool checked) {
    prompts().information(this, tr("Checkbox Clicked"),
                          tr("Row %1 is %2").arg(rowIndex).arg(checked ? tr("checked") : tr("unchecked")));
}

void CertificateManager::queryCertificatesInBackground() {
    // The settings documents have no lock: the values are taken here, on the GUI thread.
    auto* worker = new QueryWorker(certificateQueryValues());
    // Created without a parent, so closing or destroying the window cannot destroy a thread that
    // is still running; it deletes itself once finished.
    auto* thread = new QThread();
    // Needed before start(): a slot runs in the thread its object lives in, and an unmoved worker
    // would build the query on the GUI thread. Only an object without a parent can be moved.
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &QueryWorker::buildCertificateQuery);
    // Queued so that the request is made on the GUI thread, where the network manager and the
    // table live. If this window is destroyed first, the connection goes with it and nothing is
    // sent.
    connect(worker, &QueryWorker::resultReady, this, &CertificateManager::sendNetworkRequest, Qt::QueuedConnection);
    connect(worker, &QueryWorker::resultReady, thread, &QThread::quit);
    // The deletion is deferred, so the worker survives until its running slot has returned.
    connect(worker, &QueryWorker::resultReady, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void CertificateManager::sendNetworkRequest(const QByteArray& payload) {
    const QString base = certificateServiceAddress();
    // An unset address counts as a feature that is not configured: it is logged, and the user sees
    // no message.
    if (base.isEmpty()) {
        Log::info("No certificate service address is set (Blockchain certificate_server): no certificates are "
                  "fetched.\n");
        return;
    }
    // Parsed as a whole, so that the check below judges the scheme and host the request would
    // really use. The path brings its own leading slash.
    const QUrl url(base + QLatin1String("/api/get_certificates"));
    // The payload carries the service's key: https only.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        Log::errorf("The certificate service address must be https: %s\n",
                    withoutUrlUserInfo(base).toUtf8().constData());
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Has to be set before post(), because the reply works with the request as it was when sent.
    keepRedirectsOnOrigin(request);
    QNetworkReply* reply = networkManager->post(request, payload);
    // Passing `this` as context drops the handler when the window is destroyed before the answer
    // arrives, so it cannot touch a table that is gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Asked for first so that the early return below is covered too; the reply stays readable
        // because the deletion waits for the event loop.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            const QString text = QStringLiteral("Failed to fetch certificates: ") + reply->errorString();
            Log::infof("Error: %s\n", text.toUtf8().constData());
            prompts().critical(this, tr("Error"), text);
            return;
        }
        // A body that is malformed or is not a JSON array yields an empty array and therefore no
        // rows. An element that is not an object yields a row of empty texts.
        const QJsonArray certificates = QJsonDocument::fromJson(reply->readAll()).array();
        for (const QJsonValue& element : certificates) {
            const QJsonObject certificate = element.toObject();
            // A member that is missing or not a string reads as "".
            const auto text = [&certificate](const char* name) {
                return certificate.value(QLatin1String(name)).toString();
            };
            addCertificateRow(text("commit_id"), text("message"), text("status"), text("date"));
        }
    });
}

QString CertificateManager::certificateDocumentPath(const QString& commitId) {
    // The id becomes part of a file name, and rows take theirs from the service's answer. A slash
    // or a dot fails the match, so the id cannot lead to another folder: "3fA9" gives
    // certificates/3fA9.pdf, while "../x" gives an empty string, which callers have to treat as no
    // document. The expression is static and so built only once.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{1,64}$"));
    if (!hex.match(commitId).hasMatch())
        return QString();
    return toQString(appDataFolder()) + QLatin1String("certificates/") + commitId + QLatin1String(".pdf");
}

void CertificateManager::onViewClicked(const QString& commitId) {
    prompts().information(this, tr("View Certificate"), tr("Viewing certificate for commit ID: ") + commitId);
    const QString path = certificateDocumentPath(commitId);
    // An id that is not hexadecimal and a file that does not exist end in the same message.
    // isFile() also turns down a folder of that name.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        prompts().information(this, tr("View Certificate"),
                              tr("No certificate document is stored for commit %1.").arg(commitId));
        return;
    }
    QString error;
    QWidget* viewer = openPdfViewer(path, &error);
    if (!viewer) {
        Log::errorf("The PDF viewer could not be loaded: %s\n", error.toUtf8().constData());
        prompts().message(this, QMessageBox::Critical, tr("View Certificate"),
                          tr("The PDF viewer could not be loaded: %1").arg(error));
        return;
    }
    // No pointer to the viewer is kept here, so closing it has to free it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->resize(800, 1000);
    viewer->show();
    viewer->raise();
}

void CertificateManager::onDownloadClicked(const QString& commitId) {
    prompts().information(this, tr("Download Certificate"), tr("Downloading certificate for commit ID: ") + commitId);
}

void CertificateManager::onDeleteClicked(const QString& commitId) {
    prompts().warning(this, tr("Delete Certificate"), tr("Deleting certificate for commit ID: ") + commitId);
}

} // namespace brantel::publish
