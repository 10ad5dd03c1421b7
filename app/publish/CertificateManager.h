#pragma once

#include <QByteArray>
#include <QHeaderView>
#include <QObject>
#include <QString>
#include <QWidget>

class QNetworkAccessManager;
class QResizeEvent;
class QStandardItemModel;
class QTableView;

namespace brantel::publish {

// The credentials the certificate list is asked for with, copied on the GUI thread.
struct CertificateQueryValues {
    QString email;
    QString apiKey;
    QString token;
};

// Builds the certificate query's payload on a thread of its own.
class QueryWorker : public QObject {
    Q_OBJECT
public:
    explicit QueryWorker(CertificateQueryValues values) : values(std::move(values)) {}

public slots:
    // {"api_key", "email", "token"} as indented JSON, members sorted.
    void buildCertificateQuery();

signals:
    void resultReady(const QByteArray& payload);

private:
    CertificateQueryValues values;
};

// A header that reports a check box of a section; no window installs it yet.
class CheckboxHeader : public QHeaderView {
    Q_OBJECT
public:
    using QHeaderView::QHeaderView;

signals:
    void sectionChecked(int logicalIndex, bool checked);
};

// "Proof of Existence Certificate Manager": the certificates of the Veritome account, fetched
// once when the window is made, with View, Download and Delete buttons per row.
class CertificateManager : public QWidget {
    Q_OBJECT
public:
    explicit CertificateManager(QWidget* parent = nullptr);

    // One row of texts followed by View, Download and Delete buttons.
    void addCertificateRow(const QString& commit, const QString& message, const QString& status,
                           const QString& date);

    QTableView* certificateTable() const { return tableView; }
    QStandardItemModel* certificateModel() const { return model; }

    // Where View finds the document of a certificate: <app data>/certificates/<commit id>.pdf,
    // for a hexadecimal commit id only; empty otherwise.
    static QString certificateDocumentPath(const QString& commitId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void createCertificate();
    void downloadCertificates();
    void onHeaderCheckboxClicked(int rowIndex, bool checked);
    void queryCertificatesInBackground();
    void sendNetworkRequest(const QByteArray& payload);
    void onViewClicked(const QString& commitId);
    void onDownloadClicked(const QString& commitId);
    void onDeleteClicked(const QString& commitId);

private:
    QTableView* tableView = nullptr;
    QStandardItemModel* model = nullptr;
    QNetworkAccessManager* networkManager = nullptr;
};

} // namespace brantel::publish
