#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace brantel::publish {

// "Proof of Existence Certificate Manager": the certificate table with its pager.
class CertificateManager : public QWidget {
    Q_OBJECT
public:
    explicit CertificateManager(QWidget* parent = nullptr);

    // One row of texts followed by View, Download and Delete buttons.
    void addCertificateRow(const QString& commit, const QString& message, const QString& status,
                           const QString& date);

    QTableWidget* certificateTable() const { return table; }

private:
    QTableWidget* table = nullptr;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QLabel* pageLabel = nullptr;
    QPushButton* closeButton = nullptr;
};

} // namespace brantel::publish
