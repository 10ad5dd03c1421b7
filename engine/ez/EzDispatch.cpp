/*
 * Turns instruction objects into compact EzOp records and runs them within a step budget.
 * decodeInstruction chooses the record, and run works through the array on local copies of the
 * machine's state. Whenever a common path declines, run writes that state back, calls the object's
 * execute, decodes the operation again if it had a common path, and reloads its copies. The state
 * is written back once more at the end, so a later call resumes where this one stopped.
 */
#include <bit>
#include <new>
#include <typeinfo>

#include "EzVM.h"

// The dispatch loop: decoded operations in a contiguous array, the position, the step budget
// and the stack top in registers. Each common path tests only what can fail at run time and
// hands the instruction to its object's execute when anything is unusual; that call holds the
// complete behaviour, so a common path changes nothing before it decides.

namespace Vantorel {

namespace {

// The instruction when its class is exactly T (a subclass may override execute).
template <class T> const T* exactly(const EzCODE& instruction) {
    return typeid(instruction) == typeid(T) ? static_cast<const T*>(&instruction) : nullptr;
}

// The same slot field indexes scopeBases and dataRegisters, so it must be below both counts.
// Testing it at decoding lets the loop index either array without a test of its own.
bool validSlot(int32_t n) {
    return n >= 0 && n < VM::scopeCount && n < VM::registerCount;
}

// A cached code index the loop may jump to, or -1.
int32_t target(int32_t codeIndex, int32_t codeLength) {
    // codeLength itself is allowed, since End stands there: with 10 instructions, 10 is a valid
    // target and 11 gives -1. The loop sends a -1 it would have to follow to execute.
    return codeIndex >= 0 && codeIndex <= codeLength ? codeIndex : -1;
}

// The range test comes before the cast to uint8_t, which would turn -1 into 255. A slot out of
// range gives the default operation instead.
EzOp scoped(EzOp::Code code, int32_t scope, int32_t a = 0, int32_t b = 0) {
    return validSlot(scope) ? EzOp{code, static_cast<uint8_t>(scope), a, b} : EzOp{};
}

template <class T> EzOp plain(const EzCODE& instruction, EzOp::Code code) {
    return exactly<T>(instruction) ? EzOp{code} : EzOp{};
}

} // namespace

// The opcode number only picks the candidate class; exactly then confirms it. An unknown number,
// or a subclass under a known number, falls through to the default operation at the end.
EzOp decodeInstruction(const EzCODE& instruction, int32_t codeLength) {
    switch (instruction.opcodeKind()) {
    case 0:
        if (const auto* i = exactly<EzPUSH>(instruction))
            return scoped(EzOp::Push, i->scopeIndex);
        break;
    case 1:
        if (const auto* i = exactly<EzPUSHA>(instruction))
            return scoped(EzOp::PushA, i->scopeIndex, i->offset);
        break;
    case 2:
        if (const auto* i = exactly<EzPUSHAA>(instruction))
            return scoped(EzOp::PushAA, i->scopeIndex, i->offset);
        break;
    case 3:
        if (const auto* i = exactly<EzPUSHD>(instruction))
            return scoped(EzOp::PushD, i->registerNumber);
        break;
    case 5:
        if (const auto* i = exactly<EzPUSHI>(instruction))
            return EzOp{EzOp::PushI, 0, i->value};
        break;
    case 7:
        // Shares PushI, as the value is pushed as an ordinary integer.
        if (const auto* i = exactly<EzPUSHB>(instruction))
            return EzOp{EzOp::PushI, 0, i->value};
        break;
    case 8:
        // The float travels as its bits in the integer field a, and pushR turns them back: 1.0f is
        // stored as 1065353216.
        if (const auto* i = exactly<EzPUSHR>(instruction))
            return EzOp{EzOp::PushR, 0, std::bit_cast<int32_t>(i->value)};
        break;
    case 9:
        if (const auto* i = exactly<EzPOP>(instruction))
            return scoped(EzOp::Pop, i->scopeIndex);
        break;
    case 10:
        // Here b carries the name key as a signed number, not a jump target. popA leaves -2 to
        // execute and puts only keys of 0 or more on the cell.
        if (const auto* i = exactly<EzPOPA>(instruction))
            return scoped(EzOp::PopA, i->scopeIndex, i->offset, static_cast<int32_t>(i->storedNameKey()));
        break;
    case 11:
        if (const auto* i = exactly<EzPOPD>(instruction))
            return scoped(EzOp::PopD, i->registerNumber);
        break;
    case 13:
        return plain<EzADDI>(instruction, EzOp::AddI);
    case 14:
        return plain<EzADDR>(instruction, EzOp::AddR);
    case 17:
        return plain<EzSUBI>(instruction, EzOp::SubI);
    case 18:
        return plain<EzSUBR>(instruction, EzOp::SubR);
    case 19:
        return plain<EzMULI>(instruction, EzOp::MulI);
    case 20:
        return plain<EzMULR>(instruction, EzOp::MulR);
    case 33:
        // Shares IntEqual with EzICEQ, so both need two integer operands on the common path.
        return plain<EzCMPB>(instruction, EzOp::IntEqual);
    case 35:
        return plain<EzICEQ>(instruction, EzOp::IntEqual);
    case 37:
        return plain<EzICNE>(instruction, EzOp::IntNotEqual);
    case 39:
        return plain<EzICLT>(instruction, EzOp::IntLess);
    case 41:
        return plain<EzICLE>(instruction, EzOp::IntLessEqual);
    case 43:
        return plain<EzICGT>(instruction, EzOp::IntGreater);
    case 45:
        return plain<EzICGE>(instruction, EzOp::IntGreaterEqual);
    case 27:
        if (const auto* i = exactly<EzBOZ>(instruction))
            return EzOp{EzOp::BranchZero, 0, 0, target(i->codeIndex, codeLength)};
        break;
    case 28:
        if (const auto* i = exactly<EzBNZ>(instruction))
            return EzOp{EzOp::BranchNotZero, 0, 0, target(i->codeIndex, codeLength)};
        break;
    case 50:
        if (const auto* i = exactly<EzBRA>(instruction))
            return EzOp{EzOp::Branch, 0, 0, target(i->codeIndex, codeLength)};
        break;
    case 62:
        return plain<EzRTS>(instruction, EzOp::Return);
    case 63:
        if (const auto* i = exactly<EzJMP>(instruction))
            return EzOp{EzOp::Call, 0, 0, target(i->codeIndex, codeLength)};
        break;
    case 64:
        // For Bound, a and b are the two limits, both inclusive.
        if (const auto* i = exactly<EzBOUND>(instruction))
            return EzOp{EzOp::Bound, 0, i->lowerBound, i->upperBound};
        break;
    default:
        break;
    }
    return EzOp{};
}

// Returns the number of steps executed, 0 if nothing could run. A result below maxSteps does not
// prove that the program ended: the work limit can also cut a slice short.
int64_t EzVM::run(int64_t maxSteps) {
    VM& m = vm;
    // The counter is compared as unsigned below, so a negative one becomes a huge number and fails
    // the same single test as one past the end.
    int32_t ic = m.instructionCounter;
    // ops[codeLength] is End; a counter past it (an instruction may set any) has ended the run.
    if (maxSteps <= 0 || static_cast<uint32_t>(ic) > static_cast<uint32_t>(program.codeLength()))
        return 0;
    // The total is worked out from this base and the steps used, so the common paths need not
    // update executedCounter.
    const int64_t executedBefore = m.executedCounter;
    int64_t left = maxSteps;
    // Cleared for each call, so that sliceWorkLimit applies to one slice and not to the whole run.
    m.sliceWork = 0;

    // The loop's copies of the program, the stack and the memory. Only execute can grow the
    // memory or the stack's storage, or add code, so they are loaded again after each call.
    const EzOp* ops;
    const EzOp* pc;
    uint32_t length;
    EzValue* first;
    EzValue* top;
    EzValue* limit;
    EzValue* cells;
    uint64_t cellCount;
// Does not touch pc, which points into the old ops array after a reload and must be set again from
// an index.
#define EZ_LOAD_STATE()                                                                                      \
    do {                                                                                                     \
        ops = program.ops();                                                                                 \
        length = static_cast<uint32_t>(program.codeLength());                                                \
        first = m.stack.first;                                                                               \
        top = m.stack.top;                                                                                   \
        limit = m.stack.limit;                                                                               \
        cells = m.memory.data();                                                                             \
        cellCount = m.memory.size();                                                                         \
    } while (0)
    EZ_LOAD_STATE();
    pc = ops + ic;

    // Threaded dispatch: each operation ends by jumping to the next one's code, which gives
    // the processor one indirect branch per operation to predict from.
    // clang-format off
    static const void* const operations[] = {
        &&execute, &&end,
        &&push, &&pushA, &&pushAA, &&pushD, &&pushI, &&pushR,
        &&pop, &&popA, &&popD,
        &&addI, &&subI, &&mulI, &&addR, &&subR, &&mulR,
        &&intEqual, &&intNotEqual, &&intLess, &&intLessEqual, &&intGreater, &&intGreaterEqual,
        &&branchZero, &&branchNotZero, &&branch, &&call, &&ret, &&bound};
    // clang-format on
    static_assert(sizeof operations / sizeof operations[0] == EzOp::Bound + 1, "one entry per EzOp::Code");

// The code indexes the table directly, so the labels must stand in the order of EzOp::Code. The
// static_assert checks only their number, not their order.
#define EZ_DISPATCH() goto* operations[pc->code]
// pc moves on before the budget is tested, so when the last step is used up it already names the
// instruction to resume at.
#define EZ_NEXT()                                                                                            \
    do {                                                                                                     \
        ++pc;                                                                                                \
        if (--left == 0)                                                                                     \
            goto finished;                                                                                   \
        EZ_DISPATCH();                                                                                       \
    } while (0)
// A jump costs a step like any other operation, so a branch to itself still ends when the budget
// does.
#define EZ_JUMP(target)                                                                                      \
    do {                                                                                                     \
        pc = ops + (target);                                                                                 \
        if (--left == 0)                                                                                     \
            goto finished;                                                                                   \
        EZ_DISPATCH();                                                                                       \
    } while (0)
// The slot at top holds no live value, hence construction in place rather than assignment. limit
// is one past the last usable slot; a full stack goes to execute with nothing changed.
#define EZ_PUSH_INT(value)                                                                                   \
    do {                                                                                                     \
        if (top == limit)                                                                                    \
            goto slow;                                                                                       \
        new (top++) EzValue(EzValue::ofInt(value));                                                          \
    } while (0)
    // Pops a value that holds no text (a number, or one moved away): its destructor would do
    // nothing.
#define EZ_DROP() --top
    // Integer and real two-operand instructions on two values of their own kind: pop b and
    // give a the result in place.
#define EZ_INTEGER_BINARY(expression)                                                                        \
    do {                                                                                                     \
        if (top - first < 2 || top[-1].kind() != EzValue::Int || top[-2].kind() != EzValue::Int)             \
            goto slow;                                                                                       \
        const int32_t x = top[-2].intValue();                                                                \
        const int32_t y = top[-1].intValue();                                                                \
        EZ_DROP();                                                                                           \
        top[-1].replaceInt(expression);                                                                      \
        EZ_NEXT();                                                                                           \
    } while (0)
// Both operands must be Real; an Int paired with a Real goes to execute.
#define EZ_REAL_BINARY(expression)                                                                           \
    do {                                                                                                     \
        if (top - first < 2 || top[-1].kind() != EzValue::Real || top[-2].kind() != EzValue::Real)           \
            goto slow;                                                                                       \
        const float x = top[-2].realValue();                                                                 \
        const float y = top[-1].realValue();                                                                 \
        EZ_DROP();                                                                                           \
        top[-1].replaceReal(expression);                                                                     \
        EZ_NEXT();                                                                                           \
    } while (0)

    EZ_DISPATCH();

execute:
    goto slow;
// Leaves without lowering left, so reaching End is not counted as a step. The counter stays at
// codeLength, and another call to run returns 0.
end:
    goto finished;
push:
    EZ_PUSH_INT(m.scopeBases[pc->slot]);
    EZ_NEXT();
// The sum is made in 64 bits, so it cannot overflow, and the unsigned cast lets one comparison
// catch both ends: base 3 with offset -5 gives -2, which becomes far larger than cellCount.
pushA : {
    const auto address = static_cast<uint64_t>(static_cast<int64_t>(m.scopeBases[pc->slot]) + pc->a);
    if (address >= cellCount || cells[address].isNull() || top == limit)
        goto slow;
    new (top++) EzValue(cells[address]);
    EZ_NEXT();
}
// Pushes the computed address itself and not the cell's content, with no range test here.
pushAA:
    EZ_PUSH_INT(ezWrapAdd(m.scopeBases[pc->slot], pc->a));
    EZ_NEXT();
// A null register is left to execute, as a null cell is in pushA.
pushD : {
    const EzValue& value = m.dataRegisters[pc->slot];
    if (value.isNull() || top == limit)
        goto slow;
    new (top++) EzValue(value);
    EZ_NEXT();
}
pushI:
    EZ_PUSH_INT(pc->a);
    EZ_NEXT();
pushR:
    if (top == limit)
        goto slow;
    new (top++) EzValue(EzValue::ofReal(std::bit_cast<float>(pc->a)));
    EZ_NEXT();
// The value becomes the base of the scope, to which pushA, pushAA and popA add their offsets.
pop:
    if (top == first || top[-1].kind() != EzValue::Int)
        goto slow;
    m.scopeBases[pc->slot] = top[-1].intValue();
    EZ_DROP();
    EZ_NEXT();
popA : {
    // b == -2: the name is not read yet.
    if (top == first || pc->b == -2)
        goto slow;
    const auto address = static_cast<uint64_t>(static_cast<int64_t>(m.scopeBases[pc->slot]) + pc->a);
    if (address >= cellCount)
        goto slow;
    EzValue& cell = cells[address];
    // The value must be moved out before the drop, which runs no destructor: a text still held by
    // the slot would never be released.
    cell = std::move(top[-1]);
    EZ_DROP();
    // Must follow the assignment, which replaces the whole cell. With a negative key no name is
    // set here.
    if (pc->b >= 0)
        cell.setNameKey(static_cast<uint32_t>(pc->b));
    EZ_NEXT();
}
popD:
    if (top == first)
        goto slow;
    m.dataRegisters[pc->slot] = std::move(top[-1]);
    EZ_DROP();
    EZ_NEXT();
addI:
    EZ_INTEGER_BINARY(ezWrapAdd(x, y));
subI:
    EZ_INTEGER_BINARY(ezWrapSub(x, y));
mulI:
    EZ_INTEGER_BINARY(ezWrapMul(x, y));
addR:
    EZ_REAL_BINARY(x + y);
subR:
    EZ_REAL_BINARY(x - y);
mulR:
    EZ_REAL_BINARY(x * y);
intEqual:
    EZ_INTEGER_BINARY(x == y ? 1 : 0);
intNotEqual:
    EZ_INTEGER_BINARY(x != y ? 1 : 0);
intLess:
    EZ_INTEGER_BINARY(x < y ? 1 : 0);
intLessEqual:
    EZ_INTEGER_BINARY(x <= y ? 1 : 0);
intGreater:
    EZ_INTEGER_BINARY(x > y ? 1 : 0);
intGreaterEqual:
    EZ_INTEGER_BINARY(x >= y ? 1 : 0);
branchZero:
// One test serves both branches. For a 0 on top, (true == true) takes BranchZero and (true ==
// false) passes BranchNotZero; for a 5, (false == false) takes BranchNotZero. An unresolved target
// matters only when the branch is taken.
branchNotZero : {
    if (top == first || top[-1].kind() != EzValue::Int)
        goto slow;
    const bool taken = (top[-1].intValue() == 0) == (pc->code == EzOp::BranchZero);
    // An unresolved target is resolved (or fails) in execute.
    if (taken && pc->b < 0)
        goto slow;
    // Dropped only after the last way out to execute, which has to find the value still on the
    // stack.
    EZ_DROP();
    if (taken)
        EZ_JUMP(pc->b);
    EZ_NEXT();
}
branch:
    if (pc->b < 0)
        goto slow;
    EZ_JUMP(pc->b);
// A call at the depth limit is left to execute, as is an unresolved target.
call:
    if (pc->b < 0 || m.callStack.size() >= VM::maxCalls)
        goto slow;
    // Saves the index of the call itself, not of the instruction after it; ret adds the 1. A call
    // at 12 saves 12 and returns to 13.
    m.callStack.push_back(static_cast<int32_t>(pc - ops));
    EZ_JUMP(pc->b);
ret : {
    if (m.callStack.empty())
        goto slow;
    // Read and tested before it is popped, so execute sees the call stack unchanged. As from is
    // below length, from + 1 is at most the index of End.
    const int32_t from = m.callStack.back();
    if (from < 0 || static_cast<uint32_t>(from) >= length)
        goto slow;
    m.callStack.pop_back();
    EZ_JUMP(from + 1);
}
// The index stays on the stack for the instruction that follows. With limits 1 and 10, a 10 passes
// and an 11 goes to execute.
bound : {
    if (top == first || top[-1].kind() != EzValue::Int)
        goto slow;
    const int32_t index = top[-1].intValue();
    if (index < pc->a || index > pc->b)
        goto slow;
    EZ_NEXT();
}

slow : {
    // The object's execute, with the machine's state as a step leaves it.
    const auto at = static_cast<int32_t>(pc - ops);
    // Copied now because execute may add code and move the ops array, after which pc can no longer
    // be read.
    const EzOp::Code code = pc->code;
    // execute works on the machine and not on the loop's locals, so it must find the real stack
    // top, its own index in the counter, and a step count that does not yet include itself.
    m.stack.top = top;
    m.instructionCounter = at;
    m.executedCounter = executedBefore + (maxSteps - left);
    program.code()[static_cast<size_t>(at)]->execute(m);
    // An operation with a common path may have come here because something was unresolved, such as
    // a branch target or a name. Decoding it again picks up what execute filled in, so the next
    // pass can stay in the loop.
    if (code != EzOp::Execute)
        program.redecode(at);
    EZ_LOAD_STATE();
    --left;
    // The counter names the instruction just done, so the next is one further: an execute that
    // wants to continue at 20 leaves 19. Adding as unsigned keeps the largest counter from
    // overflowing a signed integer.
    ic = static_cast<int32_t>(static_cast<uint32_t>(m.instructionCounter) + 1u);
    // Outside the code no valid pc exists, so this skips finished and stores the counter as it is.
    // The next call to run then returns 0.
    if (static_cast<uint32_t>(ic) > length)
        goto stopped;
    // Safe to form only now that ops is reloaded and ic is known to be at most length. In the test
    // below, a sliceWorkLimit of 0 or less means no limit.
    pc = ops + ic;
    // Only execute handles texts, so the slice's work is looked at here alone.
    if (left == 0 || (m.sliceWorkLimit > 0 && m.sliceWork >= m.sliceWorkLimit))
        goto finished;
    EZ_DISPATCH();
}

#undef EZ_LOAD_STATE
#undef EZ_DISPATCH
#undef EZ_NEXT
#undef EZ_JUMP
#undef EZ_PUSH_INT
#undef EZ_DROP
#undef EZ_INTEGER_BINARY
#undef EZ_REAL_BINARY

// Reached with pc on the next instruction to run, or on End, so the index is taken from it.
finished:
    ic = static_cast<int32_t>(pc - ops);
stopped:
    // Both ways out meet here to write the locals back; without this the pushes and pops since the
    // last execute would be lost.
    m.stack.top = top;
    m.instructionCounter = ic;
    m.executedCounter = executedBefore + (maxSteps - left);
    return maxSteps - left;
}

} // namespace Vantorel
