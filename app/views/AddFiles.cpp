/*
 * A dialog that lists candidate files with check boxes and records the choice in the candidates'
 * own variables. filterUpdate rebuilds the rows from those variables, and markFrom writes a row's
 * box back to its variable, reached through the model's itemChanged signal. Because the marks live
 * in the variables and not in the rows, they outlast each rebuild. They are written as soon as a
 * box changes, not when OK is pressed.
 */
#include "AddFiles.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

#include "Log.h"
#include "StrText.h"


namespace brantel::views {

namespace {

// The value that marks a variable as chosen; markFrom writes it and filterUpdate compares against
// it, while an empty value means not chosen.
const char* const addMark = "ADD";

} // namespace

AddFiles::AddFiles(Vantorel::GameScript* files, QWidget* parent) : QDialog(parent), candidates(files) {
    setObjectName(QStringLiteral("AddFiles"));
    setWindowTitle(QStringLiteral("Dialog"));
    setModal(true);
    resize(640, 480);
    // The five initial rows are only placeholders: the first filterUpdate below clears them.
    model = new QStandardItemModel(5, 1, this);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("graphicsView"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frame->setFixedHeight(128);
    layout->addWidget(frame);

    auto* filterRow = new QHBoxLayout;
    filterRow->setObjectName(QStringLiteral("horizontalLayout"));
    lineEditFilter = new QLineEdit(this);
    lineEditFilter->setObjectName(QStringLiteral("lineEditFilter"));
    auto* filterButton = new QPushButton(QStringLiteral("filter"), this);
    filterButton->setObjectName(QStringLiteral("pushButtonFilter"));
    filterRow->addWidget(lineEditFilter);
    filterRow->addWidget(filterButton);
    layout->addLayout(filterRow);

    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("listView"));
    layout->addWidget(listView);

    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto* selectRow = new QHBoxLayout;
    selectRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    selectAllButton = new QPushButton(QStringLiteral("Select All"), this);
    selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    selectRow->addWidget(selectAllButton);
    selectRow->addStretch();
    bottom->addLayout(selectRow);
    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    bottom->addWidget(buttonBox);
    layout->addLayout(bottom);

    // Needs lineEditFilter and model to exist already, and fills the list before the view is
    // attached and the signals are connected.
    filterUpdate();
    model->sort(0, Qt::AscendingOrder);
    // Row at which the first dropped path is inserted; addDropPath moves it on by one each time,
    // so dropped paths keep their order.
    dropRow = 3;
    listView->setModel(model);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(selectAllButton, &QPushButton::clicked, this, &AddFiles::selectAll);
    connect(listView, &QListView::activated, this, &AddFiles::activated);
    connect(listView, &QListView::clicked, this, &AddFiles::clicked);
    connect(lineEditFilter, &QLineEdit::textChanged, this, &AddFiles::filterUpdate);
    // The filter already follows every change of its text; the button runs it once more.
    connect(filterButton, &QPushButton::clicked, this, &AddFiles::filterUpdate);
    // The mark follows the box however it changes (mouse, space bar, Select All), so a checked
    // row is always one that gets added.
    connect(model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // While filterUpdate builds rows from the stored marks, changes to the items must not be
        // written back as if the user had made them.
        if (!filling)
            markFrom(item);
    });
}

// Clearing the model deletes its items, including dropped paths, which have no variable to be
// rebuilt from. A checked candidate that the filter hides keeps its mark and shows checked again
// when it matches. With no candidates the list is simply empty.
void AddFiles::filterUpdate() {
    filling = true;
    model->clear();
    const QString filter = lineEditFilter->text();
    int row = 0;
    const int count = candidates ? candidates->getVarCount() : 0;
    for (int i = 0; i < count; ++i) {
        Vantorel::GameVar* variable = candidates->getVar(i);
        const QString name = toQString(variable->getName());
        // A case-sensitive match anywhere in the name: "src" keeps "lib/src/a.cpp" but not
        // "Src/a.cpp". An empty filter keeps all names.
        if (!filter.isEmpty() && !name.contains(filter, Qt::CaseSensitive))
            continue;
        auto* item = new QStandardItem(name);
        item->setCheckable(true);
        item->setEditable(false);
        item->setCheckState(variable->getValue() == addMark ? Qt::Checked : Qt::Unchecked);
        // Rows are counted apart from i so that skipped names leave no gaps: if only candidates 1
        // and 4 match, they take rows 0 and 1.
        model->setItem(row++, 0, item);
    }
    filling = false;
}

// Finds the variable by the row's text, so that text must stay equal to the variable's name; the
// rows are made non-editable for this. Running it twice for the same state stores the same value
// again.
void AddFiles::markFrom(QStandardItem* item) {
    // Dropped paths are not checkable and stop here, before a lookup that would log an internal
    // error for them.
    if (!item || !item->isCheckable() || !candidates)
        return;
    const QByteArray name = item->text().toUtf8();
    Vantorel::GameVar* variable = candidates->findVar(Vantorel::Str(name.constData()));
    if (!variable) {
        Vantorel::Log::errorf("Internal error var not found for file %s", name.constData());
        return;
    }
    const bool checked = item->checkState() == Qt::Checked;
    Vantorel::Log::info(checked ? "Qt::Checked" : "Qt::Unchecked");
    variable->setValue(Vantorel::Str(checked ? addMark : ""));
}

// A click on the box has already marked the row through itemChanged; this repeats it with the same
// state. A click on the text leaves the box as it was, so the stored mark does not change either.
void AddFiles::clicked(QModelIndex index) {
    QStandardItem* item = model->itemFromIndex(index);
    if (!item)
        return;
    std::printf("clicked %s\n", item->text().toUtf8().constData());
    std::printf("index.checkState() = %d\n", int(item->checkState()));
    markFrom(item);
}

// Covers the rows now in the model, so candidates hidden by the filter keep the mark they had.
void AddFiles::selectAll() {
    std::printf("AddFiles::selectAll() !\n");
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem* item = model->item(row, 0);
        if (!item || !item->isCheckable())
            continue;
        std::printf("item[%d] %s\n", row, item->text().toUtf8().constData());
        item->setCheckState(Qt::Checked); // marks through itemChanged
    }
}

// Prints only; activating a row does not touch its mark.
void AddFiles::activated(QModelIndex index) {
    std::printf("activated %s\n", index.data().toString().toUtf8().constData());
}

void AddFiles::addDropPath(const QMimeData* data) {
    std::printf("AddFiles::addDropPath !!!\n");
    if (!data || !data->hasUrls())
        return;
    std::printf("found url\n");
    // Only the first URL of a drop is looked at; others in the same drop are ignored.
    const QString path = data->urls().first().toLocalFile();
    if (QFileInfo(path).isFile()) {
        std::printf("it is a file\n");
    } else {
        // Offered for the user's reference only: it has no variable, so it cannot be marked.
        std::printf("it is something else\n");
        auto* item = new QStandardItem(path);
        item->setEditable(false);
        // Limited to the row count, because insertion past the end is not possible: with 2 rows
        // and dropRow 3 the path goes in at row 2, the end.
        model->insertRow(qMin(dropRow, model->rowCount()), item);
        ++dropRow;
    }
    std::printf("*** mime Name Str = %s\n", path.toUtf8().constData());
}

// Closing the window ends the dialog with the same rejected result as Cancel.
void AddFiles::closeEvent(QCloseEvent* event) {
    reject();
    event->accept();
}

} // namespace brantel::views
