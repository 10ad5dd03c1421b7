#pragma once

#include <memory>

#include "NodeDelegateModelRegistry.h"

namespace brantel::automation {

// The registry of every EzFlow node model, in palette order.
std::shared_ptr<nodegraph::NodeDelegateModelRegistry> registerEzFlowNodeModels();

// One registration function per palette category, each registering its models in palette order
// under that category's name. The node model sources define them; registerEzFlowNodeModels calls
// them in this order.
void registerSourceModels(nodegraph::NodeDelegateModelRegistry& registry);        // "Sources"
void registerDisplayModels(nodegraph::NodeDelegateModelRegistry& registry);       // "Displays"
void registerOperatorModels(nodegraph::NodeDelegateModelRegistry& registry);      // "Operators"
void registerFloatOperatorModels(nodegraph::NodeDelegateModelRegistry& registry); // "Float Operators"
void registerVariableModels(nodegraph::NodeDelegateModelRegistry& registry);      // "Variables"
void registerFlowModels(nodegraph::NodeDelegateModelRegistry& registry);          // "Flow"
void registerAutomationModels(nodegraph::NodeDelegateModelRegistry& registry);    // "Automation"
void registerBranchModels(nodegraph::NodeDelegateModelRegistry& registry);        // "Branches"
void registerLogicModels(nodegraph::NodeDelegateModelRegistry& registry);         // "Logic"
void registerMediaModels(nodegraph::NodeDelegateModelRegistry& registry);         // "Media"

} // namespace brantel::automation
