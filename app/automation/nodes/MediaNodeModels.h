#pragma once

#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>

#include "NodeDataTypes.h"
#include "NodeDelegateModel.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

// The image, prompt and 3D viewer nodes. They work inside the editor only: none calls a service
// or writes a file, and none saves what it holds. Each is registered under a palette key of its
// own, which differs from the model name its saved nodes carry.
namespace brantel::automation::nodes {

using nodegraph::NodeDelegateModel;
using nodegraph::PortIndex;
using nodegraph::PortType;

class ResizableImageLabel;
class Model3DViewerWidget;

class ImageData : public NodeData {
public:
    ImageData() = default;
    explicit ImageData(QImage image) : image(std::move(image)) {}
    NodeDataType type() const override { return {QStringLiteral("image"), QStringLiteral("Image")}; }
    const QImage image;
};

// The path of a 3D model file.
class Model3DData : public NodeData {
public:
    Model3DData() = default;
    explicit Model3DData(QString path) : path(std::move(path)) {}
    NodeDataType type() const override { return {QStringLiteral("3dmodel"), QStringLiteral("3D Model")}; }
    const QString path;
};

// The "Text" type two ports declare; no data class carries it.
inline NodeDataType capitalTextType() {
    return {QStringLiteral("Text"), QStringLiteral("Text")};
}

// What the media nodes share: resizable, the container they were built with, which goes with the
// model unless a scene took it over.
class MediaNodeModel : public NodeDelegateModel {
public:
    ~MediaNodeModel() override;
    QWidget* embeddedWidget() override { return container; }
    bool resizable() const override { return true; }

protected:
    QPointer<QWidget> container;
};

class ImageNodeModel : public MediaNodeModel {
    Q_OBJECT
public:
    ImageNodeModel();
    static QString registryKey() { return QStringLiteral("Image Loader"); }
    QString caption() const override { return QStringLiteral("Image Loader"); }
    QString name() const override { return QStringLiteral("ImageNodeModel"); }
    unsigned int nPorts(PortType portType) const override { return portType == PortType::Out ? 1 : 0; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<ImageData>(); }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override { return output; }

    // Asks for an image file; a cancelled dialog changes nothing.
    void browseImage();

private:
    ResizableImageLabel* imageLabel = nullptr;
    QPushButton* browseButton = nullptr;
    QImage image;
    std::shared_ptr<ImageData> output;
};

class ImagePromptNodeModel : public MediaNodeModel {
public:
    ImagePromptNodeModel();
    static QString registryKey() { return QStringLiteral("Image Promt"); }
    QString caption() const override { return QStringLiteral("Image + Prompt"); }
    QString name() const override { return QStringLiteral("ImagePromptNode"); }
    unsigned int nPorts(PortType) const override { return 1; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<ImageData>(); }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    // Always none: the prompt only announces that it changed.
    std::shared_ptr<NodeData> outData(PortIndex) override { return output; }

private:
    QLabel* imageLabel = nullptr;
    QTextEdit* promptEdit = nullptr;
    QImage image;
    std::shared_ptr<NodeData> output;
};

class ModelPromptNodeModel : public MediaNodeModel {
    Q_OBJECT
public:
    ModelPromptNodeModel();
    static QString registryKey() { return QStringLiteral("3D Model Promt"); }
    QString caption() const override { return QStringLiteral("3D Model Prompt"); }
    QString name() const override { return QStringLiteral("3DModelPrompt"); }
    unsigned int nPorts(PortType portType) const override { return portType == PortType::In ? 2 : 1; }
    NodeDataType dataType(PortType portType, PortIndex portIndex) const override;
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    std::shared_ptr<NodeData> outData(PortIndex) override { return output; }

    // The model file a prompt names; nothing reads or writes it.
    static QString generatedModelPath();

private:
    QLabel* imageLabel = nullptr;
    QTextEdit* promptEdit = nullptr;
    QImage image;
    std::shared_ptr<Model3DData> output;
    QString promptText;
};

// Passes the 3D model data it receives on unchanged and draws a fixed cube.
class ModelViewerNodeModel : public MediaNodeModel {
public:
    ModelViewerNodeModel();
    static QString registryKey() { return QStringLiteral("3D Viewer"); }
    QString caption() const override { return QStringLiteral("3D Viewer"); }
    QString name() const override { return QStringLiteral("3DViewer"); }
    unsigned int nPorts(PortType) const override { return 1; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<Model3DData>(); }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    std::shared_ptr<NodeData> outData(PortIndex) override { return output; }

    Model3DViewerWidget* viewerWidget() const { return viewer; }

private:
    Model3DViewerWidget* viewer = nullptr;
    std::shared_ptr<Model3DData> output;
};

class TextPromptNodeModel : public MediaNodeModel {
    Q_OBJECT
public:
    TextPromptNodeModel();
    static QString registryKey() { return QStringLiteral("Text Promt"); }
    QString caption() const override { return QStringLiteral("Text Prompt"); }
    QString name() const override { return QStringLiteral("TextPromptNode"); }
    unsigned int nPorts(PortType portType) const override { return portType == PortType::Out ? 1 : 0; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<TextData>(); }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override { return output; }

public Q_SLOTS:
    void onTextChanged();

protected:
    std::shared_ptr<TextData> output = std::make_shared<TextData>();
    QTextEdit* promptEdit = nullptr;
};

// The text prompt's editor with an image input; its own output always carries nothing.
class MultiModalPromptNodeModel : public TextPromptNodeModel {
    Q_OBJECT
public:
    static QString registryKey() { return QStringLiteral("Multi Modal Promt"); }
    QString caption() const override { return QStringLiteral("Multi Modal Prompt"); }
    QString name() const override { return QStringLiteral("MultiModalPromptNode"); }
    unsigned int nPorts(PortType) const override { return 1; }
    NodeDataType dataType(PortType portType, PortIndex) const override {
        return portType == PortType::In ? dataTypeOf<ImageData>() : capitalTextType();
    }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    std::shared_ptr<NodeData> outData(PortIndex) override { return ownOutput; }

private:
    std::shared_ptr<NodeData> ownOutput;
    QImage image;
};

} // namespace brantel::automation::nodes
