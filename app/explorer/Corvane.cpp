#include "Corvane.h"

#include <QKeyEvent>

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

#include "ClientManager.h"
#include "CorvaneForm.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "ReviewDialog.h"
#include "Themes.h"

using brantel::collab::ChatJobManager;
using brantel::collab::ClientManager;
using brantel::explorer::CorvaneForm;
using brantel::explorer::FileTreeState;
using Vantorel::Log;

Corvane::Corvane(QWidget* parent, bool registerWithServer)
    : QDialog(parent),
      ui(new CorvaneForm),
      registerWithServer(registerWithServer),
      clientManager(new ClientManager(this, registerWithServer)),
      chatJobManager(clientManager, nullptr)
{
    fileTreeState.setShownCommit(fileTreeState.shownCommit);

    const QString homeLocation = QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).path();
    const QString homeDisplay = QStandardPaths::displayName(QStandardPaths::HomeLocation);
    const QByteArray home = homeLocation.toUtf8();
    const QByteArray display = homeDisplay.toUtf8();
    Log::infof("home location : %s\n", home.constData());
    Log::infof("home display  : %s\n", display.constData());
    std::printf("home location : %s\n", home.constData());
    std::printf("home display  : %s\n", display.constData());

    // The version is the library's own constant; libgit2 is made ready at the end, once the
    // widgets stand (the start may still be reading its certificates on another core).
    int major = 0, minor = 0, revision = 0;
    git_libgit2_version(&major, &minor, &revision);

    ui->setupUi(this);

    setWindowTitle(QString::asprintf("Vantorel::Corvane 2016 (using libgit2 %d.%d.%d)", major, minor, revision));
    std::printf("libgit2 version : major %d minor %d rev %d", major, minor, revision);

    hierarchic = true;
    showSha = false;
    ui->previewFrame->hide();
    comboRemotes.append(ui->comboRemotes);

    connect(ui->toolButtonUpdate, SIGNAL(clicked()), this, SLOT(update()));
    connect(ui->toolButtonPush, SIGNAL(clicked()), this, SLOT(push()));
    connect(ui->toolButtonPull, SIGNAL(clicked()), this, SLOT(pull()));
    connect(ui->toolButtonAdd, SIGNAL(clicked()), this, SLOT(add()));
    connect(ui->toolButtonCommit, SIGNAL(clicked()), this, SLOT(commit()));
    connect(ui->toolButtonLog, SIGNAL(clicked()), this, SLOT(log()));
    connect(ui->toolButtonStatus, SIGNAL(clicked()), this, SLOT(status()));
    connect(ui->toolButtonFetch, SIGNAL(clicked()), this, SLOT(fetch()));
    connect(ui->toolButtonCheckout, SIGNAL(clicked()), this, SLOT(checkout()));
    connect(ui->toolButtonRevert, SIGNAL(clicked()), this, SLOT(revert()));
    connect(ui->toolButtonResetHard, SIGNAL(clicked()), this, SLOT(resetHard()));
    connect(ui->toolButtonBranch, SIGNAL(clicked()), this, SLOT(branch()));
    connect(ui->toolButtonDiff, SIGNAL(clicked()), this, SLOT(diff()));
    connect(ui->toolButtonKeys, SIGNAL(clicked()), this, SLOT(keys()));
    connect(ui->toolButtonSelectPath, SIGNAL(clicked()), this, SLOT(selectPath()));
    connect(ui->toolButtonConfig, SIGNAL(clicked()), this, SLOT(selectConfig()));
    connect(ui->treeWidget, SIGNAL(itemDoubleClicked(QTreeWidgetItem*,int)), this,
            SLOT(showBlob(QTreeWidgetItem*,int)));

    QTreeWidget* tree = ui->treeWidget;
    tree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree->header(), SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(onHeaderContextMenuRequested(const QPoint&)));
    connect(tree, SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(onItemContextMenuRequested(const QPoint&)));

    if (tree->columnCount() < 10)
        tree->setColumnCount(10);
    QTreeWidgetItem* header = tree->headerItem();
    header->setText(7, QStringLiteral("Added"));
    header->setText(8, QStringLiteral("Removed"));
    header->setText(9, QStringLiteral("Tag"));
    tree->setColumnWidth(5, 25);
    tree->setColumnWidth(7, 56);
    tree->setColumnWidth(8, 72);
    tree->setColumnWidth(9, 100);

    connect(tree, SIGNAL(itemExpanded(QTreeWidgetItem *)), this, SLOT(handleExpanded(QTreeWidgetItem*)));
    connect(tree->selectionModel(), SIGNAL(currentChanged(const QModelIndex &, const QModelIndex &)), this,
            SLOT(selectionChanged(const QModelIndex&, const QModelIndex&)));
    connect(this, SIGNAL(signedTransaction()), this, SLOT(publishTransaction()));

    // The first handler runs once now and sets "Diff List"; later changes run it before the
    // refreshing handler.
    connect(ui->comboBoxFileViewMode, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboBoxFilesChanged(int)));
    ui->comboBoxFileViewMode->setCurrentIndex(1);
    connect(ui->comboBoxFileViewMode, SIGNAL(currentIndexChanged(int)), this, SLOT(onFileViewModeChanged(int)));

    if (auto* previewMode = findChild<QComboBox*>(QStringLiteral("comboBoxPreviewMode"))) {
        connect(previewMode, SIGNAL(currentIndexChanged(int)), this, SLOT(onPreviewModeChanged(int)));
        previewMode->setCurrentIndex(0);
    }
    connect(ui->checkBoxConflictStages, SIGNAL(toggled(bool)), this, SLOT(onCheckBoxConflictStagesToggled(bool)));

    fileTreeState.viewMode = FileTreeState::viewModeFromText(ui->comboBoxFileViewMode->currentText());

    installGraphHooks();
    connect(&jobManager, &JobManager::jobAnalysis, this, &Corvane::aiAnalysis);
    connect(&chatJobManager, &ChatJobManager::channelUpdated, this, &Corvane::chatUpdated);
    connect(clientManager, &ClientManager::channelUpdated, this, &Corvane::chatUpdated);
    // Each background diff's run joins its own thread before it signals. An older run's signal
    // can arrive while a newer run still diffs on the shared handle, which the refresh releases:
    // that run is joined first.
    connect(this, &Corvane::diffProcessingFinished, this, [this] {
        if (diffThread && diffThread->joinable()) {
            diffThread->join();
            diffThread.reset();
        }
        updateIndexPost();
    });

    ui->listWidget->hide();
    ui->tableWidget->hide();
    tree->hideColumn(4);

    sidePanel = brantel::explorer::createSidePanel();
    if (sidePanel.widget) {
        sidePanel.setExplorer(this);
        ui->splitter->insertWidget(0, sidePanel.widget);
        sidePanel.widget->show();
    }
    ui->splitter->setSizes({150, 500, 500});

    brantel::git::ensureLibgit2Initialized();
    Log::debugf("libgit2 version : major %d minor %d rev %d", major, minor, revision);
}

Corvane::~Corvane()
{
    // The refreshes' workers touch the explorer's rows and handles until they are joined; the
    // status listing's worker touches only what it shares with its run.
    stopIndexRefresh();
    stopStatusRefresh();
    abandonClone();
    if (updateInProgress)
        doneLoading();
    if (diffThread && diffThread->joinable()) {
        diffCancel.store(true);
        diffThread->join();
    }
    diffThread.reset();
    // The rows' model goes with the widgets, after this body, and tells of their removal then:
    // nothing may reach the explorer's members by that time.
    ui->treeWidget->model()->disconnect(this);
    delete ui;
    ui = nullptr;
    // Repository handles are left alone: every operation closes what it opened.
}

void Corvane::keyPressEvent(QKeyEvent* event)
{
    if (isWindow()) {
        QDialog::keyPressEvent(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Corvane::done(int result)
{
    if (isWindow()) {
        QDialog::done(result);
        return;
    }
    // A panel is not closed by a dialog's ending.
    setResult(result);
}

void Corvane::hideButtonBox()
{
    std::printf("hide button box\n");
    ui->buttonBox->hide();
}

void Corvane::hideToolsBars()
{
    ui->frame_git_urls->hide();
    ui->frame_git_tools->hide();
}

void Corvane::setMainWindow(QMainWindow* window)
{
    mainWindow = window;
}

void Corvane::setCommitInspector(brantel::ai::CommitInspectorWidget* inspector)
{
    commitInspector = inspector;
}

brantel::ai::CommitInspectorWidget* Corvane::inspector() const
{
    return commitInspector;
}

bool Corvane::isUpdateInProgress() const
{
    return updateInProgress;
}

bool Corvane::getRemoteMode() const
{
    return isRemoteMode;
}

// File-view controls. Choosing a view mode runs onComboBoxFilesChanged first, then
// onFileViewModeChanged, which shows the files again in the new mode.

void Corvane::onComboBoxFilesChanged(int index)
{
    const QString text = ui->comboBoxFileViewMode->itemText(index);
    qDebug() << "Selected item changed to:" << text;
    Log::infof("onComboBoxFilesChanged View mode %s\n", text.toUtf8().constData());
    fileTreeState.viewMode = FileTreeState::viewModeFromText(text);
}

void Corvane::onFileViewModeChanged(int index)
{
    const QString text = ui->comboBoxFileViewMode->itemText(index);
    qDebug() << "Selected item changed to:" << text;
    Log::infof("onFilesViewModeChanged View mode %s\n", text.toUtf8().constData());
    fileTreeState.viewMode = FileTreeState::viewModeFromText(text);
    refreshShownFiles();
}

void Corvane::onCheckBoxConflictStagesToggled(bool checked)
{
    fileTreeState.conflictStagesShown = checked;
    refreshShownFiles();
}

void Corvane::onPreviewModeChanged(int)
{
    if (QItemSelectionModel* selection = ui->treeWidget->selectionModel())
        selectionChanged(selection->currentIndex(), QModelIndex());
}

void Corvane::refreshShownFiles()
{
    if (fileTreeState.workingTreeShown)
        updateIndex();
    else
        displayChangedFilesForCommit(fileTreeState.shownCommit.constData());
}

void Corvane::review()
{
    brantel::ai::ReviewDialog dialog;
    const brantel::ai::ReviewDialogForm& form = dialog.form();
    // The form's recap text is a placeholder of the designer, not shown to the reviewer.
    form.textEdit_message->setPlainText(QString());
    form.lineEdit_name->setText(QString());
    form.textEdit_status->setPlainText(QString());
    form.lineEdit_mail->setText(QString());
    brantel::resizeForDpi(&dialog, 96.0f);
    brantel::prompts().exec(&dialog);
}
// The revert tool button has no behaviour.
void Corvane::revert() {}
