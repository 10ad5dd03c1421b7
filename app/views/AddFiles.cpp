#include "AddFiles.h"

#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brantel::views {
namespace {

constexpr int variableRole = Qt::UserRole + 1;
const char* const addValue = "ADD";

QString textOf(const Vantorel::Str& text) {
    return QString::fromUtf8(text.c_str() ? text.c_str() : "", text.length());
}

} // namespace

AddFiles::AddFiles(Vantorel::GameScript* candidateList, QWidget* parent)
    : QDialog(parent), candidates(candidateList) {
    setObjectName(QStringLiteral("AddFiles"));
    setWindowTitle(tr("Add Files"));
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("lineEditFilter"));
    filter->setPlaceholderText(tr("Filter"));
    layout->addWidget(filter);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("listWidgetFiles"));
    layout->addWidget(list);

    selectAllButton = new QPushButton(tr("Select All"), this);
    selectAllButton->setObjectName(QStringLiteral("pushButtonSelectAll"));
    layout->addWidget(selectAllButton);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    const int count = candidates ? candidates->getVarCount() : 0;
    for (int i = 0; i < count; ++i)
        addRow(i);

    connect(list, &QListWidget::itemChanged, this, &AddFiles::onItemChanged);
    connect(filter, &QLineEdit::textChanged, this, &AddFiles::applyFilter);
    connect(selectAllButton, &QPushButton::clicked, this, &AddFiles::selectAll);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AddFiles::addRow(int variableIndex) {
    Vantorel::GameVar* variable = candidates->getVar(variableIndex);
    auto* item = new QListWidgetItem(textOf(variable->getName()));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(variable->getValue() == addValue ? Qt::Checked : Qt::Unchecked);
    item->setData(variableRole, variableIndex);
    list->addItem(item);
}

void AddFiles::onItemChanged(QListWidgetItem* item) {
    const int index = item->data(variableRole).toInt();
    if (!candidates || index < 0 || index >= candidates->getVarCount())
        return;
    candidates->getVar(index)->setValue(Vantorel::Str(item->checkState() == Qt::Checked ? addValue : ""));
}

void AddFiles::applyFilter(const QString& text) {
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void AddFiles::selectAll() {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Checked);
}

void AddFiles::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void AddFiles::dropEvent(QDropEvent* event) {
    if (!candidates)
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        const QByteArray path = url.toLocalFile().toUtf8();
        candidates->addVar(Vantorel::GameVar::TypeStr, Vantorel::Str(path.constData()),
                           Vantorel::Str(addValue), false);
        addRow(candidates->getVarCount() - 1);
    }
    event->acceptProposedAction();
}

} // namespace brantel::views
