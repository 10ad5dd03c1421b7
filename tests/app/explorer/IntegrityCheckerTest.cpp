#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "Corvane.h"
#include "CorvaneForm.h"
#include "IntegrityChecker.h"
#include "RepoBuilder.h"

namespace {

using brantel::test::RepoBuilder;

QStringList logLines(const GitFsckChecker& checker) {
    const QString text = checker.findChild<QPlainTextEdit*>(QStringLiteral("logView"))->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// A repository of exactly four objects: one commit, its tree and two blobs.
class IntegrityCheckerTest : public ::testing::Test {
public:
    void SetUp() override { build(QStringLiteral("repo")); }

    void build(const QString& name) {
        ASSERT_TRUE(dir.isValid());
        repo = std::make_unique<RepoBuilder>(dir.path() + QLatin1Char('/') + name);
        repo->file("a.txt", "alpha\n").file("b.txt", "beta\n").commitAll("first");
        head = repo->head();
        blob = repo->git({"rev-parse", "HEAD:a.txt"});
    }

    void overwrite(const QString& relativePath, const QByteArray& content) const {
        const QString path = repo->path() + QLatin1Char('/') + relativePath;
        // Loose objects are read-only; replacing the file needs only the folder's permission.
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
    }
    QString loosePath(const QString& id) const { return ".git/objects/" + id.left(2) + "/" + id.mid(2); }

    QTemporaryDir dir;
    std::unique_ptr<RepoBuilder> repo;
    QString head, blob;
};

TEST_F(IntegrityCheckerTest, ReportsEachFixtureLineByLine) {
    struct Case {
        const char* name;
        std::function<QString(IntegrityCheckerTest&)> prepare; // returns the path to check
        QStringList lines;                                     // {p}, {head} and {blob} filled in
        QList<int> progress;
        QString branchLabel;
    };
    const QString found = QStringLiteral("fsck check completed. found 4 objects.");
    const QString start = QStringLiteral("Starting repository integrity check...");
    const QString done = QStringLiteral("Repository check complete.");
    const QString unknownMissing =
        QStringLiteral("Warning: Branch reference file is missing: {p}/.git/refs/heads/unknown");
    const std::vector<Case> cases = {
        {"clean",
         [](IntegrityCheckerTest& t) { return t.repo->path(); },
         {"Valid branch reference found: {p}/.git/refs/heads/main -> {head}",
          "Valid HEAD file found, pointing to: refs/heads/main", start, found, done},
         {0, 25, 50, 75, 100},
         "Current Branch: main"},
        {"broken branch reference and corrupt loose blob",
         [](IntegrityCheckerTest& t) {
             t.overwrite(".git/refs/heads/main", " \n");
             t.overwrite(t.loosePath(t.blob), "this is not a zlib stream");
             return t.repo->path();
         },
         {"Error: Invalid .git/HEAD reference", unknownMissing,
          "Valid HEAD file found, pointing to: refs/heads/main", start, "Warning: Invalid object {blob}",
          found, done},
         {0, 25, 50, 100},
         "Current Branch: unknown"},
        {"branch only in packed references",
         [](IntegrityCheckerTest& t) {
             t.repo->git({"pack-refs", "--all"});
             return t.repo->path();
         },
         {"Warning: Branch reference file is missing: {p}/.git/refs/heads/main",
          "Valid HEAD file found, pointing to: refs/heads/main", start, found, done},
         {0, 25, 50, 75, 100},
         "Current Branch: main"},
        {"detached HEAD",
         [](IntegrityCheckerTest& t) {
             t.repo->git({"checkout", "-q", "--detach"});
             return t.repo->path();
         },
         {"Unable to determine current branch.", unknownMissing,
          "Valid detached HEAD found with commit: {head}", start, found, done},
         {0, 25, 50, 75, 100},
         "Undetermined Branch"},
        {"not a repository",
         [](IntegrityCheckerTest& t) {
             const QString plain = t.dir.path() + QStringLiteral("/plain folder");
             QDir().mkpath(plain);
             return plain;
         },
         {"Error: Failed to open repository.", "Error: Invalid .git/HEAD reference", unknownMissing,
          "Warning: .git/HEAD file is missing.", "Error: Failed to access repository object database."},
         {},
         "Current Branch: unknown"},
    };

    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(QStringLiteral("case%1").arg(++number));
        const QString path = c.prepare(*this);
        GitFsckChecker checker(path, nullptr);
        QSignalSpy progress(&checker, &GitFsckChecker::updateProgress);
        QSignalSpy messages(&checker, &GitFsckChecker::logMessage);
        checker.check();

        QStringList expected;
        for (QString line : c.lines)
            expected << line.replace("{p}", path).replace("{head}", head).replace("{blob}", blob);
        QList<int> emitted;
        for (const QList<QVariant>& arguments : progress)
            emitted << arguments.at(0).toInt();
        EXPECT_EQ(logLines(checker), expected);
        EXPECT_EQ(messages.count(), expected.size());
        EXPECT_EQ(emitted, c.progress);
        EXPECT_EQ(checker.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(),
                  c.progress.isEmpty() ? 0 : 100);
        EXPECT_EQ(checker.findChild<QLabel*>(QStringLiteral("labelBranch"))->text(), c.branchLabel);
    }
}

TEST_F(IntegrityCheckerTest, ExplorerOpensTheCheckedWindowAndCloseOnlyHidesIt) {
    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(repo->path());
    explorer.gitFsck();

    GitFsckChecker* checker = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<GitFsckChecker*>(widget))
            checker = candidate;
    ASSERT_NE(checker, nullptr);
    std::unique_ptr<GitFsckChecker> owned(checker);

    EXPECT_STREQ(checker->metaObject()->className(), "GitFsckChecker");
    EXPECT_EQ(checker->windowTitle(), QStringLiteral("Git Integrity Checker"));
    EXPECT_TRUE(checker->isVisible());
    EXPECT_EQ(checker->size(), QSize(900, 500));
    QStringList labels;
    for (QLabel* label : checker->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels, QStringList({"Git Integrity Check", "Repository Path: " + repo->path(),
                                   "Current Branch: main"}));
    EXPECT_THAT(logLines(*checker), ::testing::Contains(QStringLiteral("Repository check complete.")));

    QStringList methods;
    const QMetaObject* meta = checker->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        methods << QString::fromLatin1(meta->method(i).methodSignature());
    EXPECT_EQ(methods, QStringList({"updateProgress(int)", "logMessage(QString)", "onProgressUpdate(int)",
                                    "onLogMessage(QString)", "onCancel()"}));

    QPushButton* close = checker->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    close->click();
    EXPECT_FALSE(checker->isVisible());
}

} // namespace
