#include "EzFlowNodeTestSupport.h"
#include "nodes/MediaNodeModels.h"
#include "nodes/MediaWidgets.h"
#include "nodes/SourceDisplayModels.h"

#include "ScriptedPrompts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>

using namespace brantel::automation;
using namespace brantel::automation::nodes;
using namespace brantel::automation::testing;

namespace {

class MediaGraphTest : public EzFlowGraphTest {
protected:
    // An image loader that has loaded `file` through its Browse Image button.
    NodeId loader(const QString& file) {
        const NodeId id = graph.addNode(QStringLiteral("Image Loader"));
        prompts.answer(file);
        graph.delegateModel(id)->embeddedWidget()->findChild<QPushButton*>()->click();
        return id;
    }
    QTextEdit* editor(NodeId id) const { return graph.delegateModel(id)->embeddedWidget()->findChild<QTextEdit*>(); }
    QLabel* picture(NodeId id) const { return graph.delegateModel(id)->embeddedWidget()->findChild<QLabel*>(); }

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        png = folder.filePath(QStringLiteral("red.png"));
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(png));
        broken = folder.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir folder;
    QString png;
    QString broken;
};

TEST_F(MediaGraphTest, TheImageLoaderAsksForAFileAndSendsItsImage) {
    const NodeId cancelled = graph.addNode(QStringLiteral("Image Loader"));
    QSignalSpy updated(graph.delegateModel(cancelled), &NodeDelegateModel::dataUpdated);
    graph.delegateModel(cancelled)->embeddedWidget()->findChild<QPushButton*>()->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("open"));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Select Image"));
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(graph.delegateModel(cancelled)->outData(0), nullptr);

    const NodeId image = loader(png);
    const auto sent = std::dynamic_pointer_cast<ImageData>(graph.delegateModel(image)->outData(0));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->image.size(), QSize(8, 4));
    auto* label = dynamic_cast<ResizableImageLabel*>(picture(image));
    ASSERT_NE(label, nullptr);
    ASSERT_FALSE(label->pixmap().isNull());
    const qint64 shownPicture = label->pixmap().cacheKey();

    // An unreadable file sends a null image and leaves the picture.
    prompts.answer(broken);
    graph.delegateModel(image)->embeddedWidget()->findChild<QPushButton*>()->click();
    const auto nullSent = std::dynamic_pointer_cast<ImageData>(graph.delegateModel(image)->outData(0));
    ASSERT_NE(nullSent, nullptr);
    EXPECT_TRUE(nullSent->image.isNull());
    EXPECT_EQ(label->pixmap().cacheKey(), shownPicture);
    EXPECT_TRUE(graph.delegateModel(image)->resizable());
}

TEST_F(MediaGraphTest, TheModelPromptNeedsAnImageAndAPrompt) {
    const NodeId prompt = graph.addNode(QStringLiteral("3D Model Promt"));
    const NodeId image = loader(png);
    ASSERT_TRUE(join(image, 0, prompt, 0));
    EXPECT_EQ(graph.delegateModel(prompt)->outData(0), nullptr);
    EXPECT_FALSE(picture(prompt)->pixmap().isNull());
    // A prompt typed afterwards waits for the next image.
    editor(prompt)->setPlainText(QStringLiteral("a teapot"));
    EXPECT_EQ(graph.delegateModel(prompt)->outData(0), nullptr);
    prompts.answer(png);
    graph.delegateModel(image)->embeddedWidget()->findChild<QPushButton*>()->click();
    const auto generated = std::dynamic_pointer_cast<Model3DData>(graph.delegateModel(prompt)->outData(0));
    ASSERT_NE(generated, nullptr);
    EXPECT_TRUE(generated->path.endsWith(QStringLiteral("/generated_model.glb")));

    // Removing the image keeps the picture and the last output.
    ASSERT_TRUE(graph.deleteConnection(ConnectionId{image, 0, prompt, 0}));
    EXPECT_EQ(graph.delegateModel(prompt)->outData(0), generated);
    EXPECT_FALSE(picture(prompt)->pixmap().isNull());

    // A null image produces nothing.
    const NodeId other = graph.addNode(QStringLiteral("3D Model Promt"));
    editor(other)->setPlainText(QStringLiteral("a teapot"));
    ASSERT_TRUE(join(loader(broken), 0, other, 0));
    EXPECT_EQ(graph.delegateModel(other)->outData(0), nullptr);

    // The text input replaces the editor's text, and its removal empties it.
    auto* modelPrompt = model<ModelPromptNodeModel>(other);
    modelPrompt->setInData(std::make_shared<TextData>(QStringLiteral("a chair")), 1);
    EXPECT_EQ(editor(other)->toPlainText(), QStringLiteral("a chair"));
    modelPrompt->setInData(nullptr, 1);
    EXPECT_EQ(editor(other)->toPlainText(), QString());
}

TEST_F(MediaGraphTest, TheViewerPassesTheVeryDataItReceives) {
    const NodeId prompt = graph.addNode(QStringLiteral("3D Model Promt"));
    editor(prompt)->setPlainText(QStringLiteral("a teapot"));
    const NodeId viewer = graph.addNode(QStringLiteral("3D Viewer"));
    const NodeId next = graph.addNode(QStringLiteral("3D Viewer"));
    ASSERT_TRUE(join(prompt, 0, viewer, 0));
    ASSERT_TRUE(join(viewer, 0, next, 0));
    ASSERT_TRUE(join(loader(png), 0, prompt, 0));
    const auto sent = graph.delegateModel(prompt)->outData(0);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(graph.delegateModel(viewer)->outData(0), sent);
    EXPECT_EQ(graph.delegateModel(next)->outData(0), sent);
    graph.delegateModel(viewer)->setInData(nullptr, 0);
    EXPECT_EQ(graph.delegateModel(viewer)->outData(0), sent);
}

TEST_F(MediaGraphTest, PromptsAnnounceEveryEditAndSaveNoText) {
    const NodeId text = graph.addNode(QStringLiteral("Text Promt"));
    const NodeId display = shown(QStringLiteral("TextDisplay"));
    ASSERT_TRUE(join(text, 0, display, 1));
    EXPECT_EQ(std::dynamic_pointer_cast<TextData>(graph.delegateModel(text)->outData(0))->text, QString());
    editor(text)->setPlainText(QStringLiteral("hello"));
    EXPECT_EQ(shownText(display), QStringLiteral("hello"));

    const NodeId multi = graph.addNode(QStringLiteral("Multi Modal Promt"));
    const NodeId imagePrompt = graph.addNode(QStringLiteral("Image Promt"));
    QSignalSpy multiUpdated(graph.delegateModel(multi), &NodeDelegateModel::dataUpdated);
    QSignalSpy imagePromptUpdated(graph.delegateModel(imagePrompt), &NodeDelegateModel::dataUpdated);
    editor(multi)->setPlainText(QStringLiteral("describe"));
    editor(imagePrompt)->setPlainText(QStringLiteral("describe"));
    EXPECT_EQ(multiUpdated.count(), 1);
    EXPECT_EQ(imagePromptUpdated.count(), 1);
    EXPECT_EQ(graph.delegateModel(multi)->outData(0), nullptr);
    EXPECT_EQ(graph.delegateModel(imagePrompt)->outData(0), nullptr);
    ASSERT_TRUE(join(loader(png), 0, imagePrompt, 0));
    EXPECT_FALSE(picture(imagePrompt)->pixmap().isNull());
    EXPECT_EQ(picture(imagePrompt)->minimumHeight(), 90);

    // Saved under their model names, with nothing of what they hold; loaded back by those names.
    const auto mediaNodes = [](const QJsonObject& scene) {
        QStringList saved;
        for (const QJsonValue node : scene.value(QStringLiteral("nodes")).toArray()) {
            const QJsonObject data = node.toObject().value(QStringLiteral("internal-data")).toObject();
            if (data.value(QStringLiteral("model-name")) != QStringLiteral("TextDisplay"))
                saved << QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
        }
        saved.sort();
        return saved;
    };
    const QJsonObject scene = graph.save();
    EXPECT_EQ(mediaNodes(scene),
        QStringList({"{\"model-name\":\"ImageNodeModel\"}", "{\"model-name\":\"ImagePromptNode\"}",
            "{\"model-name\":\"MultiModalPromptNode\"}", "{\"model-name\":\"TextPromptNode\"}"}));
    DataFlowGraphModel reloaded{registerEzFlowNodeModels()};
    QString error;
    ASSERT_TRUE(reloaded.load(scene, &error)) << error.toStdString();
    EXPECT_EQ(mediaNodes(reloaded.save()), mediaNodes(scene));
    EXPECT_EQ(reloaded.save().value(QStringLiteral("connections")), scene.value(QStringLiteral("connections")));
}

// The viewer asks for its 16 samples itself, whatever the application's default format holds.
TEST(EzFlowViewerWidgetTest, AsksForSixteenSamplesOfItsOwn) {
    brantel::test::OffscreenApp app;
    const Model3DViewerWidget viewer;
    EXPECT_EQ(viewer.format().samples(), 16);
}

TEST(EzFlowViewerWidgetTest, ADragTurnsTheCameraAroundTheCube) {
    brantel::test::OffscreenApp app;
    struct Probe : Model3DViewerWidget {
        using Model3DViewerWidget::resizeGL;
    } viewer;
    QTest::mousePress(&viewer, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(190, 10), QPointF(190, 10), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&viewer, &move);
    EXPECT_FLOAT_EQ(viewer.yawDegrees(), -90.0f);
    EXPECT_NEAR(viewer.cameraPosition().x(), -5.0f, 1e-5);
    EXPECT_NEAR(viewer.cameraPosition().y(), 0.0f, 1e-5);
    EXPECT_NEAR(viewer.cameraPosition().z(), 0.0f, 1e-5);
    QMouseEvent down(QEvent::MouseMove, QPointF(190, 30), QPointF(190, 30), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&viewer, &down);
    EXPECT_FLOAT_EQ(viewer.pitchDegrees(), 10.0f);
    EXPECT_NEAR(viewer.cameraPosition().length(), 5.0f, 1e-5);
    viewer.resizeGL(300, 0);
    EXPECT_EQ(viewer.aspect(), 300.0f);
}

} // namespace
