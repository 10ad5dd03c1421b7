/*
 * Checks the chat's rows from storage to pixels. The model keeps sender, content, time and a type,
 * which is 0 for own messages, 1 for others and 3 for AI reviews, and hands them out through
 * roles. The delegate reads them to work out a row's size and to paint it, and treats a review's
 * content as JSON to be parsed. The tests compare sizes with font metrics and look at single
 * pixels of rows painted into an image. The last test sends damaged bytes through the same steps
 * and through the chat widget.
 */
#include "ChatReview.h"
#include "DiscussionChatWidget.h"
#include "MessageDelegate.h"
#include "MessageModel.h"

#include "AppTestSupport.h"
#include "PixelCount.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <random>

namespace message_view_test {

using brantel::collab::ChatReview;
using brantel::collab::MessageDelegate;
using brantel::collab::MessageModel;

TEST(MessageModel, AFlatListOfAppendedRowsReadThroughItsRoles) {
    MessageModel model;
    const QDateTime now = QDateTime::currentDateTime();
    // The returned reference is the stored row itself, so writing to it changes what the model
    // hands out. It is used before the next row is appended.
    brantel::collab::ChatMessage& row = model.addMessage("ada@x", "hello", now, 0);
    row.content = "hello again"; // written in place, as the local AI does
    model.addMessage("AI", "...", now, 1);
    ASSERT_EQ(model.rowCount(), 2);
    // A row has no children, which is what makes the list flat.
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(first.data(Qt::DisplayRole).toString(), "hello again");
    // 256 is Qt::UserRole: sender, time and type follow from there in that order.
    EXPECT_EQ(first.data(256).toString(), "ada@x");
    EXPECT_EQ(first.data(257).toDateTime(), now);
    EXPECT_EQ(first.data(258).toInt(), 0);
    EXPECT_FALSE(first.data(Qt::ToolTipRole).isValid());
    // A row past the end and a default index both give an invalid value.
    EXPECT_FALSE(model.data(model.index(5), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    model.addMessage("bob@x", "first again", now, 1);
    EXPECT_EQ(model.index(0).data().toString(), "first again");
}

TEST(MessageModel, AReviewRowHoldsItsObjectAsIndentedJsonAtItsTime) {
    MessageModel model;
    const QJsonObject analysis{{"security_status", "ok"},
                               {"security", QJsonArray{QJsonObject{{"issue", "k"}}}},
                               {"timestamp", "2024-05-01T10:20:30.250"}};
    model.addAIReview(analysis);
    // A timestamp that cannot be parsed and one that is missing both leave the row without a valid
    // time; the current time is not put in their place.
    model.addAIReview(QJsonObject{{"timestamp", "yesterday"}});
    model.addAIReview(QJsonObject{});
    const QModelIndex review = model.index(0);
    EXPECT_EQ(review.data(258).toInt(), 3);
    EXPECT_EQ(review.data(256).toString(), "AI Review");
    const QString content = review.data().toString();
    EXPECT_TRUE(content.contains("\n    \"security\"")) << content.toStdString(); // indented, not compact
    // Parsing the text back gives an equal object, so storing it as text loses no field.
    EXPECT_EQ(QJsonDocument::fromJson(content.toUtf8()).object(), analysis);
    // The text names no zone and is read as local time, with its milliseconds kept.
    EXPECT_EQ(review.data(257).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 250)));
    EXPECT_FALSE(model.index(1).data(257).toDateTime().isValid());
    EXPECT_FALSE(model.index(2).data(257).toDateTime().isValid());
}

// Rows are added through the helpers, which return the index of the new last row for the delegate
// to size or paint. The application is declared first because fonts and painting need it.
class DelegateTest : public ::testing::Test {
protected:
    // The width drives the layout. The height matters only when painting, where it also sets the
    // size of the image.
    QStyleOptionViewItem optionFor(int width, int height = 200) const {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, height);
        option.font = QFont();
        return option;
    }
    // A fixed default time keeps the time label the same on every run.
    QModelIndex add(const QString& sender, const QString& content, int type,
                    const QDateTime& time = QDateTime(QDate(2024, 5, 1), QTime(14, 5))) {
        model.addMessage(sender, content, time, type);
        return model.index(model.rowCount() - 1);
    }
    // Adds the row directly as type 3 without a time, so the delegate is tested apart from the
    // model's own way of adding reviews.
    QModelIndex review(const QJsonObject& analysis) {
        model.addMessage("AI Review", QString::fromUtf8(QJsonDocument(analysis).toJson()), QDateTime(), 3);
        return model.index(model.rowCount() - 1);
    }
    // The row painted on black into an image of its option's size.
    QImage paint(const QModelIndex& index, const QStyleOptionViewItem& option) {
        // The option's rectangle starts at 0,0, so row coordinates are also image coordinates.
        // Black below makes the result of a translucent fill easy to work out.
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        return image;
    }
    brantel::test::OffscreenApp app;
    MessageModel model;
    MessageDelegate delegate;
};

TEST_F(DelegateTest, OrdinaryRowsAreSizedByTheirTextAtThreeQuartersOfTheWidth) {
    const QStyleOptionViewItem option = optionFor(400);
    QFont body = option.font, time = option.font;
    // Message and time are measured at 12 and 10 points, whatever size the option's font has.
    body.setPointSize(12);
    time.setPointSize(10);
    const QString longText = QString("word ").repeated(80).trimmed();
    const struct {
        QString content;
        QDateTime timestamp;
    } rows[] = {{"hi", QDateTime(QDate(2024, 5, 1), QTime(14, 5))},
                {longText, QDateTime(QDate(2024, 5, 1), QTime(9, 0))},
                {"no time", QDateTime()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content.left(10).toStdString());
        const QModelIndex index = add("ada@x", row.content, 1, row.timestamp);
        const QString timeText = row.timestamp.isValid() ? row.timestamp.toString("hh:mm AP") : QString();
        // The row is 400 wide, so text wraps at 300. The rectangle's height of 0 is no limit, as
        // the bounding rectangle grows with the wrapped lines.
        const QRect c = QFontMetrics(body).boundingRect(QRect(0, 0, 300, 0), Qt::TextWordWrap, row.content);
        const QRect t = QFontMetrics(time).boundingRect(QRect(0, 0, 300, 0), Qt::AlignRight, timeText);
        const QSize size = delegate.sizeHint(option, index);
        // The wider of message and time sets the width, plus 20; the two heights add up, plus 14.
        // Without a valid time the label is an empty string.
        EXPECT_EQ(size, QSize(std::max(c.width(), t.width()) + 20, c.height() + t.height() + 14));
        EXPECT_LE(size.width(), 300 + 20); // a long message wraps at three quarters of the row
    }
    // Pins the label's format to the 12-hour clock: 14:05 reads 02:05 PM.
    EXPECT_EQ(QDateTime(QDate(2024, 5, 1), QTime(14, 5)).toString("hh:mm AP"), "02:05 PM");
}

TEST_F(DelegateTest, ReviewRowsSpanTheRowAndAddTheirPanels) {
    const QStyleOptionViewItem option = optionFor(500);
    model.addMessage("AI Review", "not json", QDateTime(), 3);
    // Content that does not parse still gets a row, as wide as the view and 10 high.
    EXPECT_EQ(delegate.sizeHint(option, model.index(model.rowCount() - 1)), QSize(500, 10));

    const QJsonObject scalarOptimization{{"optimization", "none"}};
    // The optimization is a string instead of a list, so there are no entries to show, but the
    // panel still counts: its height of 10, checked next, on top of the 10 of a bare row.
    EXPECT_EQ(delegate.sizeHint(option, review(scalarOptimization)), QSize(500, 20));
    EXPECT_EQ(MessageDelegate::codeReviewHeight(brantel::collab::readChatReview(
                                                    QJsonDocument(scalarOptimization).toJson()),
                                                500),
              10);

    // The second finding has no description and the severities differ, so the panel must cope with
    // entries that are only partly filled.
    const QJsonObject full{{"security_status", "critical"},
                           {"security", QJsonArray{QJsonObject{{"issue", "Key in code"}, {"description", "d"}, {"severity", "critical"}},
                                                   QJsonObject{{"issue", "Log"}, {"severity", "info"}}}},
                           {"optimization", QJsonArray{QJsonObject{{"issue", "Loop"}, {"suggestion", "Hoist"}}}}};
    const ChatReview parsed = brantel::collab::readChatReview(QJsonDocument(full).toJson());
    const int security = MessageDelegate::securityReportHeight(parsed, 500);
    const int codeReview = MessageDelegate::codeReviewHeight(parsed, 500);
    // Text heights depend on the font, so these are lower bounds and not exact sizes.
    EXPECT_GT(security, 2 * 10 + 10);
    EXPECT_GT(codeReview, 10 + 10);
    const QSize size = delegate.sizeHint(option, review(full));
    EXPECT_EQ(size.width(), 500);
    EXPECT_GT(size.height(), 20 + security + codeReview); // the status headline's own height above
    // A review with neither part has no panels at all, unlike the one above whose optimization was
    // present but not a list.
    EXPECT_EQ(MessageDelegate::securityReportHeight(ChatReview{}, 500), 0);
    EXPECT_EQ(MessageDelegate::codeReviewHeight(ChatReview{}, 500), 0);
}

TEST_F(DelegateTest, BubblesStandOnTheirSideInTheirColourAndHeadlinesInTheirs) {
    const QStyleOptionViewItem option = optionFor(400, 120);
    // Painting an ordinary row logs its type, so the capture must exist before the first paint.
    brantel::test::InfoLogCapture log;
    const QImage own = paint(add("dev@example.com", "mine", 0), option);
    const QImage other = paint(add("AI", "theirs", 1), option);
    // Both messages are single short lines, so the middle of the first row serves for the second
    // as well.
    const int middle = delegate.sizeHint(option, model.index(0)).height() / 2;
    // Own (0, 120, 212, 125) and other (90, 90, 90, 100) bubbles, each over black.
    const QColor ownFill(0, 59, 104), otherFill(35, 35, 35);
    // Over black, each channel is the colour times alpha over 255: 120 * 125 / 255 is 59 and 212 *
    // 125 / 255 is 104 for own messages, 90 * 100 / 255 is 35 for others. The tolerance of 3
    // covers rounding. Own bubbles are probed at the right edge and others at the left, and the
    // opposite edge must still be pure black.
    EXPECT_EQ(brantel::test::countPixelsNear(own.copy(option.rect.right() - 1, middle, 1, 1), ownFill, 3), 1)
        << own.pixelColor(option.rect.right() - 1, middle).name().toStdString();
    EXPECT_EQ(brantel::test::countPixelsNear(own.copy(2, middle, 1, 1), QColor(0, 0, 0), 0), 1); // nothing at the left
    EXPECT_EQ(brantel::test::countPixelsNear(other.copy(1, middle, 1, 1), otherFill, 3), 1)
        << other.pixelColor(1, middle).name().toStdString();
    EXPECT_EQ(brantel::test::countPixelsNear(other.copy(option.rect.right() - 2, middle, 1, 1), QColor(0, 0, 0), 0), 1);
    EXPECT_EQ(log.count("message type 0\n"), 1);
    EXPECT_EQ(log.count("message type 1\n"), 1);

    // Letter case does not matter for the status, and an unknown or empty one takes the same green
    // as "ok".
    const struct {
        const char* status;
        QColor colour;
    } rows[] = {{"Critical", QColor("#D9534F")}, {"WARNING", QColor("#FFD700")}, {"ok", QColor("#32CD32")},
                {"", QColor("#32CD32")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        const QModelIndex index = review(QJsonObject{{"security_status", row.status}});
        // The row is measured first and then painted into an image 20 higher, so the headline is
        // not cut off.
        const QImage image = paint(index, optionFor(400, delegate.sizeHint(optionFor(400), index).height() + 20));
        // The wide tolerance lets the smoothed edges of letters count as well. The other statuses'
        // colours are searched with a narrower one, so that a blended edge is not taken for them;
        // rows that share a colour are skipped.
        EXPECT_GT(brantel::test::countPixelsNear(image, row.colour, 24), 10);
        for (const auto& otherRow : rows) {
            if (otherRow.colour != row.colour) {
                EXPECT_EQ(brantel::test::countPixelsNear(image, otherRow.colour, 10), 0) << otherRow.status;
            }
        }
    }
    EXPECT_EQ(brantel::collab::reviewStatusText("WARNING"), "Security warnings detected");
    EXPECT_EQ(brantel::collab::reviewStatusText("ok"), "Security Risk: ok");
}

} // namespace message_view_test

namespace damaged_rows_test {

using brantel::collab::MessageDelegate;
using brantel::collab::MessageModel;

// Recorded fetch replies and review rows, cut and with bytes changed at random, through the
// chat's fetch handler and the delegate's size and paint. The sanitizer build of the whole
// program runs this once; here it shows that no damage stops the chat.
TEST(DamagedChatRows, GoThroughTheFetchHandlerAndTheDelegate) {
    brantel::test::OffscreenApp app;
    const QByteArray fetch =
        R"({"messages": [{"id": 5, "sender": "ada@x", "content": "hi \u00e9 there", "timestamp": "2024-05-01T10:20:30.123456Z"},)"
        R"({"id": 6, "sender": "", "content": "", "timestamp": "2024-05-01"}]})";
    const QByteArray review =
        R"({"security_status": "critical", "security": [{"issue": "k", "description": "d", "severity": "warning"}],)"
        R"( "optimization": [{"issue": "i", "suggestion": "s"}]})";
    // A fixed seed repeats the same damage on every run, so a failing round can be found again.
    std::mt19937 random(51);
    const auto damaged = [&](const QByteArray& body, int round) {
        // Early rounds cut: round 0 gives an empty body, round 10 its first ten bytes. Once the
        // round number reaches the body's length, the body stays whole and bytes are overwritten.
        if (round < body.size())
            return body.left(round);
        QByteArray changed = body;
        // The limit is drawn anew before each pass. It is at least 1, so one byte is always
        // written, and at most 4.
        for (int i = 0; i < 1 + int(random() % 4); ++i)
            changed[qsizetype(random() % quint32(changed.size()))] = char(random() % 256);
        return changed;
    };
    brantel::collab::DiscussionChatWidget chat;
    MessageModel model;
    MessageDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 200);
    QImage image(300, 200, QImage::Format_ARGB32);
    // The call returns the handler that was active before, and that is what the variable holds.
    // Until it is put back after the loop, log messages are dropped, as 400 damaged rounds could
    // log a great deal.
    const auto silence = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Both bodies are shorter than 400 bytes, so every cut length is tried and the remaining
    // rounds change bytes.
    for (int round = 0; round < 400; ++round) {
        chat.showMessages(damaged(fetch, round));
        model.clear();
        model.addMessage("AI Review", QString::fromUtf8(damaged(review, round)), QDateTime(), 3);
        // The sender has 15 characters, so of every 20 rounds the first 15 cut it and the last 5
        // change bytes. The type alternates between own and other.
        model.addMessage(QString::fromUtf8(damaged("ada@example.com", round % 20)),
                         QString::fromUtf8(damaged(fetch, round)), QDateTime(), round % 2);
        for (int row = 0; row < 2; ++row) {
            const QSize size = delegate.sizeHint(option, model.index(row));
            EXPECT_GE(size.height(), 0);
            // The painter ends with each pass, since an image can have only one active painter at
            // a time.
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(row));
        }
    }
    qInstallMessageHandler(silence);
    // At least one message was taken over, so the loop did not merely have every reply turned
    // away.
    EXPECT_GE(chat.messageCount(), 1);
}

} // namespace damaged_rows_test
