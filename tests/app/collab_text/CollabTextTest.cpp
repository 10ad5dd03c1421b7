/*
 * Feeds JSON to the readers of tasks, columns, projects, members, chat and reviews, and checks the
 * records they give, including the defaults for missing or mistyped keys. Some readers take a
 * parsed QJsonObject, which the object helper builds from a literal, and others take the raw body
 * and parse it themselves. Written fields are compared with parsed JSON as well, so key order and
 * spacing do not matter there. The drag payload is checked in both directions, and the last test
 * sends damaged replies through the readers. The tests share no state and can run in any order.
 */
#include "ChatReplies.h"
#include "ChatReview.h"
#include "KanbanRecords.h"
#include "ProjectRecords.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <random>

using namespace brantel::collab;

namespace {

// Malformed text and a top-level array both end as an empty object here, so a slip in a literal
// shows up as default values further on and not as a parse error.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(KanbanRecords, ATaskReadsEveryKeyAndDefaultsWhatIsMissingOrOfAnotherType) {
    EXPECT_EQ(readKanbanTask({}), KanbanTask{});

    const KanbanTask full = readKanbanTask(object(R"({"uuid": "t-1", "title": "Fix", "description": "d",
        "priority": "High", "status": "Doing now", "start_date": "2024-05-01", "due_date": "2024-05-01T09:30:00Z",
        "task_order": 4, "created_by_username": "ada", "updated_by_username": "bob",
        "created_at": "2024-02-29T23:59:59.123Z", "updated_at": "2024-03-01", "archived": true,
        "cleanedTitle": "ignored"})"));
    EXPECT_EQ(full.uuid, "t-1");
    EXPECT_EQ(full.status, "Doing now"); // free text, kept as the server gave it
    EXPECT_EQ(full.startDate, QDate(2024, 5, 1));
    // The due date came with a time of day, which is dropped: both texts give 1 May 2024.
    EXPECT_EQ(full.dueDate, QDate(2024, 5, 1));
    EXPECT_EQ(full.order, 4);
    EXPECT_EQ(full.createdBy, "ada");
    EXPECT_EQ(full.updatedBy, "bob");
    // The day is taken as written. Converting 23:59:59 UTC to local time first would turn 29
    // February into 1 March anywhere east of Greenwich.
    EXPECT_EQ(full.createdAt, QDate(2024, 2, 29));
    EXPECT_EQ(full.updatedAt, QDate(2024, 3, 1));
    EXPECT_TRUE(full.archived);
    // The reply has a key of this name, but the reader does not take it over.
    EXPECT_TRUE(full.cleanedTitle.isEmpty());

    // Nothing is converted between JSON types: "3" is no order, 1 is not true, and the number
    // 20240501 is no date. Each such value leaves its field at the default, so the whole record
    // equals an empty one.
    const KanbanTask wrong = readKanbanTask(
        object(R"({"title": 5, "task_order": "3", "archived": 1, "start_date": 20240501, "due_date": null})"));
    EXPECT_EQ(wrong, KanbanTask{});
}

TEST(KanbanRecords, DatesAreReadInTheirIsoFormAndWrittenAsYearMonthDay) {
    // The rows pin down the accepted form: four digits, two and two, with "-" or "/" between them,
    // then either the end or a time set off by "T" or a space. "2024-5-1" lacks the padding,
    // "2024-05-0" is one character short, and "2023-02-29" has the right form but names no real
    // day.
    const struct {
        const char* text;
        QDate date;
    } rows[] = {
        {"2024-05-01", QDate(2024, 5, 1)},
        {"2024-05-01T09:30:00Z", QDate(2024, 5, 1)},
        {"2024-02-29T23:59:59.123Z", QDate(2024, 2, 29)},
        {"2024/05/01", QDate(2024, 5, 1)},
        {"2024-05-01 10:00", QDate(2024, 5, 1)},
        {"20240501", QDate()},
        {"2024-05-0", QDate()},
        {"2024-05-011", QDate()}, // an eleventh digit: not a date followed by a time
        {"2024x05x01", QDate()},
        {"2023-02-29", QDate()},
        {"2024-5-1", QDate()},
        {"", QDate()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(readKanbanDate(QJsonValue(QString::fromLatin1(row.text))), row.date) << row.text;
    EXPECT_EQ(kanbanDateText(QDate(2024, 5, 1)), "2024-05-01");
    // A null date is written as "" and "" is read as a null date, so a task without a date
    // survives being written and read back.
    EXPECT_EQ(kanbanDateText(QDate()), "");
}

TEST(KanbanRecords, CreationWritesCamelCaseDatesAndUpdatesSnakeCaseOnesAllAsText) {
    KanbanTask task;
    task.title = "T";
    task.description = "D";
    task.priority = "Low";
    task.status = "To Do";
    task.dueDate = QDate(2024, 12, 24);
    // Order and uuid are set but occur in neither expected object. The comparisons cover the whole
    // object, so a writer that added one of them would fail.
    task.order = 9;
    task.uuid = "never sent";
    EXPECT_EQ(kanbanTaskCreateFields(task), object(R"({"title": "T", "description": "D", "priority": "Low",
        "status": "To Do", "startDate": "", "dueDate": "2024-12-24"})"));
    // Only the two date keys differ from the creation fields; sending one set in place of the
    // other would put the dates under the wrong names.
    EXPECT_EQ(kanbanTaskUpdateFields(task), object(R"({"title": "T", "description": "D", "priority": "Low",
        "status": "To Do", "start_date": "", "due_date": "2024-12-24"})"));
}

TEST(KanbanRecords, ColumnsReadTheirTimeStampsAndCreatorOnlyWhenPresent) {
    const KanbanColumn full = parseKanbanColumn(object(R"({"name": "Doing", "uuid": "c-1", "order": 2,
        "created_at": "2024-05-01T09:30:00Z", "updated_at": "2024-05-02T10:00:00.250Z",
        "created_by_user_email": "ada@x", "created_by_username": "ada"})"));
    EXPECT_EQ(full.name, "Doing");
    EXPECT_EQ(full.order, 2);
    // Unlike a task's dates, a column's stamps keep their time of day, read as UTC and down to the
    // millisecond: ".250" gives 250.
    EXPECT_EQ(full.createdAt, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(full.updatedAt, QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0, 250), Qt::UTC));
    EXPECT_EQ(full.createdByUsername, "ada");
    const KanbanColumn copy = full;
    EXPECT_EQ(copy, full);

    // The order is text and the stamp is no date, so neither is taken; the number 17 below is not
    // read as a time stamp either.
    const KanbanColumn bare = parseKanbanColumn(object(R"({"order": "2", "created_at": "yesterday"})"));
    EXPECT_EQ(bare, KanbanColumn{});
    EXPECT_TRUE(parseKanbanColumn(object(R"({"created_at": 17})")).createdAt.isNull());
}

// A dragged card's payload carries the task and the row's height; the drop reads it back at the
// placeholder's position, whatever order the payload names.
TEST(KanbanRecords, TheDragPayloadCarriesTheTaskAndTheDropReadsItAtItsPosition) {
    KanbanTask task;
    task.uuid = "t-1";
    task.title = "Title";
    task.description = "Text";
    task.priority = "High";
    task.status = "Done";
    task.startDate = QDate(2024, 5, 1);
    task.createdAt = QDate(2024, 4, 2);
    task.createdBy = "ada";
    task.updatedBy = "bob";
    task.order = 7;
    task.archived = true;
    task.cleanedTitle = "never sent";
    const QByteArray payload = kanbanTaskDragPayload(task, 64);
    const QJsonObject object = QJsonDocument::fromJson(payload).object();
    // Counts the task's keys and the height together, so a key added to the payload has to be
    // added to this number too.
    EXPECT_EQ(object.keys().size(), 13);
    EXPECT_EQ(object.value("start_date"), "2024-05-01");
    EXPECT_EQ(object.value("due_date"), "");
    // The payload has key names of its own: a server reply says "created_at" and
    // "created_by_username" for these two. It therefore has to be read back with
    // readKanbanTaskDragPayload and not with readKanbanTask.
    EXPECT_EQ(object.value("creation_date"), "2024-04-02");
    EXPECT_EQ(object.value("created_by_user"), "ada");
    EXPECT_EQ(object.value("task_order"), 7);
    EXPECT_EQ(object.value("height"), 64);
    EXPECT_FALSE(object.contains("archived") || object.contains("cleaned_title"));
    EXPECT_TRUE(payload.contains("\n    \"")); // indented

    KanbanTask dropped;
    // The position passed in wins over the payload: task_order says 7, yet the dropped task must
    // have order 2.
    ASSERT_TRUE(readKanbanTaskDragPayload(payload, 2, &dropped));
    KanbanTask expected = task;
    expected.order = 2;
    // These two fields are not part of the payload, so they come back as defaults although the
    // dragged task had them set.
    expected.archived = false;
    expected.cleanedTitle.clear();
    EXPECT_EQ(dropped, expected);

    // A missing height, or a body that is not a JSON object, gives 10. A number is held between 0
    // and 16777215, so -4 becomes 0. The upper bound must apply before the conversion to int,
    // because 1e300 does not fit into one.
    const std::pair<const char*, int> heights[] = {
        {R"({"height": 57})", 57}, {R"({"uuid": "x"})", 10}, {R"([{"height": 57}])", 10},
        {"not json", 10},         {R"({"height": -4})", 0}, {R"({"height": 1e300})", 16777215}};
    for (const auto& [body, height] : heights)
        EXPECT_EQ(kanbanDragPayloadHeight(body), height) << body;
    // A body that is not an object is refused, while an object with unusable values, as in the
    // next call, is accepted and read with defaults.
    EXPECT_FALSE(readKanbanTaskDragPayload(R"([{"uuid": "x"}])", 0, &dropped));
    ASSERT_TRUE(readKanbanTaskDragPayload(R"({"start_date": "May 1", "title": 5})", 0, &dropped));
    EXPECT_FALSE(dropped.startDate.isValid());
    // The first drop filled this record with the title "Title", so the reader must not leave old
    // values standing where the new payload has no usable ones.
    EXPECT_EQ(dropped.title, "");
}

TEST(ProjectRecords, ProjectsReadTheirKeysAndDefaultWhatIsMissingOrMistyped) {
    EXPECT_EQ(readKanbanProject({}), KanbanProject{});
    const KanbanProject full = readKanbanProject(object(R"({"name": "Board", "description": "d", "uuid": "p-1",
        "archived": true, "deleted": true, "status": "active", "progress": 42.5, "is_shared": true,
        "created_at": "2024-05-01T09:30:00Z", "updated_at": "2024-05-02T10:00:00Z",
        "columns": [{"name": "To Do", "uuid": "c-1", "order": 1}, "not an object", {"name": "Done", "uuid": "c-2"}]})"));
    EXPECT_EQ(full.name, "Board");
    EXPECT_EQ(full.uuid, "p-1");
    EXPECT_TRUE(full.archived && full.deleted && full.is_shared);
    EXPECT_FLOAT_EQ(full.progress, 42.5f);
    EXPECT_EQ(full.created_at, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    EXPECT_TRUE(full.updated_at.isValid());
    // An entry that is not an object keeps its place as a default column, so the ones after it do
    // not move up: "Done" stays at index 2.
    ASSERT_EQ(full.columns.size(), 3);
    EXPECT_EQ(full.columns[0].name, "To Do");
    EXPECT_EQ(full.columns[1], KanbanColumn{});
    EXPECT_EQ(full.columns[2].uuid, "c-2");

    // Each row: the project's JSON, and what its mistyped or missing keys read as.
    struct Row {
        const char* json;
        float progress;
        bool shared;
        bool createdValid;
    };
    // A whole number such as 7 counts as progress, but the text "42" leaves it at 0. Neither
    // "true" nor 1 makes a project shared. A day without a time is enough for a valid created_at,
    // while a word or a number is not.
    const Row rows[] = {
        {R"({"progress": "42"})", 0, false, false},
        {R"({"progress": 7})", 7, false, false},
        {R"({"is_shared": "true", "created_at": "yesterday"})", 0, false, false},
        {R"({"is_shared": 1, "created_at": 20240501})", 0, false, false},
        {R"({"name": 5, "created_at": "2024-05-01"})", 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const KanbanProject project = readKanbanProject(object(row.json));
        EXPECT_FLOAT_EQ(project.progress, row.progress);
        EXPECT_EQ(project.is_shared, row.shared);
        EXPECT_EQ(project.created_at.isValid(), row.createdValid);
        // The name is missing from the rows, except for the last, where it is the number 5; both
        // cases read as empty.
        EXPECT_TRUE(project.name.isEmpty());
        EXPECT_TRUE(project.columns.isEmpty());
    }
}

TEST(ProjectRecords, MembersReadTheirDatesOnlyFromIsoTexts) {
    EXPECT_EQ(readKanbanMember({}), KanbanMember{});
    const KanbanMember pending = readKanbanMember(object(R"({"user_name": "ada", "user_email": "ada@x",
        "role": "write", "status": "Pending", "is_active": true, "invitation_date": "2024-05-01T09:30:00Z",
        "accepted_date": null})"));
    EXPECT_EQ(pending.user_name, "ada");
    EXPECT_EQ(pending.user_email, "ada@x");
    EXPECT_EQ(pending.role, "write");
    EXPECT_EQ(pending.status, "Pending");
    EXPECT_TRUE(pending.is_active);
    EXPECT_TRUE(pending.invitation_date.isValid());
    // A null accepted_date leaves the field invalid, which is how a member who has not accepted
    // yet can be told from one who has.
    EXPECT_FALSE(pending.accepted_date.isValid());
    EXPECT_FALSE(readKanbanMember(object(R"({"accepted_date": 5})")).accepted_date.isValid());
    EXPECT_FALSE(readKanbanMember(object(R"({"is_active": "yes"})")).is_active);
    EXPECT_TRUE(readKanbanMember(object(R"({"accepted_date": "2024-05-03T08:00:00Z"})")).accepted_date.isValid());
}

TEST(ChatReplies, UpdatesAndSyncReportTheirChannelsOnlyOnSuccess) {
    const ChatChannelStates updates = readChatUpdates(object(R"({"status": "success", "channels": [
        {"commit_sha": "a1", "new_count": 3, "has_new_messages": true, "is_shared": true},
        {"commit_sha": "b2"}]})"));
    ASSERT_TRUE(updates.success);
    ASSERT_EQ(updates.channels.size(), 2);
    // In an updates reply the count comes from new_count, and the second channel, which has no
    // such key, gets 0.
    EXPECT_EQ(updates.channels[0].count, 3);
    EXPECT_TRUE(updates.channels[0].hasNewMessages);
    EXPECT_TRUE(updates.channels[0].shared);
    EXPECT_EQ(updates.channels[1].commitSha, "b2");
    EXPECT_EQ(updates.channels[1].count, 0);
    EXPECT_FALSE(updates.channels[1].hasNewMessages);

    const ChatChannelStates sync = readClientSync(object(R"({"status": "success", "channels": [
        {"commit_sha": "a1", "message_count": 7, "new_count": 1, "is_shared": false}]})"));
    ASSERT_EQ(sync.channels.size(), 1);
    // In a sync reply the count is message_count, 7, and not new_count, 1. The reply has no
    // has_new_messages key, yet the flag is set for this channel with its one new message.
    EXPECT_EQ(sync.channels[0].count, 7);
    EXPECT_TRUE(sync.channels[0].hasNewMessages);

    EXPECT_TRUE(readClientSync(object(R"({"status": "success"})")).channels.isEmpty());
    // The status must be exactly the text "success": a capital S, a JSON true and a missing status
    // are all refused. The first body lists a channel to show that a refused reply hands none on.
    for (const char* refused : {R"({"status": "Success", "channels": [{"commit_sha": "a"}]})", R"({"status": true})", "{}"}) {
        EXPECT_FALSE(readChatUpdates(object(refused)).success) << refused;
        EXPECT_TRUE(readChatUpdates(object(refused)).channels.isEmpty()) << refused;
    }
}

TEST(ChatReplies, ChannelsAndMessagesReadWhatIsThere) {
    const QList<ChatChannel> channels = readChatChannels(
        R"([{"id": "1", "title": "General", "uuid": "u-1", "commit_id": "abc", "is_shared": true}, 7, {}])");
    // The number 7 and the empty object each yield a channel with default fields, so the list is
    // as long as the array.
    ASSERT_EQ(channels.size(), 3);
    EXPECT_EQ(channels[0].title, "General");
    EXPECT_TRUE(channels[0].shared);
    EXPECT_TRUE(channels[1].uuid.isEmpty());
    // The channel list must be the top-level array; the same list wrapped in an object is not
    // searched for.
    EXPECT_TRUE(readChatChannels(R"({"channels": []})").isEmpty());

    const FetchedChatMessages fetched = readChatMessages(
        R"({"messages": [{"id": 5, "sender": "ada@x", "content": "hi", "timestamp": "t"}, {"id": "6"}, 3]})");
    EXPECT_TRUE(fetched.hasMessages);
    ASSERT_EQ(fetched.messages.size(), 3);
    EXPECT_EQ(fetched.messages[0].id, 5);
    EXPECT_EQ(fetched.messages[0].content, "hi");
    // The id was the text "6", which is not converted, so it reads as 0.
    EXPECT_EQ(fetched.messages[1].id, 0);
    // Another key and a bare array both leave hasMessages false, so a caller can tell a reply
    // without the list from one that carries it.
    EXPECT_FALSE(readChatMessages(R"({"message": []})").hasMessages);
    EXPECT_FALSE(readChatMessages("[1, 2]").hasMessages);

    // Only the first letter is raised; the rest of the sender, address or not, stays as it came.
    EXPECT_EQ(shownChatSender("ada@x"), "Ada@x");
    EXPECT_EQ(shownChatSender("AI"), "AI");
    EXPECT_EQ(shownChatSender(""), "");
}

TEST(ChatReplies, TimeStampsAreCutToTheMillisecondAndReadAsLocalTime) {
    const QDateTime expected(QDate(2024, 5, 1), QTime(10, 20, 30, 123), Qt::LocalTime);
    // The cut keeps three characters after the dot and drops the rest with the zone:
    // ".123456+02:00" becomes ".123". What is left is read as local time without a shift, so
    // "+02:00", "Z" and no zone all give 10:20:30.123. Without a fraction nothing is cut, and the
    // reading gives an invalid time. The cut does not look at what stands before the dot, as
    // "yesterday.12345" shows.
    const struct {
        const char* text;
        const char* cut;
        QDateTime time;
    } rows[] = {
        {"2024-05-01T10:20:30.123456+02:00", "2024-05-01T10:20:30.123", expected},
        {"2024-05-01T10:20:30.123Z", "2024-05-01T10:20:30.123", expected},
        {"2024-05-01T10:20:30.123", "2024-05-01T10:20:30.123", expected},
        {"2024-05-01T10:20:30", "2024-05-01T10:20:30", QDateTime()},
        {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30Z", QDateTime()},
        {"yesterday.12345", "yesterday.123", QDateTime()},
        {"", "", QDateTime()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(cutChatTimestamp(row.text), row.cut) << row.text;
        const QDateTime time = readChatTimestamp(row.text);
        EXPECT_EQ(time.isValid(), row.time.isValid()) << row.text;
        if (row.time.isValid()) {
            EXPECT_EQ(time, row.time) << row.text;
            // QDateTime's equality compares moments, so a UTC value for the same moment would pass
            // the line before; the time spec needs its own check.
            EXPECT_EQ(time.timeSpec(), Qt::LocalTime);
        }
    }
}

TEST(ChatReview, TheReviewRowReadsItsStatusItemsAndDefaults) {
    const ChatReview review = readChatReview(R"({"security_status": "WARNING",
        "security": [{"issue": "Key", "description": "d", "severity": "critical"}, {"issue": 3}, {}],
        "optimization": [{"issue": "Loop"}]})");
    EXPECT_TRUE(review.hasStatus);
    // Letter case does not matter for the level: "WARNING" here and "critical" and "Critical"
    // below all find theirs.
    EXPECT_EQ(reviewLevel(review.status), ReviewLevel::Warning);
    EXPECT_EQ(reviewStatusText(review.status), "Security warnings detected");
    ASSERT_EQ(review.security.size(), 3);
    EXPECT_EQ(reviewLevel(review.security[0].severity), ReviewLevel::Critical);
    EXPECT_EQ(review.security[1].issue, ""); // present but no text
    EXPECT_EQ(review.security[1].description, "No description provided.");
    EXPECT_EQ(review.security[2].issue, "Unknown Issue");
    EXPECT_EQ(review.security[2].severity, "Unspecified");
    ASSERT_EQ(review.optimization.size(), 1);
    EXPECT_EQ(review.optimization[0].suggestion, "No suggestion provided.");

    // A status outside the known levels is shown as it came, behind a prefix.
    EXPECT_EQ(reviewStatusText("ok"), "Security Risk: ok");
    EXPECT_EQ(reviewStatusText("Critical"), "Critical Security Issues Found");
    EXPECT_EQ(reviewLevel(""), ReviewLevel::Other);

    // The has flags tell that a key is there, whatever its type. So "none" sets hasOptimization
    // but not optimizationIsArray, {} gives an empty security list, and the number 4 gives a
    // status that is present but empty.
    const ChatReview scalar = readChatReview(R"({"optimization": "none", "security": {}, "security_status": 4})");
    EXPECT_TRUE(scalar.hasOptimization);
    EXPECT_FALSE(scalar.optimizationIsArray);
    EXPECT_TRUE(scalar.hasSecurity);
    EXPECT_TRUE(scalar.security.isEmpty());
    EXPECT_TRUE(scalar.hasStatus);
    EXPECT_EQ(scalar.status, "");

    // A body that does not parse acts like an empty reply, with none of the three flags set.
    const ChatReview broken = readChatReview("not json");
    EXPECT_FALSE(broken.hasStatus || broken.hasSecurity || broken.hasOptimization);
}

// Recorded replies of every endpoint, cut at every length and with bytes changed at random, go
// through the readers. Under the sanitizers nothing may read out of bounds; here too a damaged
// reply yields no more rows than the whole one.
TEST(CollabReaders, DamagedRepliesOfEveryEndpointAreReadWithoutFault) {
    const QByteArray recorded[] = {
        R"({"status": "success", "channels": [{"commit_sha": "a1", "new_count": 3, "has_new_messages": true, "is_shared": false}]})",
        R"({"status": "success", "channels": [{"commit_sha": "a1", "message_count": 2, "is_shared": true}]})",
        R"({"status": "success", "client_instance_uuid": "c-42"})",
        R"({"session_uuid": "s-1"})",
        R"([{"id": "1", "title": "General", "uuid": "s-1", "commit_id": "abc", "is_shared": true}])",
        R"({"messages": [{"id": 5, "sender": "ada@x", "content": "hi \u00e9", "timestamp": "2024-05-01T10:20:30.123456Z"}]})",
        R"({"status": "success", "message": "sent", "invite_link": "https://x/i/1"})",
        R"({"status": "success", "tasks": [{"uuid": "t", "title": "T", "start_date": "2024-05-01", "task_order": 2, "archived": false}]})",
        R"({"status": "success", "column": {"name": "Doing", "uuid": "c", "order": 1, "created_at": "2024-05-01T09:30:00Z"}})",
        R"({"projects": [{"name": "P", "uuid": "p", "progress": 42.5, "is_shared": true, "created_at": "2024-05-01T09:30:00Z", "columns": [{"name": "C", "uuid": "c"}]}]})",
        R"({"status": "success", "members": [{"user_name": "ada", "role": "admin", "status": "Pending", "is_active": true, "invitation_date": "2024-05-01T09:30:00Z", "accepted_date": null}]})",
        R"({"security_status": "critical", "security": [{"issue": "k", "description": "d", "severity": "warning"}], "optimization": [{"issue": "i", "suggestion": "s"}]})",
        R"({"title": "T", "description": "D", "start_date": "2024-05-01", "task_order": 3, "uuid": "t", "height": 88.5})",
    };
    // The seed is fixed and the standard defines this generator's sequence, so each run makes the
    // same damage and a failure can be repeated.
    std::mt19937 random(51);
    qsizetype rows = 0;
    // Sends one body through the readers of every endpoint, not just its own, so each reader also
    // meets well-formed replies of a foreign shape. The sizes and flags are added to rows so that
    // the results are really used.
    const auto readAll = [&rows](const QByteArray& body) {
        const QJsonObject reply = QJsonDocument::fromJson(body).object();
        rows += readChatUpdates(reply).channels.size() + readClientSync(reply).channels.size();
        rows += readChatChannels(body).size();
        for (const FetchedChatMessage& message : readChatMessages(body).messages) {
            rows += readChatTimestamp(message.timestamp).isValid() ? 1 : 0;
            rows += shownChatSender(message.sender).size() > 0 ? 1 : 0;
        }
        for (const QJsonValue& task : reply.value("tasks").toArray())
            rows += readKanbanTask(task.toObject()).title.size();
        rows += parseKanbanColumn(reply.value("column").toObject()).name.size();
        for (const QJsonValue& project : reply.value("projects").toArray())
            rows += readKanbanProject(project.toObject()).columns.size();
        for (const QJsonValue& member : reply.value("members").toArray())
            rows += readKanbanMember(member.toObject()).user_name.size();
        const ChatReview review = readChatReview(QString::fromUtf8(body));
        rows += review.security.size() + review.optimization.size() + reviewStatusText(review.status).size();
        // The entire body stands in for a date text here and in the next line, which gives the
        // date readers long input that is nothing like a date.
        rows += readChatTimestamp(QString::fromUtf8(body)).isValid() ? 1 : 0;
        rows += readKanbanDate(QJsonValue(QString::fromUtf8(body))).isValid() ? 1 : 0;
        KanbanTask dropped;
        rows += readKanbanTaskDragPayload(body, 1, &dropped) ? dropped.title.size() : 0;
        // 10 is what a payload without a height gives, so only a larger height that was really
        // read counts, such as the 88.5 in the last reply.
        rows += kanbanDragPayloadHeight(body) > 10 ? 1 : 0;
    };
    for (const QByteArray& body : recorded) {
        // The bound is inclusive, so the empty body and the undamaged reply are read too: a reply
        // of 23 bytes is read 24 times, with lengths 0 to 23.
        for (qsizetype length = 0; length <= body.size(); ++length)
            readAll(body.left(length));
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = body;
            const int changes = 1 + int(random() % 4);
            // Puts a random byte at a random position one to four times. A position may come up
            // twice or get the byte it already had, so fewer bytes may differ in the end. The
            // modulo needs a body that is not empty, which holds for each recorded reply.
            for (int i = 0; i < changes; ++i)
                damaged[qsizetype(random() % quint32(damaged.size()))] = char(random() % 256);
            readAll(damaged);
        }
    }
    // A total of 0 would mean that the readers got nothing even out of the whole replies, and the
    // loops above would have proved little.
    EXPECT_GT(rows, 0);
}

} // namespace
