/*
 * Checks the value, display, operator and flow nodes in two ways: wired together in a graph, and
 * as single models driven by hand. In the graph tests, text typed into a source travels through
 * operators and is read back from a display's label, so a wrong result, a wrong port and a missed
 * update all end as a wrong text. The single-model tests call setInData, load and save directly
 * and count the dataUpdated and dataInvalidated signals. Several models act differently before and
 * after embeddedWidget() is first called, so the place of that call in a test matters. The last
 * test sends one node of each registered kind through a save and a load.
 */
#include "EzFlowNodeTestSupport.h"
#include "nodes/FlowControlModels.h"
#include "nodes/MediaNodeModels.h"
#include "nodes/OperatorModels.h"
#include "nodes/SourceDisplayModels.h"

#include <QDoubleValidator>
#include <QJsonArray>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace brantel::automation;
using namespace brantel::automation::nodes;
using namespace brantel::automation::testing;

namespace {

// Adds two shortcuts to the shared graph fixture, which brings the graph and the helpers shown,
// join, model and shownText. The nodes of one test share one graph.
class ValueGraphTest : public EzFlowGraphTest {
protected:
    // Hands the text to the model's slot and not to its line edit. The source has its value before
    // the caller joins it, so tests using this helper also rely on a new connection passing on the
    // value already there.
    NodeId number(const QString& text) {
        const NodeId id = shown(QStringLiteral("NumberSource"));
        model<NumberSourceDataModel>(id)->onTextEdited(text);
        return id;
    }
    // The input port that takes a display's value.
    static PortIndex valuePort(const QString& display) { return display == QStringLiteral("Result") ? 0 : 1; }
};

// One operator with two operands. The operands are texts, as a user would type them, which lets a
// row use "nan", "-0.0" or "1e308". left goes to port 0 and right to port 1; an empty shows means
// that the label must be blank.
struct OperatorRow {
    const char* name;
    const char* op;
    const char* left;
    const char* right;
    const char* display;
    const char* shows;
};

// The rows fix the edge cases of the arithmetic. A divisor of zero, of either sign, gives no value
// at all, while NaN and infinity are ordinary values that are shown. Comparisons follow the
// floating-point rules: with a NaN operand only "not equal" is true.
TEST_F(ValueGraphTest, OperatorsShowTheirResultInDisplays) {
    const OperatorRow rows[] = {
        {"3 + 2", "Addition", "3", "2", "DecimalDisplay", "5.000000"},
        {"3 + 2 in the result node", "Addition", "3", "2", "Result", "5.000000"},
        {"7 - 2: port 0 is the minuend", "Subtraction", "7", "2", "Result", "5.000000"},
        {"7 / 2: port 0 is the dividend", "Division", "7", "2", "DecimalDisplay", "3.500000"},
        {"7 * 2", "Multiplication", "7", "2", "Result", "14.000000"},
        {"7 / 0 clears", "Division", "7", "0", "Result", ""},
        {"7 / -0.0 clears", "Division", "7", "-0.0", "Result", ""},
        {"NaN + 1", "Addition", "nan", "1", "Result", "nan"},
        {"a NaN divisor divides", "Division", "1", "nan", "Result", "nan"},
        {"overflow passes on", "Multiplication", "1e308", "10", "Result", "inf"},
        {"NaN == NaN", "NumberEqual", "nan", "nan", "BooleanDisplay", "FALSE"},
        {"NaN != 1", "NumberNotEqual", "nan", "1", "BooleanDisplay", "TRUE"},
        {"NaN < 1", "NumberLess", "nan", "1", "BooleanDisplay", "FALSE"},
        {"NaN >= 1", "NumberGreaterEqual", "nan", "1", "BooleanDisplay", "FALSE"},
        {"1 <= 1", "NumberLessEqual", "1", "1", "BooleanDisplay", "TRUE"},
        {"2 > 1", "NumberGreater", "2", "1", "BooleanDisplay", "TRUE"},
        {"1 > 2", "NumberGreater", "1", "2", "BooleanDisplay", "FALSE"},
        {"-0.0 == 0", "NumberEqual", "-0.0", "0", "BooleanDisplay", "TRUE"},
    };
    // Each row builds its own four nodes beside those of earlier rows; the graph is not emptied in
    // between, and fresh ids keep the rows apart.
    for (const OperatorRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QString display = QString::fromLatin1(row.display);
        // Joined first, typed afterwards: values travel through the graph as they change.
        const NodeId left = shown(QStringLiteral("NumberSource"));
        const NodeId right = shown(QStringLiteral("NumberSource"));
        const NodeId op = graph.addNode(QString::fromLatin1(row.op));
        const NodeId shows = shown(display);
        // The ports decide the meaning: for "7 - 2" the 7 must enter port 0, or the label would
        // show -5.000000.
        ASSERT_TRUE(join(left, 0, op, 0));
        ASSERT_TRUE(join(right, 0, op, 1));
        ASSERT_TRUE(join(op, 0, shows, valuePort(display)));
        // A new source outputs 0, so the operator sees a half-finished input here. In the "7 / 2"
        // row it holds 7 / 0 after this line and has no result; only the next line makes it 3.5.
        // The display must recover from such a blank.
        model<NumberSourceDataModel>(left)->onTextEdited(QString::fromLatin1(row.left));
        model<NumberSourceDataModel>(right)->onTextEdited(QString::fromLatin1(row.right));
        EXPECT_EQ(shownText(shows), QString::fromLatin1(row.shows));
    }
}

// Comparison works on the full doubles, display on six decimals. 0.1 + 0.2 is 0.30000000000000004,
// which is not equal to 0.3 yet shows as 0.300000. Rounding before the comparison would turn the
// FALSE into TRUE.
TEST_F(ValueGraphTest, ASumOfPointOneAndPointTwoIsNotPointThree) {
    const NodeId sum = graph.addNode(QStringLiteral("Addition"));
    ASSERT_TRUE(join(number(QStringLiteral("0.1")), 0, sum, 0));
    ASSERT_TRUE(join(number(QStringLiteral("0.2")), 0, sum, 1));
    const NodeId equal = graph.addNode(QStringLiteral("NumberEqual"));
    ASSERT_TRUE(join(sum, 0, equal, 0));
    ASSERT_TRUE(join(number(QStringLiteral("0.3")), 0, equal, 1));
    const NodeId shows = shown(QStringLiteral("BooleanDisplay"));
    ASSERT_TRUE(join(equal, 0, shows, 1));
    // A second receiver on the same output: the sum feeds the comparison and this label at once.
    const NodeId sumShows = shown(QStringLiteral("Result"));
    ASSERT_TRUE(join(sum, 0, sumShows, 0));
    EXPECT_EQ(shownText(shows), QStringLiteral("FALSE"));
    EXPECT_EQ(shownText(sumShows), QStringLiteral("0.300000"));
}

// The 2 feeds both operators: 3 + 2 = 5, then 5 * 2 = 10. Only its connection to the sum is cut,
// so the product still has its second operand and must go blank purely because the sum upstream is
// gone.
TEST_F(ValueGraphTest, RemovingAConnectionClearsEverythingDownstream) {
    const NodeId sum = graph.addNode(QStringLiteral("Addition"));
    const NodeId two = number(QStringLiteral("2"));
    ASSERT_TRUE(join(number(QStringLiteral("3")), 0, sum, 0));
    ASSERT_TRUE(join(two, 0, sum, 1));
    const NodeId times = graph.addNode(QStringLiteral("Multiplication"));
    ASSERT_TRUE(join(sum, 0, times, 0));
    ASSERT_TRUE(join(two, 0, times, 1));
    const NodeId sumShows = shown(QStringLiteral("DecimalDisplay"));
    const NodeId productShows = shown(QStringLiteral("Result"));
    ASSERT_TRUE(join(sum, 0, sumShows, 1));
    ASSERT_TRUE(join(times, 0, productShows, 0));
    EXPECT_EQ(shownText(sumShows), QStringLiteral("5.000000"));
    EXPECT_EQ(shownText(productShows), QStringLiteral("10.000000"));

    // Attached after the graph is complete, so that the joins and first computations are not
    // counted, only the deletion.
    QSignalSpy invalidated(model<AdditionModel>(sum), &NodeDelegateModel::dataInvalidated);
    ASSERT_TRUE(graph.deleteConnection(ConnectionId{two, 0, sum, 1}));
    EXPECT_EQ(invalidated.count(), 1);
    EXPECT_EQ(shownText(sumShows), QString());
    EXPECT_EQ(shownText(productShows), QString());
    // The flow port of a display ignores what happens there.
    const NodeId start = graph.addNode(QStringLiteral("Start"));
    // The label is blank by now, so it gets a flow connection and a new value, 2, before the flow
    // connection is cut. Against a blank label the last check could not tell "ignored" from
    // "cleared".
    ASSERT_TRUE(join(start, 0, sumShows, 0));
    ASSERT_TRUE(join(two, 0, sumShows, 1));
    ASSERT_TRUE(graph.deleteConnection(ConnectionId{start, 0, sumShows, 0}));
    EXPECT_EQ(shownText(sumShows), QStringLiteral("2.000000"));
}

// Asks only whether a connection would be allowed and makes none. The type ids have to match
// exactly, including upper and lower case: "text" does not fit "Text", and "float" and "decimal"
// do not mix although both are numbers.
TEST_F(ValueGraphTest, RefusedAndAcceptedJoins) {
    struct Join {
        const char* name;
        const char* out;
        PortIndex outPort;
        const char* in;
        PortIndex inPort;
        bool joins;
    };
    // The For and ForBy rows differ on purpose in the expected result: output 1 is a flow in For
    // and a decimal in ForBy, the same port types that FlowMarkersHaveTheirPortsAndCaptions lists.
    const Join rows[] = {
        {"a decimal into a branch condition", "NumberSource", 0, "Branch", 1, false},
        {"a comparison into a branch condition", "NumberLess", 0, "Branch", 1, true},
        {"\"text\" into \"Text\"", "TextSource", 0, "3D Model Promt", 1, false},
        {"a text prompt into \"Text\"", "Text Promt", 0, "3D Model Promt", 1, false},
        {"\"Text\" into \"Text\"", "Multi Modal Promt", 0, "3D Model Promt", 1, true},
        {"a text prompt into a text display", "Text Promt", 0, "TextDisplay", 1, true},
        {"\"float\" into a decimal", "fsub", 0, "Addition", 0, false},
        {"\"float\" into \"float\"", "fsub", 0, "fsub", 1, true},
        {"a decimal into \"float\"", "NumberSource", 0, "fsub", 0, false},
        {"the For index is a flow", "For", 1, "End", 0, true},
        {"the For index is no decimal", "For", 1, "Result", 0, false},
        {"the For By index is a decimal", "ForBy", 1, "Result", 0, true},
        {"an action chains between flows", "Start", 0, "AutomationAction", 0, true},
        {"a value into a flow port", "NumberSource", 0, "DecimalDisplay", 0, false},
        {"an image into an image prompt", "Image Loader", 0, "Image Promt", 0, true},
        {"a 3D model into the viewer", "3D Model Promt", 0, "3D Viewer", 0, true},
    };
    for (const Join& row : rows) {
        SCOPED_TRACE(row.name);
        const NodeId out = graph.addNode(QString::fromLatin1(row.out));
        const NodeId in = graph.addNode(QString::fromLatin1(row.in));
        // Both nodes are new in each row, so a refusal comes from the port types and not from a
        // port that is already taken.
        EXPECT_EQ(graph.connectionPossible(ConnectionId{out, row.outPort, in, row.inPort}), row.joins);
    }
}

// Walks over the whole registry and not a fixed list, so a newly registered model with an input
// that takes the integer makes this fail.
TEST_F(ValueGraphTest, TheIntegerSourceJoinsNothing) {
    const NodeId integer = graph.addNode(QStringLiteral("IntegerSource"));
    for (const QString& key : graph.dataModelRegistry()->keys()) {
        const NodeId in = graph.addNode(key);
        const unsigned int inputs = graph.delegateModel(in)->nPorts(PortType::In);
        // A model without inputs, such as Start, gives 0 here and is passed over.
        for (PortIndex port = 0; port < inputs; ++port)
            EXPECT_FALSE(graph.connectionPossible(ConnectionId{integer, 0, in, port})) << key.toStdString() << port;
    }
}

// ---- sources and displays

TEST(EzFlowSourceModelsTest, NewSourcesShowZeroAndOutputTheirDefault) {
    // Widgets need an application object. Being declared first, app is destroyed last, after the
    // models and their editors; the other tests without a fixture keep the same order.
    brantel::test::OffscreenApp app;
    NumberSourceDataModel number;
    auto* numberEditor = qobject_cast<QLineEdit*>(number.embeddedWidget());
    ASSERT_NE(numberEditor, nullptr);
    EXPECT_EQ(numberEditor->text(), QStringLiteral("0"));
    EXPECT_EQ(std::dynamic_pointer_cast<DecimalData>(number.outData(0))->value, 0.0);
    EXPECT_FALSE(number.captionVisible());
    BooleanSourceDataModel boolean;
    EXPECT_EQ(qobject_cast<QLineEdit*>(boolean.embeddedWidget())->text(), QStringLiteral("0"));
    EXPECT_FALSE(std::dynamic_pointer_cast<BooleanData>(boolean.outData(0))->value);
    // Compares the whole object, so an extra key fails as well. The values are saved as strings:
    // "0", not 0 or false.
    EXPECT_EQ(boolean.save(), QJsonObject({{"model-name", "BooleanSource"}, {"boolean", "0"}}));
    IntegerSourceDataModel integer;
    EXPECT_EQ(integer.save(), QJsonObject({{"model-name", "IntegerSource"}, {"number", "0"}}));
}

// Invalid text is announced but not stored. The model sends dataInvalidated, while outData and
// save keep giving the last value that parsed.
TEST(EzFlowSourceModelsTest, TextsThatDoNotParseKeepThePreviousValue) {
    brantel::test::OffscreenApp app;
    NumberSourceDataModel number;
    auto* editor = qobject_cast<QLineEdit*>(number.embeddedWidget());
    // setText emits textChanged but not textEdited, which is kept for user input. That the value
    // follows here shows that the number source listens to changes of either origin.
    editor->setText(QStringLiteral("4.5"));
    QSignalSpy invalidated(&number, &NodeDelegateModel::dataInvalidated);
    QSignalSpy updated(&number, &NodeDelegateModel::dataUpdated);
    // An empty text is not a number: one invalidation, no update, and 4.5 stays as the stored
    // value.
    editor->clear();
    EXPECT_EQ(invalidated.count(), 1);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<DecimalData>(number.outData(0))->value, 4.5);
    EXPECT_EQ(number.save().value(QStringLiteral("number")), QStringLiteral("4.5"));

    IntegerSourceDataModel integer;
    qobject_cast<QLineEdit*>(integer.embeddedWidget())->setText(QStringLiteral("7"));
    QSignalSpy integerInvalidated(&integer, &NodeDelegateModel::dataInvalidated);
    // "2.5" would suit the number source, but it is no whole number, so the 7 stays.
    integer.onTextEdited(QStringLiteral("2.5"));
    EXPECT_EQ(integerInvalidated.count(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<IntegerData>(integer.outData(0))->value, 7);

    // Any whole number but 0 is true, and the editor keeps what was typed.
    BooleanSourceDataModel boolean;
    auto* booleanEditor = qobject_cast<QLineEdit*>(boolean.embeddedWidget());
    booleanEditor->setText(QStringLiteral("5"));
    EXPECT_TRUE(std::dynamic_pointer_cast<BooleanData>(boolean.outData(0))->value);
    EXPECT_EQ(booleanEditor->text(), QStringLiteral("5"));
    // Saving reduces the value to "0" or "1". The typed 5 lives only in the editor and does not
    // survive a save and a load.
    EXPECT_EQ(boolean.save().value(QStringLiteral("boolean")), QStringLiteral("1"));
}

// Saving must lose no bit of the double and yet add no needless digits. 0.30000000000000004 needs
// all its digits because 0.3 is a different double, whereas "5e-324" is enough to name the
// smallest positive one.
TEST(EzFlowSourceModelsTest, TheNumberSourceSavesTheShortestTextThatReadsBackTheSameNumber) {
    brantel::test::OffscreenApp app;
    struct Saved {
        const char* typed;
        const char* saved;
    };
    const Saved rows[] = {{"3.14159265", "3.14159265"}, {"1234567", "1234567"}, {"0.1", "0.1"},
        {"1e-300", "1e-300"}, {"-0", "-0"}, {"1E21", "1e+21"}, {"0.30000000000000004", "0.30000000000000004"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"}, {"4.9406564584124654e-324", "5e-324"},
        {"2.50", "2.5"}, {"-inf", "-inf"}};
    for (const Saved& row : rows) {
        SCOPED_TRACE(row.typed);
        NumberSourceDataModel typed;
        qobject_cast<QLineEdit*>(typed.embeddedWidget())->setText(QString::fromLatin1(row.typed));
        EXPECT_EQ(typed.save().value(QStringLiteral("number")), QString::fromLatin1(row.saved));
        // No editor is made for this model, so the load has to reach the stored value without a
        // widget.
        NumberSourceDataModel loaded;
        loaded.load(typed.save());
        // The reference is parsed from the typed text, not from the saved one, so an error made in
        // saving cannot cancel itself out.
        const double value = QString::fromLatin1(row.typed).toDouble();
        const double back = std::dynamic_pointer_cast<DecimalData>(loaded.outData(0))->value;
        EXPECT_EQ(back, value);
        // -0.0 and 0.0 compare equal, so the check above would miss a lost minus sign in the "-0"
        // row.
        EXPECT_EQ(std::signbit(back), std::signbit(value));
    }
    NumberSourceDataModel number;
    number.load({{"number", "3.14159265"}});
    EXPECT_EQ(number.save().value(QStringLiteral("number")), QStringLiteral("3.14159265"));
    // Seven digits are one more than the usual six-digit formatting keeps; that would give
    // 1.23457e+06 and read back as 1234570.
    number.load({{"number", "1234567"}});
    EXPECT_EQ(number.save().value(QStringLiteral("number")), QStringLiteral("1234567"));
    // A value given as a JSON number, or a text that does not parse, is ignored.
    number.load({{"number", 5}});
    number.load({{"number", "five"}});
    EXPECT_EQ(std::dynamic_pointer_cast<DecimalData>(number.outData(0))->value, 1234567.0);
    // An editor made after the load shows the full value, not six digits of it.
    EXPECT_EQ(qobject_cast<QLineEdit*>(number.embeddedWidget())->text(), QStringLiteral("1234567"));
}

// German writes 2.5 as "2,5". The node must go on accepting the point and refusing the comma, or
// saved flows would depend on the machine they are opened on.
TEST(EzFlowSourceModelsTest, ValidatorsAndParsingUseCConventionsInAnyLocale) {
    brantel::test::OffscreenApp app;
    const QLocale previous;
    // Has to come before the model is built: a validator takes the default locale when it is
    // constructed, and a later change would not reach it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    NumberSourceDataModel number;
    auto* editor = qobject_cast<QLineEdit*>(number.embeddedWidget());
    // validate() takes its text and position by non-const reference, so literals cannot be passed.
    QString point = QStringLiteral("2.5");
    QString comma = QStringLiteral("2,5");
    int position = 0;
    EXPECT_EQ(editor->validator()->validate(point, position), QValidator::Acceptable);
    // Either Invalid or Intermediate will do; it matters only that the comma is not accepted.
    EXPECT_NE(editor->validator()->validate(comma, position), QValidator::Acceptable);
    editor->setText(point);
    EXPECT_EQ(std::dynamic_pointer_cast<DecimalData>(number.outData(0))->value, 2.5);
    EXPECT_EQ(number.save().value(QStringLiteral("number")), QStringLiteral("2.5"));
    // The default locale belongs to the whole process and would leak into later tests. The checks
    // above are EXPECTs, which do not leave the test, so a failed one does not skip this line.
    QLocale::setDefault(previous);
}

// The text lives in the model and not only in its editor: it can be output, saved and loaded
// before a widget exists, and an editor made later starts with it.
TEST(EzFlowSourceModelsTest, TheTextSourceHasItsTextBeforeItIsShown) {
    brantel::test::OffscreenApp app;
    TextSourceDataModel text;
    EXPECT_EQ(std::dynamic_pointer_cast<TextData>(text.outData(0))->text, QStringLiteral("Default Text"));
    EXPECT_EQ(text.save(), QJsonObject({{"model-name", "TextSource"}, {"text", "Default Text"}}));
    text.load({{"text", "loaded"}});
    auto* editor = qobject_cast<QLineEdit*>(text.embeddedWidget());
    EXPECT_EQ(editor->text(), QStringLiteral("loaded"));
    QSignalSpy updated(&text, &NodeDelegateModel::dataUpdated);
    text.load({{"text", "again"}});
    // Loading changes the text without announcing it, even with the editor open.
    EXPECT_EQ(updated.count(), 0);
    // Emits the signal by hand to stand for typing; setText would not emit textEdited.
    editor->textEdited(QStringLiteral("typed"));
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(text.save().value(QStringLiteral("text")), QStringLiteral("typed"));
    // Each call makes a value of its own; one handed out never changes.
    const auto first = text.outData(0);
    // Compares pointers, not texts. Holding on to first keeps its address in use, so the second
    // value cannot land there and look like the same object.
    EXPECT_NE(first, text.outData(0));
}

// A value of the wrong type counts as nothing and clears the label, as null does. Where a display
// has a flow port, only what arrives at the value port may change the text.
TEST(EzFlowDisplayModelsTest, DisplaysShowWhatArrivesAndClearOnAnythingElse) {
    brantel::test::OffscreenApp app;
    NumberDisplayDataModel result;
    // A label made after a value arrived starts empty.
    result.setInData(std::make_shared<DecimalData>(2.5), 0);
    auto* label = qobject_cast<QLabel*>(result.embeddedWidget());
    EXPECT_EQ(label->text(), QString());
    result.setInData(std::make_shared<DecimalData>(1.0 / 3.0), 0);
    EXPECT_EQ(label->text(), QStringLiteral("0.333333"));
    result.setInData(std::make_shared<BooleanData>(true), 0);
    EXPECT_EQ(label->text(), QString());

    BooleanDisplayDataModel boolean;
    auto* booleanLabel = qobject_cast<QLabel*>(boolean.embeddedWidget());
    boolean.setInData(std::make_shared<BooleanData>(true), 1);
    EXPECT_EQ(booleanLabel->text(), QStringLiteral("TRUE"));
    // Port 0 is the flow port here, so the null must leave TRUE standing; the same null at port 1
    // clears it.
    boolean.setInData(nullptr, 0);
    EXPECT_EQ(booleanLabel->text(), QStringLiteral("TRUE"));
    boolean.setInData(nullptr, 1);
    EXPECT_EQ(booleanLabel->text(), QString());
}

// Saving and loading are not symmetric. The saved text holds a real line break, and loading turns
// that one character into two, a backslash and an n, so the label shows "one\ntwo" on a single
// line.
TEST(EzFlowDisplayModelsTest, TheTextDisplaySavesItsLabelAndReloadsLineBreaksAsBackslashN) {
    brantel::test::OffscreenApp app;
    TextDisplayDataModel display;
    EXPECT_EQ(display.save(), QJsonObject({{"model-name", "TextDisplay"}, {"text", "Resulting Text"}}));
    display.setInData(std::make_shared<TextData>(QStringLiteral("one\ntwo")), 1);
    const QJsonObject saved = display.save();
    EXPECT_EQ(saved.value(QStringLiteral("text")), QStringLiteral("one\ntwo"));
    TextDisplayDataModel loaded;
    loaded.load(saved);
    EXPECT_EQ(qobject_cast<QLabel*>(loaded.embeddedWidget())->text(), QStringLiteral("one\\ntwo"));
    display.setInData(std::make_shared<DecimalData>(1), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(display.embeddedWidget())->text(), QString());
}

// ---- operators

TEST(EzFlowOperatorModelsTest, EveryArrivalComputesOnceAndAnEmptyValueInvalidatesFirst) {
    brantel::test::OffscreenApp app;
    AdditionModel sum;
    QStringList events;
    QObject::connect(&sum, &NodeDelegateModel::dataInvalidated, [&] { events << QStringLiteral("invalidated"); });
    QObject::connect(&sum, &NodeDelegateModel::dataUpdated, [&] {
        events << (sum.outData(0) ? QStringLiteral("updated") : QStringLiteral("updated none"));
    });
    // The test has to own the operands through named pointers, since the model does not keep them
    // alive.
    auto three = std::make_shared<DecimalData>(3);
    auto two = std::make_shared<DecimalData>(2);
    sum.setInData(three, 0);
    sum.setInData(two, 1);
    EXPECT_EQ(std::dynamic_pointer_cast<DecimalData>(sum.outData(0))->value, 5.0);
    const auto firstResult = sum.outData(0);
    // The same operand arrives again and is not skipped: the model computes anew and makes a new
    // result object. firstResult stays alive, so the two addresses can be told apart.
    sum.setInData(two, 1);
    EXPECT_NE(sum.outData(0), firstResult);
    sum.setInData(nullptr, 1);
    // A value of another type counts as missing, without invalidating.
    sum.setInData(std::make_shared<BooleanData>(true), 1);
    // In order: 3 alone gives "updated none", 2 gives 5, 2 again gives 5, null gives "invalidated"
    // and then "updated none", and the boolean gives a last "updated none".
    EXPECT_EQ(events, QStringList({"updated none", "updated", "updated", "invalidated", "updated none",
                          "updated none"}));

    // The operands are weak: a value its producer dropped counts as missing.
    sum.setInData(std::make_shared<DecimalData>(1), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<DecimalData>(sum.outData(0))->value, 4.0);
    three.reset();
    // A weak pointer tells no one when it expires, so another arrival is needed to make the model
    // compute again and find port 0 empty.
    sum.setInData(two, 1);
    EXPECT_EQ(sum.outData(0), nullptr);
}

// A zero divisor removes a result that was there before, and without a dividend it still causes
// exactly one update with no value.
TEST(EzFlowOperatorModelsTest, DivisionByZeroClearsEvenWithoutADividend) {
    brantel::test::OffscreenApp app;
    DivisionModel division;
    auto seven = std::make_shared<DecimalData>(7);
    division.setInData(seven, 0);
    auto two = std::make_shared<DecimalData>(2);
    division.setInData(two, 1);
    // Makes sure there is a result to lose; otherwise the null after the zero would prove nothing.
    ASSERT_NE(division.outData(0), nullptr);
    auto zero = std::make_shared<DecimalData>(0.0);
    division.setInData(zero, 1);
    EXPECT_EQ(division.outData(0), nullptr);
    DivisionModel lonely;
    QSignalSpy updated(&lonely, &NodeDelegateModel::dataUpdated);
    lonely.setInData(zero, 1);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(lonely.outData(0), nullptr);
    EXPECT_EQ(division.portCaption(PortType::In, 0), QStringLiteral("Dividend"));
    EXPECT_EQ(division.portCaption(PortType::In, 1), QStringLiteral("Divisor"));
    // There is no port 2; an index past the last port gives an empty caption.
    EXPECT_EQ(division.portCaption(PortType::In, 2), QString());
    EXPECT_EQ(division.portCaption(PortType::Out, 0), QStringLiteral("Result"));
    EXPECT_FALSE(AdditionModel().portCaptionVisible(PortType::In, 0));
}

// The operands are chosen so that their exact difference, about -0.599999987, is not a 32-bit
// float. It rounds to about -0.599999964, so a subtraction whose result stays in double precision
// is noticed.
TEST(EzFlowOperatorModelsTest, FloatSubtractionComputesInThirtyTwoBits) {
    brantel::test::OffscreenApp app;
    FloatSubtractionModel subtraction;
    auto first = std::make_shared<FloatData>(0.1f);
    auto second = std::make_shared<FloatData>(0.7f);
    subtraction.setInData(first, 0);
    subtraction.setInData(second, 1);
    const auto result = std::dynamic_pointer_cast<FloatData>(subtraction.outData(0));
    ASSERT_NE(result, nullptr);
    // Storing it in a float rounds the expected value to 32 bits, which makes the exact comparison
    // below fair.
    const float expected = 0.1f - 0.7f;
    EXPECT_EQ(result->value, expected);
    EXPECT_NE(double(result->value), double(0.1f) - double(0.7f));
    EXPECT_EQ(subtraction.caption(), QStringLiteral("Subtraction"));
    EXPECT_EQ(subtraction.portCaption(PortType::In, 0), QStringLiteral("Minuend"));

    LogicDataModel equal;
    auto yes = std::make_shared<BooleanData>(true);
    auto no = std::make_shared<BooleanData>(false);
    equal.setInData(yes, 0);
    equal.setInData(no, 1);
    EXPECT_FALSE(std::dynamic_pointer_cast<BooleanData>(equal.outData(0))->value);
    // The new arrival replaces the false at port 1, so the result turns from false to true.
    equal.setInData(yes, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<BooleanData>(equal.outData(0))->value);
}

// ---- flow markers and variables

TEST_F(ValueGraphTest, FlowMarkersHaveTheirPortsAndCaptions) {
    // Ports and captions are lists in port order, joined by commas; an empty string stands for
    // none. form tells whether the node has an embedded widget.
    struct Ports {
        const char* key;
        const char* inputs;
        const char* outputs;
        const char* inCaptions;
        const char* outCaptions;
        bool form = false;
    };
    // Port numbers are part of saved connections, so the order matters as much as the types. Note
    // the loops: in For, the port captioned Index is a flow and Completed a decimal, while ForBy
    // and ForByWhile have them the other way round.
    const Ports rows[] = {
        {"Flow", "Flow", "Flow", "", ""},
        {"Start", "", "Flow", "", ""},
        {"End", "Flow", "", "", ""},
        {"Exit", "Flow", "", "", ""},
        {"Merge", "Flow,Flow", "Flow", "", ""},
        {"While", "Flow,Flow,Flow", "Flow,Flow", "", ""},
        {"Branch", "Flow,Boolean", "Flow,Flow", "Flow,Condition", "True,False"},
        {"For", "Flow,text,decimal,decimal", "Flow,Flow,decimal", "Flow,Control Var,From,To",
            "Body,Index,Completed"},
        {"ForBy", "Flow,text,decimal,decimal,decimal", "Flow,decimal,Flow", "Flow,Control Var,From,To,By",
            "Body,Index,Completed"},
        {"ForByWhile", "Flow,text,decimal,decimal,Boolean", "Flow,decimal,Flow",
            "Flow,Control Var,From,By,While", "Body,Index,Completed"},
        {"SET/GET", "decimal", "decimal", "", "", true},
        {"SET", "Flow,decimal", "Flow", "", "", true},
        {"GET", "", "decimal", "", "", true},
        {"AutomationAction", "Flow", "Flow", "", "", true},
        {"AutomationDefinition", "", "", "", "", true},
    };
    for (const Ports& row : rows) {
        SCOPED_TRACE(row.key);
        NodeDelegateModel* node = graph.delegateModel(graph.addNode(QString::fromLatin1(row.key)));
        ASSERT_NE(node, nullptr);
        for (const PortType side : {PortType::In, PortType::Out}) {
            QStringList types;
            QStringList captions;
            for (PortIndex port = 0; port < node->nPorts(side); ++port) {
                types << node->dataType(side, port).id;
                // Hidden captions are left out, so an empty list in the table means that no
                // caption is visible, not that the ports have no caption text.
                if (node->portCaptionVisible(side, port))
                    captions << node->portCaption(side, port);
            }
            const bool in = side == PortType::In;
            EXPECT_EQ(types.join(QLatin1Char(',')), QString::fromLatin1(in ? row.inputs : row.outputs));
            EXPECT_EQ(captions.join(QLatin1Char(',')), QString::fromLatin1(in ? row.inCaptions : row.outCaptions));
        }
        EXPECT_EQ(node->embeddedWidget() != nullptr, row.form);
    }
}

// The name lives in the editor alone, so it can be saved or loaded only once embeddedWidget() has
// been called.
TEST_F(ValueGraphTest, VariablesNameAVariableAndCarryNoValue) {
    // Saved before its editor existed: no name at all; nor does a load reach it.
    SetVariableDataModel unshown;
    EXPECT_EQ(unshown.save(), QJsonObject({{"model-name", "SET"}}));
    unshown.load({{"variable", "ignored"}});
    EXPECT_EQ(qobject_cast<QLineEdit*>(unshown.embeddedWidget())->text(), QStringLiteral("var"));

    const NodeId set = graph.addNode(QStringLiteral("SET"));
    auto* variable = model<SetVariableDataModel>(set);
    auto* editor = qobject_cast<QLineEdit*>(variable->embeddedWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(variable->save(), QJsonObject({{"model-name", "SET"}, {"variable", "var"}}));
    QSignalSpy updated(variable, &NodeDelegateModel::dataUpdated);
    variable->load({{"variable", "counter"}});
    EXPECT_EQ(editor->text(), QStringLiteral("counter"));
    EXPECT_EQ(updated.count(), 0);

    const NodeId two = number(QStringLiteral("2"));
    ASSERT_TRUE(join(two, 0, set, 1));
    EXPECT_EQ(updated.count(), 1);
    // The arriving 2 is announced with an update, but no value comes out of the node.
    EXPECT_EQ(variable->outData(0), nullptr);
    // With the old name selected, the first key replaces "counter"; otherwise the letters would be
    // added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed"));
    // One update from the arrival of the 2 and one for each of the seven letters typed: 1 + 7 = 8.
    EXPECT_EQ(updated.count(), 8);
    EXPECT_EQ(variable->save().value(QStringLiteral("variable")), QStringLiteral("renamed"));
}

} // namespace

namespace {

// Fills one node of each kind with values, saves the graph, loads it into a second one and expects
// the same JSON again.
TEST_F(EzFlowGraphTest, EveryModelSavesWhatItLoads) {
    const QStringList keys = graph.dataModelRegistry()->keys();
    // Whoever registers or removes a model must adjust this number, and also the count at the end
    // if the model saves settings of its own.
    ASSERT_EQ(keys.size(), 41);
    double x = 0;
    for (const QString& key : keys) {
        // shown and not addNode: some models, such as SET, ignore a load until their editor
        // exists.
        const NodeId id = shown(key);
        graph.setNodePosition(id, QPointF(x += 150, 20));
    }
    // Values that differ from every default, so that a key lost on the way shows.
    const QJsonObject edited[] = {
        {{"number", "2.75"}}, {{"text", "typed"}}, {{"boolean", "1"}}, {{"number", "-4"}},
        {{"variable", "count"}},
        {{"definition_id", "nightly"}, {"safety", "external"}, {"network", true}, {"default_timeout_sec", 90},
            {"source_path", "/tmp/nightly.automation.json"}},
        {{"action_id", "repo.status"}, {"config_json", "{}"}, {"automation_node_id", "status"}},
    };
    for (const NodeId id : graph.allNodeIds()) {
        NodeDelegateModel* node = graph.delegateModel(id);
        // Each node gets all the objects and picks the keys it knows. Both number entries reach
        // the number source, which ends at -4, a value that the integer source can read too.
        for (const QJsonObject& values : edited)
            node->load(values);
    }
    const QJsonObject scene = graph.save();

    DataFlowGraphModel reloaded{registerEzFlowNodeModels()};
    // As a scene does, the reloaded nodes show their forms before they load.
    QObject::connect(&reloaded, &DataFlowGraphModel::nodeCreated,
        [&reloaded](NodeId id) { reloaded.delegateModel(id)->embeddedWidget(); });
    QString error;
    ASSERT_TRUE(reloaded.load(scene, &error)) << error.toStdString();
    EXPECT_EQ(reloaded.save(), scene);
    // Guards against an empty success: if models stopped saving their settings, both scenes would
    // still match. It counts the nodes whose saved data holds more than one key, that is,
    // something besides the model name.
    int changed = 0;
    for (const QJsonValue node : scene.value(QStringLiteral("nodes")).toArray())
        changed += node.toObject().value(QStringLiteral("internal-data")).toObject().size() > 1;
    EXPECT_EQ(changed, 10);
}

} // namespace
