// Stand-ins for the registration functions until the node model sources define them; whoever adds
// those sources deletes this file.
#include "EzFlowNodeRegistry.h"

#include <QLoggingCategory>

namespace brantel::automation {

// Shared by the functions below, so that building the registry still links and runs: each category
// gives one warning and adds no model. The `%s` needs a plain C string, which the literals passed
// in are.
static void logModelsPending(const char* category) {
    qWarning("EzFlow node models of category %s are not available yet", category);
}

// The registry parameter is unnamed because nothing is registered: the caller gets its registry
// back as it passed it in. The names in the warnings match the categories that the header gives
// for these functions.
void registerSourceModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Sources"); }
void registerDisplayModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Displays"); }
void registerOperatorModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Operators"); }
void registerFloatOperatorModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Float Operators"); }
void registerVariableModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Variables"); }
void registerFlowModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Flow"); }
void registerAutomationModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Automation"); }
void registerBranchModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Branches"); }
void registerLogicModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Logic"); }
void registerMediaModels(nodegraph::NodeDelegateModelRegistry&) { logModelsPending("Media"); }

} // namespace brantel::automation
