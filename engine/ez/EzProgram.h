#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "EzOp.h"
#include "Str.h"

namespace Vantorel {

class EzCODE;

// A label line of Ez assembly.
struct EzLabel {
    Str name;
    // n for a name of the form L and a decimal number n, else -1.
    int32_t number = -1;
    // The first instruction assembled after the label line (the code length when none).
    int32_t codeIndex = 0;
};

// The label and code lists of one program. Labels resolve through two indexes that keep the
// first label of each name and number, which is what a search of the list in order finds.
// Beside the code list it keeps the decoded operations that the dispatch loop runs.
class EzProgram {
public:
    const std::vector<EzLabel>& labels() const { return labelList; }
    const std::vector<EzCODE*>& code() const { return codeList; }
    int32_t codeLength() const { return static_cast<int32_t>(codeList.size()); }
    // One operation per instruction, then End: codeLength() + 1 entries. Decoded when first
    // asked for after code was added, in one allocation of the final size.
    const EzOp* ops() {
        if (opList.size() != codeList.size() + 1)
            decodeAddedCode();
        return opList.data();
    }

    void addLabel(const Str& name, int32_t number, int32_t codeIndex);
    void addCode(EzCODE* instruction) { codeList.push_back(instruction); }
    // Decodes an instruction again after its own execute changed what it caches (a
    // resolved target, POPA's name).
    void redecode(int32_t index);

    const EzLabel* findLabel(const Str& name) const;
    // The code index of the first label with that number (number >= 0) or, else, of the
    // first label of that non-empty name; -1 when there is none.
    int32_t resolveLabel(const Str& name, int32_t number) const;

private:
    void decodeAddedCode();

    std::vector<EzLabel> labelList;
    std::vector<EzCODE*> codeList;
    std::vector<EzOp> opList;
    std::unordered_map<std::string, int32_t> byName;
    std::unordered_map<int32_t, int32_t> byNumber;
};

} // namespace Vantorel
