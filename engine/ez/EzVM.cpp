#include "EzVM.h"

namespace Vantorel {

EzVM::EzVM() : vm(program) {}

EzVM::~EzVM() = default;

bool EzVM::registerCallback(const Str& name, EzCODE* instruction) {
    callbackList.push_back(EzCallback{instruction, name});
    return true;
}

int32_t EzVM::findExtern(const Str& name) const {
    for (size_t i = 0; i < externList.size(); ++i) {
        if (externList[i].name == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

EzValue* EzVM::externStorage(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= externList.size())
        return nullptr;
    const EzExtern& binding = externList[static_cast<size_t>(index)];
    if (binding.scope < 0 || binding.scope >= VM::scopeCount)
        return nullptr;
    return vm.cellAt(static_cast<int64_t>(vm.scopeBases[binding.scope]) + binding.offset);
}

bool EzVM::start(const EzLabel* label, void* userData) {
    if (!label)
        return false;
    vm.errorPosition = -1;
    vm.errorCounter = -1;
    vm.errorLine = -1;
    vm.errorText.clear();
    vm.outputText.clear();
    vm.userData = userData;
    vm.instructionCounter = label->codeIndex;
    vm.stack.push_back(EzValue::ofInt(0));
    return true;
}

bool EzVM::finish() {
    vm.stack.clear();
    if (vm.errorPosition < 0)
        return true;
    error = vm.errorText;
    errorLineNumber = vm.errorLine;
    return false;
}

} // namespace Vantorel
