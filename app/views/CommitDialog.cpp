#include "CommitDialog.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "SettingsStores.h"

namespace brantel::views {

namespace {

template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

CommitDialog::CommitDialog(const QString& branch, const QString& repositoryName) : QDialog(nullptr) {
    setObjectName(QStringLiteral("CommitDialog"));
    resize(1126, 987);
    auto* layout = new QVBoxLayout(this);

    auto* branchRow = new QHBoxLayout;
    branchRow->addWidget(new QLabel(QStringLiteral("Commit to branch:"), this));
    label_branch = named(new QLabel(branch, this), "label_branch");
    branchRow->addWidget(label_branch);
    branchRow->addStretch();
    layout->addLayout(branchRow);

    auto* tabs = named(new QTabWidget(this), "tabWidget");
    treeWidget_Cherry = named(new QTreeWidget(tabs), "treeWidget_Cherry");
    treeWidget_Cherry->setHeaderLabels(
        {QStringLiteral("Filename"), QStringLiteral("Lines Added"), QStringLiteral("Lines Removed")});
    tabs->addTab(treeWidget_Cherry, QStringLiteral("Cherry Pick"));
    textEdit_status = named(new QTextEdit(tabs), "textEdit_status");
    textEdit_status->setReadOnly(true);
    textEdit_status->setLineWrapMode(QTextEdit::NoWrap);
    tabs->addTab(textEdit_status, QStringLiteral("Status Overview"));

    auto* splitter = named(new QSplitter(Qt::Horizontal, tabs), "splitter");
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    textEdit_diff = named(new QTextEdit(left), "textEdit_diff");
    textEdit_diff->setLineWrapMode(QTextEdit::NoWrap);
    leftLayout->addWidget(textEdit_diff);
    resolveButton = named(new QPushButton(QStringLiteral("Save and mark as resolved"), left), "pushButton");
    leftLayout->addWidget(resolveButton);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    label_2 = named(new QLabel(right), "label_2");
    listWidget = named(new QListWidget(right), "listWidget");
    label_5 = named(new QLabel(QStringLiteral("Resolved Files"), right), "label_5");
    listWidget_2 = named(new QListWidget(right), "listWidget_2");
    rightLayout->addWidget(label_2);
    rightLayout->addWidget(listWidget);
    rightLayout->addWidget(label_5);
    rightLayout->addWidget(listWidget_2);
    splitter->setSizes({1000, 50});
    tabs->addTab(splitter, QStringLiteral("Diff Details"));
    layout->addWidget(tabs);

    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(new QLabel(QStringLiteral("Commit Message"), this));
    labelIcon = named(new QLabel(this), "labelIcon");
    messageRow->addWidget(labelIcon);
    messageRow->addStretch();
    layout->addLayout(messageRow);
    textEdit_message = named(new QTextEdit(this), "textEdit_message");
    textEdit_message->setAcceptRichText(false);
    layout->addWidget(textEdit_message);

    auto* identity = new QHBoxLayout;
    identity->addWidget(new QLabel(QStringLiteral("Commit Author Name"), this));
    lineEdit_name = named(new QLineEdit(this), "lineEdit_name");
    identity->addWidget(lineEdit_name);
    identity->addWidget(new QLabel(QStringLiteral("Commit Author Email"), this));
    lineEdit_mail = named(new QLineEdit(this), "lineEdit_mail");
    identity->addWidget(lineEdit_mail);
    layout->addLayout(identity);

    auto* buttons = new QHBoxLayout;
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel"), this), "pushButton_Cancel");
    auto* ok = named(new QPushButton(QStringLiteral("Commit Changes"), this), "pushButton_Ok");
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(repositoryName.isEmpty()
                       ? QStringLiteral("Commit Changes (%1)").arg(branch)
                       : QStringLiteral("Commit Changes - %1 (%2)").arg(repositoryName, branch));

    network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::finished, this, &CommitDialog::onNetworkReply);
    spinnerTimer = new QTimer(this);
    spinnerTimer->setInterval(40);
    connect(spinnerTimer, &QTimer::timeout, this, [this] {
        spinnerAngle = (spinnerAngle + 10) % 360;
        static const QChar frames[] = {QChar(0x25D0), QChar(0x25D3), QChar(0x25D1), QChar(0x25D2)};
        labelIcon->setText(QString(frames[(spinnerAngle / 90) % 4]));
    });

    setMergeConflictMode(false);
}

void CommitDialog::setMergeConflictMode(bool on) {
    label_2->setText(on ? QStringLiteral("Conflicted Files") : QStringLiteral("Files in Commit"));
    label_5->setVisible(on);
    listWidget_2->setVisible(on);
    resolveButton->setVisible(on);
}

void CommitDialog::setArtifactPaths(const QStringList& paths) {
    artifacts.clear();
    for (const QString& path : paths) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            artifacts.insert(trimmed);
    }
}

void CommitDialog::setTrackedFiles(const Vantorel::List<Vantorel::Str>& files) {
    treeWidget_Cherry->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(files.getCount());
    for (int i = 0; i < files.getCount(); ++i) {
        const Vantorel::Str& file = files.get(i);
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromUtf8(file.c_str() ? file.c_str() : "", file.length()));
        item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(0, Qt::Checked);
        items.append(item);
    }
    treeWidget_Cherry->addTopLevelItems(items);
    renderDiffView();
}

void CommitDialog::getCheckedFiles(Vantorel::List<Vantorel::Str>& files) const {
    files.clear();
    for (int i = 0; i < treeWidget_Cherry->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = treeWidget_Cherry->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked || item->text(0).isEmpty())
            continue;
        files.append(Vantorel::Str(item->text(0).toUtf8().constData()));
    }
}

void CommitDialog::setDiff(const QString& diff) {
    fullDiff = diff;
    renderDiffView();
}

void CommitDialog::renderDiffView() {
    textEdit_diff->clear();
    listWidget->clear();
    textEdit_diff->setPlainText(fullDiff);
    const QStringList lines = fullDiff.split(QLatin1Char('\n'));
    for (int number = 0; number < lines.size(); ++number) {
        if (!lines[number].startsWith(QLatin1String("diff --git ")))
            continue;
        auto* row = new QListWidgetItem(lines[number], listWidget);
        row->setData(Qt::UserRole, number);
    }
    textEdit_diff->verticalScrollBar()->setValue(0);
}

void CommitDialog::diffClicked(QListWidgetItem* item) {
    if (!item)
        return;
    const QTextBlock block = textEdit_diff->document()->findBlockByNumber(item->data(Qt::UserRole).toInt());
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    textEdit_diff->setTextCursor(cursor);
    textEdit_diff->ensureCursorVisible();
}

void CommitDialog::setMessage(const QString& message) {
    textEdit_message->setPlainText(message);
}

QString CommitDialog::getMessage() const {
    return textEdit_message->toPlainText();
}

void CommitDialog::setStatus(const QString& status) {
    textEdit_status->setText(status);
}

void CommitDialog::setName(const QString& name) {
    lineEdit_name->setText(name);
}

void CommitDialog::setEmail(const QString& email) {
    lineEdit_mail->setText(email);
}

QString CommitDialog::getName() const {
    return lineEdit_name->text();
}

QString CommitDialog::getEmail() const {
    return lineEdit_mail->text();
}

void CommitDialog::generateRemoteCommitMessage(const QString& diff) {
    spinnerTimer->start();
    const Vantorel::Str& base = brantel::collaborationServerBaseUrl;
    const QString address = QString::fromUtf8(base.c_str() ? base.c_str() : "", base.length()) +
                            QStringLiteral("/generate_commit_message");
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    network->post(request,
                  QJsonDocument(QJsonObject{{QStringLiteral("diff"), diff}}).toJson(QJsonDocument::Compact));
}

void CommitDialog::onNetworkReply(QNetworkReply* reply) {
    reply->deleteLater();
    spinnerTimer->stop();
    if (reply->error() != QNetworkReply::NoError) {
        textEdit_message->setPlainText(QStringLiteral("Network Error:") + reply->errorString());
        labelIcon->clear();
        return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    textEdit_message->setPlainText(answer.value(QStringLiteral("commit_message")).toString());
    labelIcon->setText(QString(QChar(0x2713)));
}

} // namespace brantel::views
