/*
 * Makes a fresh node model registry on each call and passes it through the category functions in
 * turn; the order of the calls is the palette order, so moving a line moves its category.
 */
#include "EzFlowNodeRegistry.h"

namespace brantel::automation {

std::shared_ptr<nodegraph::NodeDelegateModelRegistry> registerEzFlowNodeModels() {
    auto registry = std::make_shared<nodegraph::NodeDelegateModelRegistry>();
    registerSourceModels(*registry);
    registerDisplayModels(*registry);
    registerOperatorModels(*registry);
    registerFloatOperatorModels(*registry);
    registerVariableModels(*registry);
    registerFlowModels(*registry);
    registerAutomationModels(*registry);
    registerBranchModels(*registry);
    registerLogicModels(*registry);
    registerMediaModels(*registry);
    return registry;
}

} // namespace brantel::automation
