// The review's security preflight with a scripted audit behind the worker's face: the cells, the
// colours and the finding order a table of findings gives, cancel, and closing during a run.
#include "HistoryPublishingReviewDialog.h"
#include "PrivacyAuditJob.h"
#include "SecurityFindings.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "PublishTestSupport.h"
#include "ScriptedPrompts.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <memory>

using namespace brantel;
using brantel::ai::PrivacyAuditFinding;
using brantel::ai::PrivacyAuditSummary;
using brantel::publish::HistoryPublishingReviewDialog;

namespace {

// What the scripted audits of one test share: the findings to deliver, a gate each analysed
// file waits at (when set), and what the dialog asked for.
struct AuditScript {
    QList<PrivacyAuditFinding> stored;   // delivered by every run, cached
    QList<PrivacyAuditFinding> analysed; // delivered by an analysis run
    QStringList warnings;
    // Null means that files pass without waiting. A semaphore with no permits holds the audit at
    // its first file until the test releases it.
    std::shared_ptr<QSemaphore> gate;
    // Atomic because a run counts itself while the test may be reading the number from another
    // thread.
    std::atomic<int> runs{0};
    // One entry is added for each job the dialog asks for, so its size also tells how many runs
    // were requested.
    QList<ai::PrivacyAuditOptions> options;
};

class ScriptedAudit : public ai::PrivacyAuditJob {
public:
    // Keeps a reference to the script, not a copy, so the script must outlive every job. The
    // options are copied and cannot change during a run.
    ScriptedAudit(AuditScript& script, const ai::PrivacyAuditOptions& options) : script(script), options(options) {}
    // Only sets a flag. It can be called while run() is blocked at the gate, and takes effect
    // after the file in hand has been delivered.
    void requestCancel() override { cancel = true; }
    // Delivers the stored findings and the warnings in every run, and goes on to the analysed ones
    // only when the options ask for it. The finished signal closes each run, cancelled or not,
    // since the dialog depends on it to become idle.
    void run() override {
        ++script.runs;
        PrivacyAuditSummary summary;
        // Taken by value, so marking the finding as cached leaves the script's own list alone for
        // the next run.
        for (PrivacyAuditFinding finding : script.stored) {
            finding.cached = true;
            emit findingReady(finding);
            ++summary.cached;
        }
        for (const QString& warning : script.warnings)
            emit auditWarning(warning);
        if (options.analyseCommits) {
            for (const PrivacyAuditFinding& finding : script.analysed) {
                // Reports the commit first without a file and then with one. The second call is
                // what lets a test wait for a status naming the file, and it comes before the
                // gate, so the audit is known to be in the middle of that file.
                emit progress(1, 1, finding.commitHash, QString());
                emit progress(1, 1, finding.commitHash, finding.filename);
                if (script.gate)
                    script.gate->acquire();
                emit findingReady(finding);
                ++summary.analysed;
                // The current file is finished before a cancel is noticed.
                if (cancel) {
                    summary.cancelled = true;
                    break;
                }
            }
            // Fixed at one however many commits the findings name, which is why the expected texts
            // speak of 1 commit visited.
            summary.commits = 1;
        }
        emit finished(summary);
    }

private:
    AuditScript& script;
    const ai::PrivacyAuditOptions options;
    std::atomic<bool> cancel{false};
};

// Builds a finding with a one-line JSON report and a patch that contains the words "line of".
// Tests search for these words to see whether patch text has leaked into the activity lines.
PrivacyAuditFinding finding(const QString& commit, const QString& file, const QString& level, int score, int issues,
                            int flagged = 0) {
    PrivacyAuditFinding f;
    f.commitHash = commit;
    f.filename = file;
    f.riskLevel = level;
    f.score = score;
    f.issuesCount = issues;
    f.flaggedKeywordsCount = flagged;
    f.jsonReport = QStringLiteral("{\"risk_level\":\"%1\"}").arg(level);
    f.diff = QStringLiteral("+line of %1\n").arg(file);
    return f;
}

class SecurityPreflightTest : public ::testing::Test {
protected:
    // Makes six commits, each with its subject as file name and content, so that every kind of
    // cell can have a commit of its own. The replaced services must be in place before a dialog
    // opens, because opening already starts a run.
    void SetUp() override {
        setProgramFolder(test::binaryDir() + "/app");
        repo = fixture.repository();
        for (const char* subject : {"one", "two", "three", "four", "five", "six"})
            repo->file(QString(subject) + ".txt", subject).commitAll(subject);
        HistoryPublishingReviewDialog::setPreflightServicesForTesting(
            {[this] { return modelAvailable; },
             [this](const ai::PrivacyAuditOptions& options) -> ai::PrivacyAuditJob* {
                 // Recorded as soon as the dialog asks for a job, before that job runs. The test
                 // keeps no pointer to the job it returns.
                 script.options << options;
                 return new ScriptedAudit(script, options);
             }});
    }
    // The services capture this fixture, so the dialog that may call them is deleted first and
    // they are reset afterwards. Left in place, they would refer to a destroyed object in the next
    // test.
    void TearDown() override {
        delete dialog;
        HistoryPublishingReviewDialog::setPreflightServicesForTesting({});
        setProgramFolder(QString());
    }
    QString id(const char* subject) const { return test::commitWithSubject(*repo, subject); }
    void open() {
        dialog = new HistoryPublishingReviewDialog(repo->path());
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->reviewedCommits().isEmpty(); }, 60000));
        table = dialog->findChild<QTableWidget*>("CommitTable");
        // Every history load brings the stored findings in a load-only run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !script.options.isEmpty(); }, 60000));
        ASSERT_TRUE(waitIdle());
    }
    // Asks for the Run button to be enabled as well as for no running preflight, because the
    // button comes back only when a new run may start.
    bool waitIdle() {
        return QTest::qWaitFor([&] { return !dialog->isPreflightRunning() && dialog->findChild<QPushButton*>() &&
                                            button("Run Security Preflight")->isEnabled(); },
                               60000);
    }
    // Returns -1 for an unknown subject, so a caller that reads cells has to check the result
    // first.
    int rowOf(const QString& subject) const {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 6)->text() == subject)
                return row;
        return -1;
    }
    void select(const QString& subject) {
        table->selectRow(rowOf(subject));
        table->setCurrentCell(rowOf(subject), 0);
        dialog->commitSelectionChanged();
    }
    QPushButton* button(const QString& text) const {
        for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    // Joins the cells of each row with a bar, which lets a single comparison cover the contents,
    // the number and the order of the findings.
    QStringList findingRows() const {
        const auto* findings = dialog->findChild<QTableWidget*>("PrivacyFindingTable");
        QStringList rows;
        for (int row = 0; row < findings->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < findings->columnCount(); ++column)
                cells << findings->item(row, column)->text();
            rows << cells.join('|');
        }
        return rows;
    }

    test::OffscreenApp app;
    test::PublishFixture fixture;
    test::ScriptedPrompts prompts;
    std::unique_ptr<test::RepoBuilder> repo;
    AuditScript script;
    bool modelAvailable = true;
    HistoryPublishingReviewDialog* dialog = nullptr;
    QTableWidget* table = nullptr;
};

TEST_F(SecurityPreflightTest, FindingsGiveCellsColoursAndOrder) {
    // This stored path and the a/b.txt analysed below name the same file once the dot is resolved.
    // The later finding must take the place of this one, so the commit ends with four reports and
    // not five.
    script.stored = {finding(id("one"), "a/./b.txt", "high", 7, 1)};
    script.analysed = {
        finding(id("one"), "a/b.txt", "low", 2, 0),           // replaces the stored a/./b.txt in place
        finding(id("one"), "B.cfg", "high", 9, 2, 1),
        finding(id("one"), "a.cfg", "HIGH", 3, 0),
        finding(id("one"), "m.txt", "medium", 5, 1),
        finding(id("two"), "pad.txt", " high ", 0, 0),        // ranks 4: never "Clear", red from the trimmed label
        finding(id("three"), "n.txt", "none", 0, 0),
        finding(id("three"), "c.txt", "clear", -1, 0),
        finding(id("four"), "u.txt", "", -1, 0),              // rank 1: "Unknown"
        finding(id("four"), "n.txt", "none", 0, 0),
        finding(id("five"), "w.txt", "Warning", 4, 0),
    };
    open();
    // Opening causes exactly one request, the load-only one. The explicit start below adds the
    // second, so index 1 is the analysis run.
    EXPECT_EQ(script.options.size(), 1);
    EXPECT_FALSE(script.options[0].analyseCommits) << "each history load brings the stored findings";
    EXPECT_EQ(dialog->statusText(), "Loaded 1 stored security report(s) covering 1 commit(s).");
    dialog->startSecurityPreflight({"hunter2"}, false);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(script.options.size(), 2);
    EXPECT_EQ(script.options[1].keywords, QStringList({"hunter2"}));
    EXPECT_FALSE(script.options[1].skipExisting);
    EXPECT_EQ(script.options[1].maximumCommits, 1000);
    EXPECT_EQ(script.options[1].repositoryId, "repo");
    // One cached and ten analysed findings leave ten reports, because one replaces another. The
    // four issues all belong to commit "one": B.cfg counts 2 issues plus 1 flagged keyword, and
    // m.txt adds 1.
    EXPECT_EQ(dialog->statusText(), "Security preflight complete: 1 commit(s) visited, 10 file(s) analyzed, 10 stored "
                                    "report(s), 4 issue(s), 0 processing error(s).");

    // The worst rank among a commit's files decides its cell. In "four" the empty level ranks 1
    // and beats "none" at 0, giving "Unknown", while "three" has only rank 0 and reads "Clear".
    // The tip shows the highest score, so -1 and 0 give 0. A commit without findings gets a dash,
    // which is different from a count of zero.
    const struct {
        const char* subject;
        const char* label;
        const char* color;
        const char* issues;
        const char* tip;
    } cells[] = {
        {"one", "high", "#ff7b72", "4", "4 file report(s), highest score 9"},
        {"two", " high ", "#ff7b72", "0", "1 file report(s), highest score 0"},
        {"three", "Clear", "#7ee787", "0", "2 file report(s), highest score 0"},
        {"four", "Unknown", "#7ee787", "0", "2 file report(s), highest score 0"},
        {"five", "Warning", "#d9c58b", "0", "1 file report(s), highest score 4"},
        {"six", "Not scanned", "#7f8a9b", "-", ""},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.subject);
        const int row = rowOf(cell.subject);
        ASSERT_GE(row, 0);
        EXPECT_EQ(table->item(row, 1)->text(), cell.label);
        EXPECT_EQ(table->item(row, 1)->foreground().color().name(), cell.color);
        EXPECT_EQ(table->item(row, 2)->text(), cell.issues);
        EXPECT_EQ(table->item(row, 2)->toolTip(), cell.tip);
    }

    select("one");
    // Severity orders the rows first and the file name, ignoring case, orders equal severities. So
    // a.cfg precedes B.cfg although its score is 3 against 9, and although a capital B sorts
    // before a small a by character code.
    EXPECT_EQ(findingRows(), QStringList({"HIGH|3|0|a.cfg|New", "high|9|3|B.cfg|New", "medium|5|1|m.txt|New",
                                          "low|2|0|a/b.txt|New"}));
    const QString report = dialog->findChild<QPlainTextEdit*>("PrivacyReport")->toPlainText();
    // No finding was picked, so the report belongs to the first row, a.cfg. Its one-line JSON is
    // shown indented.
    EXPECT_TRUE(report.startsWith("SECURITY REPORT\n{\n    \"risk_level\": \"HIGH\"\n}")) << report.toStdString();
    EXPECT_TRUE(report.contains("HISTORICAL PATCH\nCommit: " + id("one") + "\nFile: a.cfg\n\n+line of a.cfg"));
    // A picture of the review with the findings of one commit, kept in the build folder.
    const QString artifacts = test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(artifacts);
    EXPECT_TRUE(dialog->grab().save(artifacts + QStringLiteral("/security-preflight-findings.png")));
    select("six");
    EXPECT_TRUE(findingRows().isEmpty());

    // Keywords and reports stay out of the activity lines and the status.
    const QString activity = dialog->activityLines().join('\n');
    // The keyword was passed to the run, and the patches are on display in the report view, so
    // both were within the dialog's reach.
    EXPECT_FALSE(activity.contains("hunter2"));
    EXPECT_FALSE(activity.contains("line of"));
}

TEST_F(SecurityPreflightTest, CancelStopsAfterTheCurrentFileAndKeepsItsFindings) {
    script.analysed = {finding(id("one"), "x.txt", "low", 1, 0), finding(id("two"), "y.txt", "low", 1, 0),
                       finding(id("three"), "z.txt", "low", 1, 0)};
    script.warnings = {"Could not read x.txt at 0123456789: gone"};
    script.gate = std::make_shared<QSemaphore>(0);
    open();
    dialog->startSecurityPreflight({}, true);
    // This status shows that the audit has announced x.txt and will wait at the closed gate, so
    // the cancel below is certain to arrive before the file is finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->statusText().startsWith("Auditing x.txt at "); }, 60000));
    EXPECT_TRUE(button("Cancel Audit")->isVisible());
    EXPECT_FALSE(button("Run Security Preflight")->isEnabled());
    dialog->cancelPrivacyAudit();
    EXPECT_EQ(dialog->statusText(), "Cancel requested. Waiting for the current file analysis to stop safely...");
    EXPECT_FALSE(button("Cancel Audit")->isEnabled());
    // Enough permits for all three files. If the cancel were ignored, the run would finish with
    // wrong counts instead of hanging at the gate.
    script.gate->release(3);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(dialog->statusText(),
              "Security preflight cancelled after 1 commit(s) and 1 analyzed file(s). 1 stored report(s) remain available.");
    // Only commit "one" has findings: its file was delivered before the cancel was noticed, and
    // y.txt and z.txt were never reached.
    EXPECT_EQ(dialog->securityFindings().size(), 1);
    EXPECT_FALSE(button("Cancel Audit")->isVisible());
    const QStringList activity = dialog->activityLines();
    EXPECT_FALSE(activity.filter("Security preflight warning: Could not read x.txt at 0123456789: gone").isEmpty());
    EXPECT_EQ(activity.filter("Security preflight cancellation requested.").size(), 1);
}

TEST_F(SecurityPreflightTest, ClosingDuringAPreflightClosesOnceItHasFinished) {
    script.analysed = {finding(id("one"), "x.txt", "low", 1, 0), finding(id("two"), "y.txt", "low", 1, 0)};
    script.gate = std::make_shared<QSemaphore>(0);
    open();
    dialog->startSecurityPreflight({}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->statusText().startsWith("Auditing x.txt at "); }, 60000));
    // Closing during a run only requests a cancel. The dialog has to stay until the worker has
    // finished and then close by itself, without a second call from the test.
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isPreflightCancelRequested());
    script.gate->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 60000));
    // The dialog can still be asked after it has closed, because the fixture turned off deletion
    // on close. The file in progress kept its finding.
    EXPECT_EQ(dialog->securityFindings().size(), 1);
}

TEST_F(SecurityPreflightTest, WithoutALocalModelNothingRuns) {
    // Set before opening to show that loading stored findings needs no model: open() still waits
    // for such a run. The count is taken after it, so the comparison below is about the analysis
    // alone.
    modelAvailable = false;
    open();
    const int runs = script.runs;
    dialog->startSecurityPreflight({}, true);
    EXPECT_EQ(script.runs, runs);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().title, "Privacy model unavailable");
    EXPECT_EQ(dialog->statusText(), "Security preflight was not started because the local privacy model is unavailable.");
}

TEST_F(SecurityPreflightTest, TheOptionsDialogStartsThePreflight) {
    script.analysed = {finding(id("one"), "x.txt", "low", 1, 0)};
    open();
    // Answers are queued before each call, because the options dialog is asked for inside it. The
    // rejected round must leave the request count at 1, the load from opening, and the accepted
    // one raises it to 2.
    prompts.answer(QDialog::Rejected);
    dialog->promptSecurityPreflight();
    ASSERT_EQ(prompts.shown.last().kind, "exec");
    EXPECT_EQ(prompts.shown.last().title, "Security Preflight Options");
    EXPECT_EQ(script.options.size(), 1) << "cancelling changes nothing";
    prompts.answer(QDialog::Accepted);
    dialog->promptSecurityPreflight();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(script.options.size(), 2);
    EXPECT_TRUE(script.options[1].analyseCommits);
    EXPECT_FALSE(script.options[1].skipExisting) << "the box starts unchecked: stored files are analysed again";
}

// The plain rules behind the cells.
TEST(SecurityFindings, RankAndMerge) {
    // Levels are compared without surrounding blanks and without regard to case. Empty or unknown
    // words rank 1, above "none" and "clear", so a report that cannot be classified does not count
    // as clear.
    const struct {
        const char* level;
        int rank;
    } ranks[] = {{"critical", 4}, {" High ", 4}, {"medium", 3}, {"WARNING", 3}, {"low", 2},
                 {"none", 0},     {"Clear", 0},  {"", 1},       {"odd", 1}};
    for (const auto& row : ranks)
        EXPECT_EQ(publish::securitySeverityRank(row.level), row.rank) << row.level;
    // The third finding matches the first after its path is cleaned, and replaces it where it
    // stands. The list therefore keeps two entries with a/b still in front, now spelled as in the
    // newer finding, and a path not seen before goes to the end.
    QList<PrivacyAuditFinding> list;
    publish::mergeFinding(list, finding("c", "a/./b", "high", 1, 1));
    publish::mergeFinding(list, finding("c", "x", "low", 1, 1));
    publish::mergeFinding(list, finding("c", "a/b", "low", 2, 0));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].filename, "a/b");
    EXPECT_EQ(list[1].filename, "x");
}

} // namespace
