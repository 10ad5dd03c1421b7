#include "NodeDelegateModel.h"

namespace brantel::nodegraph {

ConnectionPolicy NodeDelegateModel::portConnectionPolicy(PortType portType, PortIndex) const {
    return portType == PortType::In ? ConnectionPolicy::One : ConnectionPolicy::Many;
}

QJsonObject NodeDelegateModel::save() const {
    QJsonObject object;
    object.insert(QStringLiteral("model-name"), name());
    return object;
}

} // namespace brantel::nodegraph
