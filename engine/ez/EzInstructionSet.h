/*
 * Models the instruction set of the Ez virtual machine as one class per opcode: an object holds
 * the operands of one assembled instruction, opcodeKind gives its opcode number and execute
 * carries it out on the VM passed in. Instructions with the same operand shape share a base class
 * that stores the operands and declares their listing text. Branches, calls and POPA also cache
 * what they look up at run time, so executing them can change the object. The dispatch loop reads
 * decoded EzOp copies of these objects, so after such a change the copy is stale until
 * EzProgram::redecode runs.
 */
#pragma once

#include <cstdint>
#include <string>

#include "EzValue.h"
#include "Str.h"

namespace Vantorel {

class VM;

// One instruction of a loaded program. The step adds 1 to the instruction counter after
// execute returns, so a transfer sets the counter to its target minus 1.
class EzCODE {
public:
    EzCODE() = default;
    // Code lists refer to instructions through EzCODE pointers, and copying through the base would
    // slice off a derived class's operands, so copying is disabled.
    EzCODE(const EzCODE&) = delete;
    EzCODE& operator=(const EzCODE&) = delete;
    // Virtual because derived instructions own members such as Str and EzValue, which must be
    // destroyed when one is deleted through an EzCODE pointer.
    virtual ~EzCODE();
    // Not pure, unlike opcodeKind: a derived class that leaves it out still compiles and runs the
    // base version.
    virtual void execute(VM& vm);
    virtual int opcodeKind() const = 0;
    virtual Str argumentsText() const;
    virtual bool isSessionOpcode() const;

    // The comment of the instruction's assembly line; runtime errors quote it.
    Str instructionText;
    // -1 stands for no line recorded.
    int32_t sourceLine = -1;
};

// Integer arithmetic wraps (32-bit two's complement) without undefined behaviour.
inline int32_t ezWrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// Same route as ezWrapAdd: -2147483648 - 1 gives 0x7FFFFFFF, that is 2147483647.
inline int32_t ezWrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The low 32 bits of a product are the same for signed and unsigned factors, so the cast loses
// nothing: -3 * 5 gives -15, while 65536 * 65536 is 2^32 and gives 0.
inline int32_t ezWrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The text the output instruction of an opcode (56 OUTI, 57 OUTR, 58 OUTB, 59 OUTS) writes for a
// value, warnings of an unexpected kind included; false when it writes nothing.
bool ezOutputText(int opcode, const EzValue& value, std::string& text);

// The name that listings write for an opcode number 0 to 64, trailing blanks included;
// "" outside that range.
const char* ezOpcodeName(int opcode);

// Declares an instruction without operands: it adds no fields and keeps the argumentsText of
// EzCODE. The execute of each such class has to be defined elsewhere, or linking fails.
#define EZ_PLAIN_INSTRUCTION(Name, Opcode)                                                                   \
    class Name : public EzCODE {                                                                             \
    public:                                                                                                  \
        void execute(VM& vm) override;                                                                       \
        int opcodeKind() const override { return Opcode; }                                                   \
    };

// The numbers have gaps (14 is followed by 16), so the opcode must be written out for a new entry
// and cannot be taken from its position in the list.
EZ_PLAIN_INSTRUCTION(EzADDI, 13)
EZ_PLAIN_INSTRUCTION(EzADDR, 14)
EZ_PLAIN_INSTRUCTION(EzADDS, 16)
EZ_PLAIN_INSTRUCTION(EzSUBI, 17)
EZ_PLAIN_INSTRUCTION(EzSUBR, 18)
EZ_PLAIN_INSTRUCTION(EzMULI, 19)
EZ_PLAIN_INSTRUCTION(EzMULR, 20)
EZ_PLAIN_INSTRUCTION(EzDIVI, 21)
EZ_PLAIN_INSTRUCTION(EzDIVR, 22)
EZ_PLAIN_INSTRUCTION(EzNEGI, 23)
EZ_PLAIN_INSTRUCTION(EzNEGR, 24)
EZ_PLAIN_INSTRUCTION(EzCMPB, 33)
EZ_PLAIN_INSTRUCTION(EzCMPS, 34)
EZ_PLAIN_INSTRUCTION(EzICEQ, 35)
EZ_PLAIN_INSTRUCTION(EzRCEQ, 36)
EZ_PLAIN_INSTRUCTION(EzICNE, 37)
EZ_PLAIN_INSTRUCTION(EzRCNE, 38)
EZ_PLAIN_INSTRUCTION(EzICLT, 39)
EZ_PLAIN_INSTRUCTION(EzRCLT, 40)
EZ_PLAIN_INSTRUCTION(EzICLE, 41)
EZ_PLAIN_INSTRUCTION(EzRCLE, 42)
EZ_PLAIN_INSTRUCTION(EzICGT, 43)
EZ_PLAIN_INSTRUCTION(EzRCGT, 44)
EZ_PLAIN_INSTRUCTION(EzICGE, 45)
EZ_PLAIN_INSTRUCTION(EzRCGE, 46)
EZ_PLAIN_INSTRUCTION(EzFLOAT, 51)
EZ_PLAIN_INSTRUCTION(EzFIX, 52)
EZ_PLAIN_INSTRUCTION(EzCHA, 54)
EZ_PLAIN_INSTRUCTION(EzOUTI, 56)
EZ_PLAIN_INSTRUCTION(EzOUTR, 57)
EZ_PLAIN_INSTRUCTION(EzOUTB, 58)
EZ_PLAIN_INSTRUCTION(EzOUTS, 59)
EZ_PLAIN_INSTRUCTION(EzRTS, 62)

#undef EZ_PLAIN_INSTRUCTION

// PUSH and POP: a scope index.
class EzScopeInstruction : public EzCODE {
public:
    explicit EzScopeInstruction(int32_t scope) : scopeIndex(scope) {}
    Str argumentsText() const override;
    // Kept as a full int32_t here, while EzOp::slot has 8 bits; that is why decoding must check
    // the range before it copies the index.
    int32_t scopeIndex;
};

class EzPUSH : public EzScopeInstruction {
public:
    using EzScopeInstruction::EzScopeInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 0; }
};

class EzPOP : public EzScopeInstruction {
public:
    using EzScopeInstruction::EzScopeInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 9; }
};

class EzPUSHI : public EzCODE {
public:
    explicit EzPUSHI(int32_t v) : value(v) {}
    void execute(VM& vm) override;
    int opcodeKind() const override { return 5; }
    Str argumentsText() const override;
    int32_t value;
};

class EzPUSHB : public EzCODE {
public:
    // Normalises the flag to exactly 1 or 0 for the byte that is stored.
    explicit EzPUSHB(bool v) : value(v ? 1 : 0) {}
    void execute(VM& vm) override;
    int opcodeKind() const override { return 7; }
    Str argumentsText() const override;
    uint8_t value;
};

class EzPUSHR : public EzCODE {
public:
    explicit EzPUSHR(float v) : value(v) {}
    void execute(VM& vm) override;
    int opcodeKind() const override { return 8; }
    Str argumentsText() const override;
    // A 32-bit float, so its bits fit the int32_t operand a of an EzOp.
    float value;
};

class EzPUSHS : public EzCODE {
public:
    explicit EzPUSHS(const Str& text);
    void execute(VM& vm) override;
    int opcodeKind() const override { return 6; }
    Str argumentsText() const override;
    Str text;

private:
    // Pushed copies share this one text.
    EzValue constant;
};

// PUSHD, PUSHDP, POPD, POPDP: a data register number.
class EzRegisterInstruction : public EzCODE {
public:
    explicit EzRegisterInstruction(int32_t d) : registerNumber(d) {}
    Str argumentsText() const override;
    int32_t registerNumber;
};

class EzPUSHD : public EzRegisterInstruction {
public:
    using EzRegisterInstruction::EzRegisterInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 3; }
};

class EzPUSHDP : public EzRegisterInstruction {
public:
    using EzRegisterInstruction::EzRegisterInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 4; }
};

class EzPOPD : public EzRegisterInstruction {
public:
    using EzRegisterInstruction::EzRegisterInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 11; }
};

class EzPOPDP : public EzRegisterInstruction {
public:
    using EzRegisterInstruction::EzRegisterInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 12; }
};

// PUSHA, PUSHAA, POPA, INP: offset a in scope s.
class EzAddressInstruction : public EzCODE {
public:
    // The offset comes first and the scope second. Both are int32_t, so swapped arguments would
    // compile without a warning.
    EzAddressInstruction(int32_t a, int32_t s) : offset(a), scopeIndex(s) {}
    Str argumentsText() const override;
    int32_t offset;
    int32_t scopeIndex;
};

class EzPUSHA : public EzAddressInstruction {
public:
    using EzAddressInstruction::EzAddressInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 1; }

private:
    // Kept out of line and marked cold so that this rare path does not enlarge the body of
    // execute.
    [[gnu::cold, gnu::noinline]] void uninitialised(VM& vm) const;
};

class EzPUSHAA : public EzAddressInstruction {
public:
    using EzAddressInstruction::EzAddressInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 2; }
};

class EzPOPA : public EzAddressInstruction {
public:
    using EzAddressInstruction::EzAddressInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 10; }

    // -2 until the instruction text is read, -1 when it names nothing, else the name key.
    int64_t storedNameKey() const { return nameKey; }

private:
    void readName(VM& vm);
    // Two negative states are needed: with -1 for "names nothing" kept apart from -2 for "not read
    // yet", an instruction without a name need not have its text read again on later runs.
    int64_t nameKey = -2;
};

class EzINP : public EzAddressInstruction {
public:
    using EzAddressInstruction::EzAddressInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 61; }
};

class EzBOUND : public EzCODE {
public:
    // Stores the two bounds as given, without ordering them; the array declarations of the .ez
    // parser order theirs in boundPair beforehand.
    EzBOUND(int32_t low, int32_t high) : lowerBound(low), upperBound(high) {}
    void execute(VM& vm) override;
    int opcodeKind() const override { return 64; }
    Str argumentsText() const override;
    int32_t lowerBound;
    int32_t upperBound;
};

// BOZ, BNZ, BRA: a target resolved on the first branch taken and cached.
class EzBranchInstruction : public EzCODE {
public:
    explicit EzBranchInstruction(const Str& target);
    Str argumentsText() const override;
    Str targetText;
    // Follows the convention of EzProgram::resolveLabel: 0 or more is looked up by number alone,
    // and -1 sends the search to the name.
    int32_t labelNumber = -1;
    // -1 until the target is known. The decoded operation keeps its own copy, which still says -1
    // until the instruction is decoded again.
    int32_t codeIndex = -1;

protected:
    void branch(VM& vm, const char* mnemonic);

private:
    // Needed just until codeIndex is cached, hence cold and out of line; branch is the entry the
    // derived classes use.
    [[gnu::cold, gnu::noinline]] bool resolve(VM& vm, const char* mnemonic);
};

class EzBOZ : public EzBranchInstruction {
public:
    using EzBranchInstruction::EzBranchInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 27; }
};

class EzBNZ : public EzBranchInstruction {
public:
    using EzBranchInstruction::EzBranchInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 28; }
};

class EzBRA : public EzBranchInstruction {
public:
    using EzBranchInstruction::EzBranchInstruction;
    void execute(VM& vm) override;
    int opcodeKind() const override { return 50; }
};

// A call of a routine label; host-action instructions derive from it.
class EzJMP : public EzCODE {
public:
    explicit EzJMP(const Str& routine) : routineName(routine) {}
    void execute(VM& vm) override;
    // A derived host-action instruction that does not override this also reports 63, so the number
    // alone does not prove that an object is a plain call.
    int opcodeKind() const override { return 63; }
    Str argumentsText() const override;
    Str routineName;
    // The cached code index of the routine's label, -1 while unresolved, as in
    // EzBranchInstruction.
    int32_t codeIndex = -1;
};

} // namespace Vantorel
