/*
 * Stores a program's labels and instructions and keeps the lookup tables and decoded operations in
 * step with them. The two hash indexes hold positions in the label list, not pointers, so they
 * stay valid when the list reallocates.
 */
#include "EzProgram.h"

namespace Vantorel {

namespace {

std::string keyOf(const Str& name) {
    // The explicit length keeps characters after an embedded zero in the key.
    return std::string(name.c_str() ? name.c_str() : "", static_cast<size_t>(name.length()));
}

} // namespace

void EzProgram::decodeAddedCode() {
    // Drops the old End so that new operations line up with their instructions: with 3 decoded and
    // 2 added, 4 entries shrink to 3, grow to 5, and End makes 6.
    if (!opList.empty())
        opList.pop_back();
    opList.reserve(codeList.size() + 1);
    for (size_t i = opList.size(); i < codeList.size(); ++i)
        opList.push_back(decodeInstruction(*codeList[i], codeLength()));
    opList.push_back(EzOp{EzOp::End});
}

// The index must already be decoded; nothing here checks it.
void EzProgram::redecode(int32_t index) {
    opList[static_cast<size_t>(index)] =
        decodeInstruction(*codeList[static_cast<size_t>(index)], codeLength());
}

void EzProgram::addLabel(const Str& name, int32_t number, int32_t codeIndex) {
    const int32_t position = static_cast<int32_t>(labelList.size());
    labelList.push_back(EzLabel{name, number, codeIndex});
    // emplace leaves an existing entry alone, so the first label of a name wins.
    byName.emplace(keyOf(name), position);
    if (number >= 0)
        byNumber.emplace(number, position);
}

// The pointer goes into labelList, so a later addLabel can invalidate it.
const EzLabel* EzProgram::findLabel(const Str& name) const {
    const auto found = byName.find(keyOf(name));
    return found == byName.end() ? nullptr : &labelList[static_cast<size_t>(found->second)];
}

int32_t EzProgram::resolveLabel(const Str& name, int32_t number) const {
    if (number >= 0) {
        const auto found = byNumber.find(number);
        // An unknown number ends the search; the name is not tried.
        return found == byNumber.end() ? -1 : labelList[static_cast<size_t>(found->second)].codeIndex;
    }
    if (name.isEmpty())
        return -1;
    const EzLabel* label = findLabel(name);
    return label ? label->codeIndex : -1;
}

} // namespace Vantorel
