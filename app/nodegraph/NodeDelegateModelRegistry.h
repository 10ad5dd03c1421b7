#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "NodeDelegateModel.h"

namespace brantel::nodegraph {

// The palette of node models and the lookup table of scene loading: creators by key, each with
// a category. A key registered twice keeps its first creator and category.
class NodeDelegateModelRegistry {
public:
    using Creator = std::function<std::unique_ptr<NodeDelegateModel>()>;

    // Registers ModelType under its instance's name(), or under `ModelType::registryKey()` when
    // the class has one; then the instance's name becomes an alias of that key, so that saved
    // nodes (which carry the model name) load back.
    template <typename ModelType>
    void registerModel(const QString& category = QStringLiteral("Nodes")) {
        Creator creator = [] { return std::make_unique<ModelType>(); };
        auto probe = std::make_unique<ModelType>();
        const QString modelName = probe->name();
        discardNodeModel(std::move(probe));
        if constexpr (requires { ModelType::registryKey(); }) {
            const QString key = ModelType::registryKey();
            registerModel(key, std::move(creator), category);
            if (key != modelName)
                addModelNameAlias(modelName, key);
        } else {
            registerModel(modelName, std::move(creator), category);
        }
    }

    void registerModel(const QString& key, Creator creator, const QString& category);
    // Lets create() resolve `modelName` to the creator of `key`. An existing key or alias wins.
    void addModelNameAlias(const QString& modelName, const QString& key);

    // A new model for a key or an alias; none when neither is registered.
    std::unique_ptr<NodeDelegateModel> create(const QString& keyOrModelName) const;
    bool contains(const QString& keyOrModelName) const;

    // Keys and categories in registration order.
    const QStringList& keys() const { return registeredKeys; }
    const QStringList& categories() const { return registeredCategories; }
    QString categoryOf(const QString& key) const { return categoryByKey.value(key); }
    QStringList keysInCategory(const QString& category) const;

private:
    QString resolve(const QString& keyOrModelName) const;

    QStringList registeredKeys;
    QStringList registeredCategories;
    QHash<QString, Creator> creators;
    QHash<QString, QString> categoryByKey;
    QHash<QString, QString> aliases;
};

} // namespace brantel::nodegraph
