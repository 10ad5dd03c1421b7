#pragma once

#include <cstdint>

namespace Vantorel {

// A code label, shared by the Ez assembly and LLVM IR emitters; usually a local of a parser
// routine. The flow fields name the "Merge" node the node-flow recorder made for the label.
struct LabelRecord {
    int32_t number = -1;
    int32_t flowNode = -1;
    int32_t flowPort = -1;
};

// The next label number of the current compilation; both emitters number from it.
extern int32_t labelCounter;

// Gives the record the next number and clears its flow fields.
void takeLabelNumber(LabelRecord& label);

} // namespace Vantorel
