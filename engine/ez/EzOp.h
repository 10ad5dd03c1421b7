#pragma once

#include <cstdint>

namespace Vantorel {

class EzCODE;

// One instruction as the dispatch loop reads it: an operation code and its operands, copied
// from the instruction object into a contiguous array. Decoding checks what the loop's common
// paths would otherwise test on every run (scope and register numbers in range, a cached
// target inside the code), so those paths test only the stack and the values.
//
// Only the machine's own classes decode to an operation; every other instruction (session,
// host and callback instructions, subclasses) is Execute. Whenever a common path does not
// apply, the loop calls the object's execute, which holds the complete behaviour and raises
// the errors.
struct alignas(16) EzOp {
    enum Code : uint8_t {
        Execute,
        // After the last instruction: the run is over.
        End,
        Push,
        PushA,
        PushAA,
        PushD,
        PushI,
        PushR,
        Pop,
        PopA,
        PopD,
        AddI,
        SubI,
        MulI,
        AddR,
        SubR,
        MulR,
        IntEqual,
        IntNotEqual,
        IntLess,
        IntLessEqual,
        IntGreater,
        IntGreaterEqual,
        BranchZero,
        BranchNotZero,
        Branch,
        Call,
        Return,
        Bound,
    };

    Code code = Execute;
    // Scope index or data register number.
    uint8_t slot = 0;
    // Offset, pushed value (a real's bits), lower bound.
    int32_t a = 0;
    // Target code index (-1 until resolved), POPA's name key (-2 until read, -1 none), upper
    // bound.
    int32_t b = 0;
};

// The operation of an instruction in a program of codeLength instructions.
EzOp decodeInstruction(const EzCODE& instruction, int32_t codeLength);

} // namespace Vantorel
