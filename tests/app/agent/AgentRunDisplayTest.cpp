// The panel's pure display helpers and its Markdown converter, as tables of the cases that
// decide what a user reads.
#include "AgentMarkdown.h"
#include "AgentRunDisplay.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <ctime>

using namespace Agentic;

namespace {

// The offset 6 is the length of `<body>`, so the slice starts right after the tag. The `body {`
// rule in the style head has no angle bracket and can't be matched by mistake.
QString bodyOf(const QString& html)
{
    const qsizetype start = html.indexOf(QLatin1String("<body>")) + 6;
    const qsizetype end = html.lastIndexOf(QLatin1String("</body></html>"));
    return html.mid(start, end - start);
}

// Arguments go to result.git_command.git_args, the place toolTraceCommandText is tested against.
// Without arguments the result stays as constructed, which is the case where the tool name is
// shown instead.
AgentToolTrace trace(const QString& tool, const QJsonArray& args = {})
{
    AgentToolTrace t;
    t.tool_name = tool;
    if (!args.isEmpty())
        t.result = QJsonObject{{"git_command", QJsonObject{{"git_args", args}}}};
    return t;
}

// The table also fixes what must pass through as plain paragraphs: four hashes, a marker without
// its space, numbered lists, code fences and links. An indented item joins the same flat list, and
// a blank line closes a list, so "- a", blank, "- b" gives two `<ul>` blocks.
TEST(AgentMarkdown, ConverterKnowsHeadingsFlatListsParagraphsCodeAndBoldOnly)
{
    // One, Two and Three hold none of the words that select a section colour, so they get the
    // default one. All three heading levels come out as h3.
    const QString white = QStringLiteral("<h3 style=\"color:#F0F6FC;\">%1</h3>");
    const struct {
        const char* markdown;
        QString body;
    } cases[] = {
        {"# One\n## Two\n### Three", white.arg("One") + white.arg("Two") + white.arg("Three")},
        {"#### Four", "<p>#### Four</p>"},
        {"#x", "<p>#x</p>"},
        {"-x", "<p>-x</p>"},
        {"1. first\n2. second", "<p>1. first</p><p>2. second</p>"},
        {"- a\n    - b\n* c", "<ul><li>a</li><li>b</li><li>c</li></ul>"},
        {"```cpp\n    int x = 1;\n```", "<p>```cpp</p><p>int x = 1;</p><p>```</p>"},
        {"See [docs](https://example.com/x).", "<p>See [docs](https://example.com/x).</p>"},
        {"### <i>h</i>\n- <img src=x>\n<b>p</b>",
         white.arg("&lt;i&gt;h&lt;/i&gt;") + "<ul><li>&lt;img src=x&gt;</li></ul><p>&lt;b&gt;p&lt;/b&gt;</p>"},
        {"`**x**` and **`y`**", "<p><code><b>x</b></code> and <b><code>y</code></b></p>"},
        {"**a*b** stays", "<p>**a*b** stays</p>"},
        {"**Bold** start", "<p><b>Bold</b> start</p>"},
        {"single ` tick and * star", "<p>single ` tick and * star</p>"},
        {"p\n- a\n\n- b\n### Evidence\n- c\ntext\n- d", "<p>p</p><ul><li>a</li></ul><ul><li>b</li></ul>"
                                                       "<h3 style=\"color:#8ED1FC;\">Evidence</h3><ul><li>c</li></ul>"
                                                       "<p>text</p><ul><li>d</li></ul>"},
        {"\r\n  trimmed  \r\n", "<p>trimmed</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyOf(agentMarkdownToHtml(QString::fromUtf8(c.markdown))), c.body) << c.markdown;
    // A null string still yields a whole document with an empty body. These checks cover the
    // wrapper that bodyOf cuts away from the table's cases.
    const QString html = agentMarkdownToHtml(QString());
    EXPECT_TRUE(html.startsWith(QLatin1String("<html><head><style>body { color: #DCE2EA;")));
    EXPECT_TRUE(html.endsWith(QLatin1String("</style></head><body></body></html>")));
}

TEST(AgentMarkdown, SectionColoursFollowTheHeadingsWords)
{
    // "Evidence and risk" gets the evidence colour, so evidence must be tested before risk.
    // "UNCERTAIN" shows that case is ignored, and an empty heading gets the default colour.
    const struct {
        const char* heading;
        const char* colour;
    } cases[] = {{"Evidence Checked", "#8ED1FC"},      {"Risks / Uncertainties", "#FFD166"},
                 {"UNCERTAIN", "#FFD166"},             {"Recommended Next Actions", "#7EE787"},
                 {"What next", "#7EE787"},             {"Direct Answer", "#F0F6FC"},
                 {"Evidence and risk", "#8ED1FC"},     {"", "#F0F6FC"}};
    for (const auto& c : cases)
        EXPECT_EQ(markdownSectionColor(QString::fromUtf8(c.heading)), QString::fromLatin1(c.colour)) << c.heading;
}

TEST(AgentRunDisplay, SectionIdsBecomeHeadingLines)
{
    // An id counts only at the start of a line; inside a sentence it stays. Bold marks, a colon,
    // spaces and upper case around it are absorbed, and text after it moves to the next line. The
    // newline ending the "risks_or_uncertainties:" result belongs to the heading, so the output
    // can't simply be trimmed at the end.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"**direct_answer**:\n\nYes, it is.", "### Direct Answer\nYes, it is."},
        {"EVIDENCE_CHECKED\n- status", "### Evidence Checked\n- status"},
        {"direct_answer more words", "### Direct Answer\nmore words"},
        {"**Direct Answer**\ntext", "**Direct Answer**\ntext"},
        {"text\n\nrisks_or_uncertainties:", "text\n### Risks / Uncertainties\n"},
        {"  recommended_next_actions : - pull\n", "### Recommended Next Actions\n- pull"},
        {"not a direct_answer here", "not a direct_answer here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeAnswerHeadings(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(AgentRunDisplay, TimestampsAreLocalTimeWithEnglishNamesWhateverTheLanguage)
{
    brantel::test::EnvGuard zone("TZ", "UTC");
    // The C library caches the zone, so it has to read TZ again before 14:07 UTC can be expected
    // as 2:07 PM.
    tzset();
    // A default-constructed QLocale holds the current default, which is put back at the end.
    const QLocale previous;
    // With a formatter that used the default locale, German month names such as "Dez" and "Okt"
    // would make the cases fail.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"2026-03-05T14:07:09.123Z", "Mar 5, 2:07 PM"},
                 {"2026-12-24T00:05:00.000Z", "Dec 24, 12:05 AM"},
                 {"2026-10-01T09:30:00Z", "Oct 1, 9:30 AM"},
                 {"", "Unknown time"},
                 {"yesterday", "Unknown time"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatAgentTimestamp(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // The default locale is shared by the whole process. The loop uses EXPECT, which doesn't
    // return on failure, so this line is still reached.
    QLocale::setDefault(previous);
}

TEST(AgentRunDisplay, DurationsMetaLinesAndCommandLines)
{
    // Zero and negative values mean unknown. Below 1000 the text is in milliseconds, from there on
    // in seconds with one decimal: 1999 rounds to 2.0 s, and 120000 stays in seconds.
    const struct {
        qint64 ms;
        const char* text;
    } durations[] = {{0, "runtime unknown"}, {-5, "runtime unknown"}, {1, "1 ms"},         {999, "999 ms"},
                     {1000, "1.0 s"},        {1999, "2.0 s"},         {12345, "12.3 s"}, {120000, "120.0 s"}};
    for (const auto& d : durations)
        EXPECT_EQ(formatAgentDuration(d.ms), QString::fromLatin1(d.text)) << d.ms;

    AgentRunResult run;
    run.provider_id = QStringLiteral("local_evidence");
    run.run.started_at_utc = QStringLiteral("2026-01-01T10:00:00.000Z");
    run.run.finished_at_utc = QStringLiteral("2026-01-01T10:00:01.500Z");
    for (int i = 0; i < 6; ++i)
        run.tool_traces.append(trace(QStringLiteral("t%1").arg(i)));
    EXPECT_EQ(agentRunDurationMs(run), 1500);
    EXPECT_EQ(agentRunMetaText(run), QStringLiteral("local_evidence  |  1.5 s  |  6 tools"));
    // An empty model name drops its part of the line, as above, while a set one is shown
    // untrimmed, hence the three spaces on either side.
    run.run.model_name = QStringLiteral(" gpt-x ");
    EXPECT_EQ(agentRunMetaText(run), QStringLiteral("local_evidence  |   gpt-x   |  1.5 s  |  6 tools"));

    // An empty provider keeps its place, so the line begins with the separator. A missing start
    // time makes the duration 0, which reads as unknown.
    AgentRunResult bare;
    bare.run.model_name = QStringLiteral("m");
    bare.run.finished_at_utc = QStringLiteral("2026-01-01T10:00:00.000Z");
    EXPECT_EQ(agentRunDurationMs(bare), 0);
    EXPECT_EQ(agentRunMetaText(bare), QStringLiteral("  |  m  |  runtime unknown  |  0 tools"));
    // A start after the finish is not clamped: 10:00:00 minus 10:00:02 gives -2000.
    bare.run.started_at_utc = QStringLiteral("2026-01-01T10:00:02.000Z");
    EXPECT_EQ(agentRunDurationMs(bare), -2000);

    EXPECT_EQ(toolTraceCommandText(trace(QStringLiteral("repository.get_summary"))), QStringLiteral("repository.get_summary"));
    EXPECT_EQ(toolTraceCommandText(trace(QStringLiteral("x"), {"status", "--short"})), QStringLiteral("git status --short"));
    // The number 5 reads as an empty string but keeps its place, which leaves two spaces after
    // "log".
    EXPECT_EQ(toolTraceCommandText(trace(QStringLiteral("x"), {"log", 5, "-1"})), QStringLiteral("git log  -1"));
}

TEST(AgentRunDisplay, SummaryEscapesEveryValueAndSubstitutesOnce)
{
    AgentRunResult run;
    run.run.id = QStringLiteral("run<1>");
    run.run.status = QStringLiteral("completed");
    run.provider_id = QStringLiteral("p&q");
    // The %5 must reach the output untouched. Filling the template with one arg() call after
    // another could take it for a placeholder.
    run.run.model_name = QStringLiteral("%5 \"m\"");
    run.run_directory = QStringLiteral("/runs/<x>");
    EXPECT_EQ(agentRunSummaryHtml(run),
              QStringLiteral("<h3>Run</h3><p><b>run&lt;1&gt;</b><br>Status: completed<br>Provider: p&amp;q<br>Model: %5 "
                             "&quot;m&quot;<br>Runtime: runtime unknown</p><h3>Evidence Bundle</h3><p>/runs/&lt;x&gt;</p>"));
    // The warnings section appears only when there are warnings; the exact text expected above
    // ends with the evidence bundle.
    run.warnings = QStringList{QStringLiteral("a<b"), QStringLiteral("c")};
    EXPECT_TRUE(agentRunSummaryHtml(run).endsWith(
        QLatin1String("<h3>Warnings</h3><ul><li>a&lt;b</li><li>c</li></ul>")));
}

TEST(AgentRunDisplay, RepositoryNamesAndQuestionCardWidths)
{
    EXPECT_EQ(repositoryDisplayName(QStringLiteral("  ")), QStringLiteral("No repository selected"));
    EXPECT_EQ(repositoryDisplayName(QStringLiteral("/work/repo/")), QStringLiteral("repo"));
    EXPECT_EQ(repositoryDisplayName(QStringLiteral("/work//a/./b/../c")), QStringLiteral("c"));
    // The width is the viewport less 28, held between 180 and 620: 400 gives 372, and 150 would
    // give 122 and is raised to 180. Zero follows the same rule, but -1 gives 532, the width for a
    // viewport of 560.
    const struct {
        int viewport;
        int width;
    } widths[] = {{1000, 620}, {648, 620}, {400, 372}, {150, 180}, {0, 180}, {-1, 532}};
    for (const auto& w : widths)
        EXPECT_EQ(questionCardWidth(w.viewport), w.width) << w.viewport;
}

} // namespace
