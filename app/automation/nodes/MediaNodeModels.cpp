/*
 * Builds the forms of the image, prompt and 3D viewer nodes and moves data through them. Each
 * constructor makes a parentless container that owns the form's other widgets, so the plain
 * pointers to those widgets are valid only while the container lives. The container can vanish
 * before its model, which is why methods that touch the form check it first. A model that sends
 * something stores its output before emitting dataUpdated(0), because outData() merely returns
 * what is stored.
 */
#include "MediaNodeModels.h"

#include "EzFlowNodeRegistry.h"

#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "EmbeddedWidgets.h"
#include "MediaWidgets.h"
#include "Prompts.h"

namespace brantel::automation::nodes {

// Deleting the container takes its labels, editors and layout with it. If the scene already
// destroyed it, the QPointer is null and nothing happens.
MediaNodeModel::~MediaNodeModel() {
    deleteUnlessEmbedded(container);
}

namespace {

// Keeps the image of arriving image data and shows it on the label; false for other data.
bool showArrivingImage(const std::shared_ptr<NodeData>& nodeData, QImage& image, QLabel* label,
    Qt::TransformationMode mode) {
    // The cast gives null both for missing data and for another type. In either case the earlier
    // image and the label stay as they are.
    const auto imageData = std::dynamic_pointer_cast<ImageData>(nodeData);
    if (!imageData)
        return false;
    image = imageData->image;
    // Has to come before scaling, which uses the label's size; a label without height would leave
    // no room for a picture.
    label->setMinimumHeight(90);
    // A null image clears the label but still counts as image data, so the function returns true.
    // Otherwise the picture fits inside the label with its proportions kept: 400 by 200 in a label
    // of 100 by 90 becomes 100 by 50.
    label->setPixmap(image.isNull() ? QPixmap()
                                    : QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, mode));
    return true;
}

QTextEdit* promptEditor(const QString& placeholder, QWidget* parent) {
    // The placeholder is not part of the text, so toPlainText() stays empty until something is
    // entered.
    auto* editor = new QTextEdit(parent);
    editor->setPlaceholderText(placeholder);
    return editor;
}

} // namespace

// ---- image loader

ImageNodeModel::ImageNodeModel() {
    container = new QWidget();
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addSpacerItem(new QSpacerItem(25, 25, QSizePolicy::Fixed, QSizePolicy::Fixed));
    imageLabel = new ResizableImageLabel(container);
    imageLabel->setAlignment(Qt::AlignCenter);
    // A QLabel's own minimum hint follows its pixmap. The explicit minimum takes its place, so the
    // label can shrink again after showing a large picture.
    imageLabel->setMinimumSize(100, 120);
    imageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(imageLabel);
    browseButton = new QPushButton(QStringLiteral("Browse Image"), container);
    browseButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addWidget(browseButton);
    connect(browseButton, &QPushButton::clicked, this, &ImageNodeModel::browseImage);
}

void ImageNodeModel::browseImage() {
    // imageLabel is destroyed with the container, so nothing below may run without it.
    if (!container)
        return;
    const QString path = prompts().openFileName(nullptr, QStringLiteral("Select Image"), QString(),
        QStringLiteral("Images (*.png *.jpg *.bmp)"));
    if (path.isEmpty())
        return;
    // An unreadable file gives a null image: the picture stays, the null image goes out.
    image = QImage(path);
    imageLabel->setImage(image);
    imageLabel->updatePixmap();
    // copy() makes a deep copy, so the data sent out shares no pixels with the member. A new
    // object per choice also leaves data handed out earlier unchanged.
    output = std::make_shared<ImageData>(image.copy());
    emit dataUpdated(0);
}

// ---- image + prompt

ImagePromptNodeModel::ImagePromptNodeModel() {
    container = new QWidget();
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addSpacerItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    imageLabel = new QLabel(QStringLiteral("No image input"), container);
    imageLabel->setAlignment(Qt::AlignCenter);
    imageLabel->setScaledContents(false);
    imageLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addWidget(imageLabel, 1);
    promptEdit = promptEditor(QStringLiteral("Enter prompt here..."), container);
    promptEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(promptEdit, 0);
    // Only the signal goes out; the text itself stays in the editor. Passing this as context ends
    // the connection with the model.
    connect(promptEdit, &QTextEdit::textChanged, this, [this] { emit dataUpdated(0); });
}

void ImagePromptNodeModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex) {
    if (!container)
        return;
    // The result is not needed, because an arriving image is kept and shown but nothing is sent
    // on.
    showArrivingImage(nodeData, image, imageLabel, Qt::FastTransformation);
}

// ---- 3D model prompt

ModelPromptNodeModel::ModelPromptNodeModel() {
    container = new QWidget();
    auto* layout = new QVBoxLayout(container);
    layout->addSpacing(10);
    imageLabel = new QLabel(QStringLiteral("No image"), container);
    imageLabel->setAlignment(Qt::AlignCenter);
    imageLabel->setScaledContents(false);
    layout->addWidget(imageLabel);
    promptEdit = promptEditor(QStringLiteral("Enter 3D prompt here..."), container);
    promptEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(promptEdit);
}

NodeDataType ModelPromptNodeModel::dataType(PortType portType, PortIndex portIndex) const {
    // There is one output, so its index does not matter. On the input side, 0 is the image and 1
    // the text.
    if (portType == PortType::Out)
        return dataTypeOf<Model3DData>();
    return portIndex == 0 ? dataTypeOf<ImageData>() : capitalTextType();
}

QString ModelPromptNodeModel::generatedModelPath() {
    // Depends on the temporary directory alone, so all nodes name the same file. With /tmp it is
    // /tmp/brantel-ezflow/generated_model.glb.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("brantel-ezflow/generated_model.glb"));
}

void ModelPromptNodeModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) {
    // The form may already be gone with its scene item while the node's connections are removed.
    if (!container)
        return;
    if (portIndex == 1) {
        const auto textData = std::dynamic_pointer_cast<TextData>(nodeData);
        // Data that is missing or not text empties the prompt, replacing anything typed by hand.
        // This input sends nothing on; output is produced only by the image input below.
        promptText = textData ? textData->text : QString();
        promptEdit->setPlainText(promptText);
        return;
    }
    if (!showArrivingImage(nodeData, image, imageLabel, Qt::SmoothTransformation))
        return;
    // The prompt has to be filled in by the time the image arrives. With a null image or an empty
    // prompt, the previous output stays and nothing is announced.
    if (image.isNull() || promptEdit->toPlainText().isEmpty())
        return;
    output = std::make_shared<Model3DData>(generatedModelPath());
    emit dataUpdated(0);
}

// ---- 3D viewer

ModelViewerNodeModel::ModelViewerNodeModel() {
    container = new QWidget();
    container->setMinimumSize(100, 100);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    viewer = new Model3DViewerWidget(container);
    viewer->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(viewer);
}

void ModelViewerNodeModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex) {
    // Missing data or another type is ignored, so the last model remains the output.
    auto model = std::dynamic_pointer_cast<Model3DData>(nodeData);
    if (!model)
        return;
    // Only the repaint needs the form; the data is passed on even when the form is gone.
    if (container)
        viewer->update();
    // The same object is handed on, not a copy of it.
    output = std::move(model);
    emit dataUpdated(0);
}

// ---- text and multi-modal prompts

TextPromptNodeModel::TextPromptNodeModel() {
    container = new QWidget();
    auto* layout = new QVBoxLayout(container);
    promptEdit = promptEditor(QStringLiteral("Enter prompt here..."), container);
    layout->addWidget(promptEdit);
    connect(promptEdit, &QTextEdit::textChanged, this, &TextPromptNodeModel::onTextChanged);
}

void TextPromptNodeModel::onTextChanged() {
    // A fresh object for each change, so one that a receiver still holds keeps its text. The slot
    // reads the editor, so it may run only while the form exists.
    output = std::make_shared<TextData>(promptEdit->toPlainText());
    emit dataUpdated(0);
}

void MultiModalPromptNodeModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex) {
    // Touches no widget, so it needs no check of the container. Other data leaves the last image
    // in place, and nothing is announced.
    if (const auto imageData = std::dynamic_pointer_cast<ImageData>(nodeData))
        image = imageData->image;
}

} // namespace brantel::automation::nodes

namespace brantel::automation {

void registerMediaModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Media");
    registry.registerModel<nodes::ImageNodeModel>(category);
    registry.registerModel<nodes::ImagePromptNodeModel>(category);
    registry.registerModel<nodes::ModelPromptNodeModel>(category);
    registry.registerModel<nodes::ModelViewerNodeModel>(category);
    registry.registerModel<nodes::TextPromptNodeModel>(category);
    // Derived from the text prompt, it would inherit that node's static registryKey() if it did
    // not declare its own.
    registry.registerModel<nodes::MultiModalPromptNodeModel>(category);
}

} // namespace brantel::automation
