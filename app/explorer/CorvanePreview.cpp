// The preview of the file tree's current file (a diff, text or Markdown, or a media view) and
// the blob window of a double-clicked file.
#include "Corvane.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <git2.h>

#include <cstdio>

#include "CorvaneForm.h"
#include "EnginePreview.h"
#include "FileData.h"
#include "FilePreview.h"
#include "FileTreeState.h"
#include "FileWindows.h"
#include "GLWidget.h"
#include "Log.h"
#include "RepoHandles.h"
#include "RevisionGraph.h"
#include "Themes.h"

using namespace brantel::explorer;
using Vantorel::Log;

namespace {

// Climbs from the item to its top-level ancestor, prepending each parent's column 0 text: "a.txt"
// under "src" under "app" gives "app/src/a.txt". A top-level item yields its own text, with no
// slash in front.
QString itemPath(QTreeWidgetItem* item) {
    QString path = item->text(0);
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        path.prepend(parent->text(0) + QLatin1Char('/'));
    return path;
}

// The blob named by the id text, null (logged by checkGitError) when there is none.
git_blob* lookUpBlob(git_repository* repo, const QString& idText) {
    git_oid id;
    // The Latin-1 bytes stay in a named local so that the pointer handed to git_oid_fromstr
    // outlives the expression.
    const QByteArray text = idText.toLatin1();
    if (checkGitError(git_oid_fromstr(&id, text.constData()), "oid from str"))
        return nullptr;
    // The caller owns the returned blob: both callers release it with git_blob_free, and do so
    // before closeRepo(), because a blob belongs to its repository.
    git_blob* blob = nullptr;
    if (checkGitError(git_blob_lookup(&blob, repo, &id), "blob lookup"))
        return nullptr;
    return blob;
}

// Passes the caller's buffer on without copying it here, so bytes must stay valid while the result
// is being shown. The size is narrowed to int, so content has to stay below 2 GiB.
Vantorel::FileData wrap(const QString& name, const char* bytes, qsizetype size) {
    return Vantorel::FileData(Vantorel::Str(name.toUtf8().constData()), static_cast<int>(size),
                              const_cast<char*>(bytes), false);
}

// The pane is made once, on the first preview, as a further pane of the form's splitter.
void buildPreviewPane(Corvane& explorer) {
    // previewPane, previewTextEdit and previewGLWidget are all set by this one function, so
    // callers test previewPane alone and then use the other two. Qt parenting gives the pane to
    // the splitter and both views to the pane.
    explorer.previewPane = new QFrame(explorer.ui->splitter);
    explorer.previewPane->setObjectName(QStringLiteral("previewPane"));
    explorer.previewPane->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(explorer.previewPane);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    explorer.previewTextEdit = new QTextEdit(explorer.previewPane);
    explorer.previewTextEdit->setObjectName(QStringLiteral("previewTextEdit"));
    explorer.previewTextEdit->setReadOnly(true);
    explorer.previewTextEdit->setLineWrapMode(QTextEdit::NoWrap);
    layout->addWidget(explorer.previewTextEdit);
    auto* media = new GLWidget(explorer.previewPane, brantel::graph::sharedContextWidget());
    media->setObjectName(QStringLiteral("previewGLWidget"));
    media->setMinimumSize(5, 5);
    media->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    media->setSizeHint(5, 5);
    // The pane starts with the text editor visible and the media view hidden; selectionChanged()
    // swaps them later.
    media->hide();
    layout->addWidget(media);
    explorer.previewGLWidget = media;
    explorer.ui->splitter->addWidget(explorer.previewPane);
}

} // namespace

// Ignores both indexes and reads the tree's current item instead. The content comes from one of
// three sources, tried in this order: a diff, the blob whose id is in column 4, or the file in the
// working tree.
void Corvane::selectionChanged(const QModelIndex&, const QModelIndex&)
{
    QTreeWidgetItem* item = ui->treeWidget->currentItem();
    if (!item) {
        // Until the first preview has built the pane there is no editor to clear.
        if (previewTextEdit)
            previewTextEdit->clear();
        return;
    }
    auto* previewMode = findChild<QComboBox*>(QStringLiteral("comboBoxPreviewMode"));
    // findChild gives null when there is no such combo box, and the preview then runs as if diff
    // mode were off.
    const bool diffMode = previewMode && previewMode->currentText() == QLatin1String("Diff");
    const QString viewMode = ui->comboBoxFileViewMode->currentText();
    const QString commit = ui->labelCommit->toolTip();
    const QString folder = ui->lineEditPath->text();
    Log::infof("Commit = %s, Mode = %s\n", commit.toUtf8().constData(), viewMode.toUtf8().constData());

    // From here on every path must reach the closeRepo() at the end, so the branches below set
    // flags and do not return early.
    if (!openRepo())
        return;
    if (!previewPane)
        buildPreviewPane(*this);
    else
        previewTextEdit->setReadOnly(true);

    const QString name = item->text(0);
    const QString path = itemPath(item);
    const bool media = isMediaName(name);
    // Shows the media view before filling it and hides the editor last. It captures this, and is
    // called within this function while the bytes are still held.
    const auto showMedia = [this](const Vantorel::FileData& file) {
        previewGLWidget->show();
        showBlobPreview(file, previewGLWidget);
        previewTextEdit->hide();
    };

    bool textShown = false;
    // Media names skip the diff even in diff mode and fall through to the blob or the working
    // tree.
    if (diffMode && !media) {
        QString text;
        if (diffFileForPreview(repository, commit, path, text))
            displayDiffInTextEdit(previewTextEdit, text, nullptr, brantel::defaultDiffTheme, 10);
        else
            previewTextEdit->setText(QStringLiteral("Unable to generate diff for %1").arg(path));
        previewTextEdit->show();
        previewGLWidget->hide();
    } else if (git_blob* blob = item->text(4).isEmpty() ? nullptr : lookUpBlob(repository, item->text(4))) {
        // The raw content points into the blob, so it must be used before git_blob_free below.
        const char* bytes = static_cast<const char*>(git_blob_rawcontent(blob));
        const auto size = static_cast<qsizetype>(git_blob_rawsize(blob));
        if (isPreviewableName(name)) {
            showMedia(wrap(name, bytes, size));
        } else {
            showTextPreview(previewTextEdit, path, QByteArray(bytes, size));
            textShown = true;
        }
        git_blob_free(blob);
    } else if (fileTreeState.viewMode == FileTreeState::FileTree || fileTreeState.viewMode == FileTreeState::FileList) {
        // With folder "/work/app" and path "src/a.txt" this opens "/work/app/src/a.txt".
        const QString fullPath = folder + QLatin1Char('/') + path;
        QFile file(fullPath);
        if (!file.open(QIODevice::ReadOnly)) {
            previewTextEdit->setText(QStringLiteral("Unable to preview file from working tree:\n%1").arg(fullPath));
            textShown = true;
        } else {
            const QByteArray bytes = file.readAll();
            if (media) {
                showMedia(wrap(name, bytes.constData(), bytes.size()));
            } else {
                showTextPreview(previewTextEdit, path, bytes);
                textShown = true;
            }
        }
    }
    // The diff branch and showMedia switch the two views themselves; this does it for text shown
    // outside diff mode.
    if (textShown && !diffMode) {
        previewTextEdit->show();
        previewGLWidget->hide();
    }
    closeRepo();
}

void Corvane::showBlobPreview(const Vantorel::FileData& file, GLWidget* glWidget)
{
    if (!glWidget)
        return;
    EnginePreview::of(glWidget)->show(file, true);
}

// Opens the blob in a text window whatever its type, and for a previewable name also loads it into
// the preview pane. The column argument is unused.
void Corvane::showBlob(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    const QString id = item->text(4);
    // The empty id is tested first, so the repository is not opened for a row without a blob and
    // needs no closing.
    if (id.isEmpty() || !openRepo())
        return;
    git_blob* blob = lookUpBlob(repository, id);
    if (!blob) {
        closeRepo();
        return;
    }
    const char* bytes = static_cast<const char*>(git_blob_rawcontent(blob));
    const auto size = static_cast<qsizetype>(git_blob_rawsize(blob));
    const QString name = item->text(0);
    // fromUtf8 makes its own decoded copy, so the window's text does not depend on the blob freed
    // below.
    brantel::views::showTextWindow(nullptr, name, QString::fromUtf8(bytes, size));

    std::printf("blob name is %s\n", name.toUtf8().constData());
    if (isPreviewableName(name)) {
        // A double click can come before any preview, so the pane may have to be built here too.
        if (!previewPane)
            buildPreviewPane(*this);
        // The host sizes what it shows, the video included.
        EnginePreview::of(previewGLWidget)->show(wrap(name, bytes, size), false);
        brantel::resizeForDpi(previewGLWidget, 96.0f);
        previewGLWidget->show();
    }
    // Freed after the last use of bytes and before the repository that the blob belongs to is
    // closed.
    git_blob_free(blob);
    closeRepo();
}
