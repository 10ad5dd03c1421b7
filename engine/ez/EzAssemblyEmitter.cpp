/*
 * Writes the assembly text of a stack machine line by line and owns the three output streams of a
 * compilation. The emit functions choose a mnemonic, often from a type and an operator, and pass
 * the line to emit, the one function here that writes to the object stream. All state sits in one
 * static record, so initCodeGenerator must run first, closeCodeGenerator last, and two
 * compilations cannot overlap. The LLVM stream is also handed to CodeGenLLVM, while the header
 * stream is only opened, handed out and closed here.
 */
#include "EzAssemblyEmitter.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "CodeGenLLVM.h"
#include "EzDiagnostics.h"
#include "EzScanner.h"
#include "EzSymbolTable.h"
#include "File.h"
#include "Log.h"
#include "Str.h"

namespace Vantorel {

namespace {

struct CodeGeneratorState {
    FILE* object = nullptr;
    FILE* llvm = nullptr;
    FILE* header = nullptr;
    LabelRecord endLabel;
    LabelRecord routineLabel;
};

// The record is built on the first call and lives until the process ends, so streams and labels
// persist between calls unless init or close resets them.
CodeGeneratorState& gen()
{
    static CodeGeneratorState state;
    return state;
}

// The mnemonics as the object file spells them; several carry blanks that are part of it.
const char* const mnemonics[60] = {
    "PUSHA", "PUSHI", "PUSHS", "PUSHB", "PUSHR", "POP  ", "POPA",  "ADDI ", "ADDR ", "ADDA",
    "ADDS",  "SUBI ", "SUBR ", "MULI ", "MULR ", "DIVI ", "DIVR ", "DUP",   "NEGI ", "NEGR ",
    "BON  ", "BNP  ", "BOZ  ", "BNZ  ", "BOP  ", "BNN  ", "BGZ ",  "BLEZ",  "CMPB ", "CMPS ",
    "ICEQ ", "RCEQ ", "ICNE ", "RCNE ", "ICLT ", "RCLT ", "ICLE ", "RCLE ", "ICGT ", "RCGT ",
    "ICGE ", "RCGE ", "OR   ", "AND  ", "NOT  ", "BRA  ", "FLOAT", "FIX  ", "FLOOR", "CHA  ",
    "NUM  ", "OUTI ", "OUTR ", "OUTB ", "OUTS ", "OUTA ", "INP  ", "RTS  ", "JMP  ", "BIND ",
};

// Each value is a position in mnemonics, so inserting or moving a table entry means renumbering
// here. The gaps are entries this code does not index, such as 17 for DUP.
enum MnemonicIndex {
    pushA = 0, pushI = 1, pushS = 2, pushB = 3, pushR = 4, popA = 6, addI = 7, addR = 8, addS = 10,
    subI = 11, subR = 12, mulI = 13, mulR = 14, divI = 15, divR = 16, negI = 18, negR = 19, bon = 20,
    cmpB = 28, cmpS = 29, icEq = 30, rcEq = 31, icNe = 32, rcNe = 33, icLt = 34, rcLt = 35, icLe = 36,
    rcLe = 37, icGt = 38, rcGt = 39, icGe = 40, rcGe = 41, orOpcode = 42, andOpcode = 43, notOpcode = 44,
    bra = 45, floatOpcode = 46, fixOpcode = 47, chaOpcode = 49, outI = 51, outR = 52, outB = 53,
    outS = 54, inp = 56, bind = 59,
};

int sourceLine()
{
    return ezScanner.symbolLine + 1;
}

void emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
void emit(const char* format, ...)
{
    FILE* file = gen().object;
    // With no object stream the line is dropped, so callers can emit without checking whether the
    // file could be created.
    if (!file)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
}

void emitPlain(int mnemonic)
{
    emit("\t%s\t\t\t;line %d\n", mnemonics[mnemonic], sourceLine());
}

// kindMessage serves as a format string and must hold exactly one %s, which receives the path.
FILE* createStream(const Str& path, const char* kindMessage)
{
    FILE* file = File::create(path);
    if (file) {
        // The outputs run to megabytes: a system call per 4 KiB showed in the compile time.
        setvbuf(file, nullptr, _IOFBF, 64 * 1024);
        return file;
    }
    // errno is read before the Log calls, since they could overwrite it.
    fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
    Log::printf(kindMessage, path.c_str());
    Log::errorf(kindMessage, path.c_str());
    return nullptr;
}

// Writes one instruction with a variable as its operand. An integer i at address 3 in scope 1
// gives the operand A3(S1) and the remark "integer i" with the line. Push, pop and input share
// this layout.
void variableOp(int mnemonic, const IdRecord* id)
{
    if (!id || !id->type)
        return;
    const char* m = mnemonics[mnemonic];
    const long address = id->varAddress;
    const int scope = levelOf(id);
    const int line = sourceLine();
    const char* kind = nullptr;
    switch (id->type->type) {
    case integerType:
        kind = "integer";
        break;
    case realType:
        kind = "real";
        break;
    case stringType:
        kind = "string";
        break;
    case boolType:
        kind = "bool";
        break;
    // The .d types the machine keeps in the same cells as int and real values.
    case doubleType:
        kind = "double";
        break;
    case longType:
        kind = "long";
        break;
    case charType:
        kind = "char";
        break;
    case unsignedType:
        kind = "uint";
        break;
    // Other types, classType among them, write no line, and the caller gets no signal of it.
    default:
        return;
    }
    if (id->name)
        emit("\t%s\t\tA%li(S%d)\t\t\t;%s %s line %d\n", m, address, scope, kind, id->name, line);
    else
        emit("\t%s\t\tA%li(S%d)\t\t\t;%s line %d\n", m, address, scope, kind, line);
}

} // namespace

// The three streams are created independently, so one failure leaves the other two usable.
void initCodeGenerator(const Str& objectPath, const Str& llvmPath, const Str& headerPath)
{
    CodeGeneratorState& s = gen();
    // A stream left open by an aborted compilation is closed so that it cannot leak.
    if (s.object) {
        Log::errorf("initCodeGenerator expecting null object!\n");
        fclose(s.object);
        s.object = nullptr;
    }
    if (s.llvm) {
        Log::errorf("initCodeGenerator expecting null objectll!\n");
        fclose(s.llvm);
        s.llvm = nullptr;
    }
    if (s.header) {
        Log::errorf("initCodeGenerator expecting null headerFile!\n");
        fclose(s.header);
        s.header = nullptr;
    }
    s.object = createStream(objectPath, "error creating object code file %s\n");
    if (s.object) {
        // The end label has a fixed number instead of one from takeLabelNumber, so emitBranchToEnd
        // can refer to L0 long before emitEndLabel places it.
        s.endLabel.number = 0;
        s.endLabel.flowNode = -1;
        s.endLabel.flowPort = -1;
    }
    s.llvm = createStream(llvmPath, "error creating objectll code file %s\n");
    s.header = createStream(headerPath, "error creating headerFile code file %s\n");
    // The pointer is null when creation failed. The stream still belongs to this file, which
    // closes it in closeCodeGenerator.
    CodeGenLLVM::setFile(s.llvm, llvmPath.c_str());
    // Restarting the counter keeps label numbers independent of earlier compilations in the same
    // process.
    labelCounter = 0;
}

void closeCodeGenerator()
{
    CodeGeneratorState& s = gen();
    // CodeGenLLVM lets go of the stream before fclose, so it never holds a pointer to a closed
    // file.
    CodeGenLLVM::setFile(nullptr, nullptr);
    for (FILE** file : {&s.object, &s.llvm, &s.header}) {
        if (*file)
            fclose(*file);
        *file = nullptr;
    }
}

// Buffered lines can stay in memory for up to 64 KiB; this hands them to the system, so that
// another reader of the file can see them.
void flushObjectFile()
{
    if (gen().object)
        fflush(gen().object);
}

// The pointer is borrowed: callers must not close it or keep it beyond closeCodeGenerator. It is
// null when there is no stream, and the same holds for the two getters below.
FILE* objectFile()
{
    return gen().object;
}

FILE* llvmFile()
{
    return gen().llvm;
}

FILE* headerFile()
{
    return gen().header;
}

// Reserves a number without writing anything, for forward branches: emitBranch can use the label
// at once and emitLabel places it later.
void newLabel(LabelRecord& label)
{
    takeLabelNumber(label);
}

// Reserves and places in one step, for targets that lie before their branches, such as a loop
// head.
void emitNewLabel(LabelRecord& label)
{
    takeLabelNumber(label);
    emitLabel(label);
}

// Number 7 gives "L7:", matching the operand "L7" that emitBranch writes.
void emitLabel(const LabelRecord& label)
{
    emit("L%d:\n", label.number);
}

void emitRoutineLabel(const char* name)
{
    // The number is not printed; the line carries the routine's name, the form of target emitJump
    // uses.
    takeLabelNumber(gen().routineLabel);
    emit("\n%s:\n", name);
}

void emitEndLabel()
{
    emitLabel(gen().endLabel);
}

void emitBranch(const LabelRecord& label)
{
    emit("\t%s\t\tL%u\t\t\t;branch line %d\n", mnemonics[bra], static_cast<unsigned>(label.number), sourceLine());
}

void emitBranchToEnd()
{
    emitBranch(gen().endLabel);
}

void emitBranchOn(int condition, const LabelRecord& label)
{
    // The six conditions run in the same order as the table entries from bon on: branchOnZero is
    // 2, and 20 + 2 = 22 selects BOZ. A value outside 0 to 5 would pick an unrelated mnemonic, so
    // it writes nothing.
    if (condition < branchOnNegative || condition > branchOnNotNegative)
        return;
    emit("\t%s\t\tL%u\t\t\t;branch line %d\n", mnemonics[bon + condition], static_cast<unsigned>(label.number),
         sourceLine());
}

void emitJump(const char* routine)
{
    emit("\tJMP \t\t%s\n", routine);
}

void emitReturn()
{
    emit("\tRTS\n");
}

// These write a fixed opcode without looking at operand types, so the caller must already know
// them. emitArithmetic chooses by type instead.
void emitAddI() { emitPlain(addI); }
void emitAddR() { emitPlain(addR); }
void emitSubI() { emitPlain(subI); }
void emitMulI() { emitPlain(mulI); }
void emitAnd() { emitPlain(andOpcode); }
void emitOr() { emitPlain(orOpcode); }
void emitNot() { emitPlain(notOpcode); }
void emitFloat() { emitPlain(floatOpcode); }
void emitFix() { emitPlain(fixOpcode); }
void emitCha() { emitPlain(chaOpcode); }

bool emitArithmetic(const TypeRecord* type, int op)
{
    // A null type becomes ~0u and ends in the default case, so it is reported instead of
    // dereferenced.
    const uint32_t code = type ? type->type : ~0u;
    int mnemonic = -1;
    switch (code) {
    case integerType:
        switch (op) {
        case timesOp: mnemonic = mulI; break;
        case divideOp: mnemonic = divI; break;
        case plusOp: mnemonic = addI; break;
        case minusOp: mnemonic = subI; break;
        default: return reportErrorNear("Error in integer arithmetic.", 32);
        }
        break;
    case realType:
    case stringType:
        switch (op) {
        case timesOp: mnemonic = mulR; break;
        case divideOp: mnemonic = divR; break;
        case plusOp: mnemonic = code == stringType ? addS : addR; break;
        case minusOp: mnemonic = subR; break;
        default: return reportErrorNear("Error in real arithmetic.", 32);
        }
        break;
    default:
        return reportErrorNear("Error in arithmatic, type not implemented", 32);
    }
    // Reached only with a mnemonic set, because each unsupported type or operator has returned
    // above.
    emitPlain(mnemonic);
    return true;
}

bool integerComparison(const TypeRecord* type, int op)
{
    // No type means nothing to compare: no line is written, yet the result is true, since false is
    // kept for internal errors. Types without a comparison are treated alike further down.
    if (!type)
        return true;
    if (type->type == stringType) {
        emitPlain(cmpS);
        return true;
    }
    if (type->type == boolType) {
        emitPlain(cmpB);
        return true;
    }
    if (type->type != integerType && type->type != realType)
        return true;
    // Only integer and real are left here, so one flag picks between the paired opcodes:
    // lessEqualOp on a real gives RCLE, on an integer ICLE.
    const bool real = type->type == realType;
    int mnemonic = -1;
    switch (op) {
    case lessOp: mnemonic = real ? rcLt : icLt; break;
    case lessEqualOp: mnemonic = real ? rcLe : icLe; break;
    case greaterEqualOp: mnemonic = real ? rcGe : icGe; break;
    case greaterOp: mnemonic = real ? rcGt : icGt; break;
    case notEqualOp: mnemonic = real ? rcNe : icNe; break;
    case equalOp: mnemonic = real ? rcEq : icEq; break;
    default:
        return reportFatal(real ? "Internal error in realComparison" : "Internal error in integerComparison");
    }
    emitPlain(mnemonic);
    return true;
}

bool emitNegate(const TypeRecord* type, int op)
{
    // The operator is checked before the type, so anything but minus is fatal even when the type
    // is null. With minus, a type other than integer or real writes nothing and still succeeds.
    if (op != minusOp)
        return reportFatal("Error in monadic arithmetic.");
    if (type && type->type == integerType)
        emitPlain(negI);
    else if (type && type->type == realType)
        emitPlain(negR);
    return true;
}

bool emitOutput(const TypeRecord* type)
{
    // Real and double share OUTR, char and string share OUTS; a null type takes the error path
    // through ~0u.
    switch (type ? type->type : ~0u) {
    case integerType:
        emitPlain(outI);
        return true;
    case realType:
    case doubleType:
        emitPlain(outR);
        return true;
    case charType:
    case stringType:
        emitPlain(outS);
        return true;
    case boolType:
        emitPlain(outB);
        return true;
    default:
        return reportErrorNear("output type not recongnized\n", 38);
    }
}

void emitPushVariable(const IdRecord* id) { variableOp(pushA, id); }
void emitPopVariable(const IdRecord* id) { variableOp(popA, id); }
void emitInput(const IdRecord* id) { variableOp(inp, id); }

void emitPushInteger(int32_t value)
{
    emit("\t%s\t\t%li\t\t\t;integer constant line %d\n", mnemonics[pushI], static_cast<long>(value), sourceLine());
}

void emitPushReal(float value)
{
    // %f prints six decimals, so 2.5 is written as 2.500000.
    emit("\t%s\t\t%f\t\t\t;real constant line %d\n", mnemonics[pushR], static_cast<double>(value), sourceLine());
}

void emitPushString(const char* text)
{
    // A null text is written as "", so the instruction keeps its operand.
    emit("\t%s\t\t\"%s\"\t\t\t;string constant line %d\n", mnemonics[pushS], text ? text : "", sourceLine());
}

void emitPushBool(int16_t value)
{
    emit("\t%s\t\t%d\t\t\t;bool constant line %d\n", mnemonics[pushB], static_cast<int>(value), sourceLine());
}

void emitPushScope()
{
    emitPushScopeOf(currentLevel());
}

void emitPopScope()
{
    emitPopScopeOf(currentLevel());
}

void emitPushScopeOf(int level)
{
    emit("\tPUSH\t\tS%d\n", level);
}

void emitPopScopeOf(int level)
{
    emit("\tPOP  \t\tS%d\n", level);
}

void emitPopInnerScope()
{
    // Addresses the scope one deeper than the current one: at level 1 it pops S2.
    emit("\tPOP\t\tS%d\n", currentLevel() + 1);
}

void emitPushAA(int address, int scope)
{
    emit("\tPUSHAA\t\tA%d(S%d)\n", address, scope);
}

void emitPushD(int reg) { emit("\tPUSHD\t\tD%d\n", reg); }
void emitPushDP(int reg) { emit("\tPUSHDP\t\tD%d\n", reg); }
void emitPopD(int reg) { emit("\tPOPD\t\t\tD%d\n", reg); }
void emitPopDP(int reg) { emit("\tPOPDP\t\tD%d\n", reg); }

void emitExternSection()
{
    emit("EXTERN:\t\t\t\t; line %d\n", sourceLine());
}

void emitBind(const IdRecord* id)
{
    if (!id)
        return;
    emit("\t%s\t\tA%li(S%d)\t\t\t\"%s\"\t\t\t;bind line %d\n", mnemonics[bind], static_cast<long>(id->varAddress),
         levelOf(id), id->name ? id->name : "", sourceLine());
}

void emitBound(const IdRecord* array)
{
    // An array without a dims record gets no BOUND line. With low 1 and high 10 the operands are 1
    // and 10.
    if (!array || !array->dims)
        return;
    emit("\tBOUND\t\t%d\t%d;Check Array Index Against Bounds for %s near line %d\n",
         static_cast<int>(array->dims->low), static_cast<int>(array->dims->high), array->name ? array->name : "",
         sourceLine());
}

void emitParameterPops(const IdRecord* routine)
{
    if (routine && routine->params)
        popParameters(routine->params, 0);
}

// Writes one POPA per parameter, storing each in slot depth plus its list position. Three
// parameters at depth 0 are popped into A2, A1 and A0 in that order.
void popParameters(const TypeRecord* parameter, int depth)
{
    // Arguments arrive in order, so the last parameter is on top: pop it first. Iterative so
    // that a long parameter list cannot exhaust the stack.
    std::vector<const TypeRecord*> list;
    for (const TypeRecord* p = parameter; p; p = p->next)
        list.push_back(p);
    // The test comes before the decrement, so the unsigned index stops after 0 without wrapping
    // and an empty list writes nothing.
    for (size_t i = list.size(); i-- > 0;) {
        const TypeRecord* p = list[i];
        const char* kind = nullptr;
        switch (p->type) {
        case integerType: kind = " * integer"; break;
        case realType: kind = " *  real"; break;
        case charType: kind = " * char"; break;
        case stringType: kind = " * string type"; break;
        case boolType: kind = " * bool"; break;
        case classType: kind = " * class/struct"; break;
        // Unlike in variableOp, an unknown type still gets its pop; skipping it would leave the
        // argument on the stack and shift the ones below.
        default: kind = " * undef type"; break;
        }
        emit("\t%s\t\tA%li(S%d)\t\t\t;%s %s line %d\n", mnemonics[popA], static_cast<long>(depth + i),
             static_cast<int>(p->stackFrame), kind, p->name ? p->name : "", sourceLine());
    }
}

} // namespace Vantorel
