// The compiled program: the instruction set (one table drives the enum, the listing and the
// interpreter's dispatch), instructions, the label table and the listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/variables.h"

namespace fw {

// X(mnemonic, number, listing line). The operand stands in place of %s.
// Two-letter mnemonics are padded to three characters; JF and JT have two blanks.
#define FW_OPCODES(X)                                                                                           \
    X(ADD, 1, "ADD\n")    /* left + right, or joined text */                                                    \
    X(AND, 2, "AND\n")    /* 1 if both are non-zero, else 0 */                                                  \
    X(BRK, 3, "BRK\n")    /* ends the run with a debug line */                                                  \
    X(CAL, 4, "CAL %s\n") /* calls the built-in named by the operand */                                         \
    X(CE, 5, "CE \n")     /* comparison: equal */                                                               \
    X(CG, 6, "CG \n")     /* comparison: left greater than right */                                             \
    X(CL, 7, "CL \n")     /* comparison: left less than right */                                                \
    X(CNE, 8, "CNE\n")    /* comparison: not equal */                                                           \
    X(CGE, 9, "CGE\n")    /* comparison: greater or equal */                                                    \
    X(CLE, 10, "CLE\n")   /* comparison: less or equal */                                                       \
    X(DEC, 11, "DEC\n")   /* top minus 1 */                                                                     \
    X(DIV, 12, "DIV\n")   /* left / right */                                                                    \
    X(DMP, 13, "DMP\n")   /* writes a debug line, optionally about the operand's variable */                    \
    X(HLT, 14, "HLT\n")   /* pauses the run with a debug line */                                                \
    X(INC, 15, "INC\n")   /* top plus 1 */                                                                      \
    X(JF, 16, "JF  %s\n") /* pops; jumps to the label when the value is zero */                                 \
    X(JT, 17, "JT  %s\n") /* pops; jumps to the label when the value is not zero */                             \
    X(JMP, 18, "JMP %s\n")/* jumps to the label */                                                              \
    X(LBL, 19, "LBL %s\n")/* marks a jump target; does nothing when run */                                      \
    X(MUL, 20, "MUL\n")   /* left * right */                                                                    \
    X(NEG, 21, "NEG\n")   /* negates top */                                                                     \
    X(OR, 22, "OR \n")    /* 1 if either is non-zero, else 0 */                                                 \
    X(POP, 23, "POP\n")   /* drops top */                                                                       \
    X(POW, 24, "POW\n")   /* left raised to the power right */                                                  \
    X(PSH, 25, "PSH %s\n")/* pushes a variable, a quoted text, a vector literal or a number */                  \
    X(SET, 26, "SET %s\n")/* pops and assigns to the operand's variable */                                      \
    X(SUB, 27, "SUB\n")   /* left - right */                                                                    \
    X(VAR, 28, "VAR %s\n")/* creates an Integer variable */                                                     \
    X(End, 99, "<End>\n") /* the last instruction of every program; does nothing */

enum class OpCode : std::uint8_t {
#define FW_OPCODE_ENUM(m, n, l) m = n,
    FW_OPCODES(FW_OPCODE_ENUM)
#undef FW_OPCODE_ENUM
};

// The listing format of an opcode, or null when the opcode is not in the table.
const char* ListingFormat(std::uint8_t opcode);

struct Instruction {
    std::uint8_t opcode = 0; // any value outside the table is a no-op
    bool hasOperand = false;
    std::string operand;
    int line = 0; // the source line of the statement it came from (1-based; 0 when unknown)

    // Filled by the loader so that a run does no text work that could be done once.
    Reference ref;        // the operand taken apart as a reference with part
    int jumpTarget = -1;  // position of the first LBL of the operand's name (jumps), -1 if none
    double number = 0.0;  // the operand's leading decimal number (PSH, SET)
    ResolveCache cache;   // where the operand's names were last found
    // The operand has no index and no component suffix, so resolving it can show no warning.
    bool plainName = false;
    // The instruction uses the variable its operand names (PSH, SET, DMP); for the others a plain
    // name need not be looked up at all.
    bool usesVariable = false;
};

struct CompiledScript {
    std::vector<Instruction> instructions; // the last one is always the end instruction
    LabelTable labels;                     // one Integer per LBL: its operand's name, its position

    // Empties the program and appends the end instruction.
    void reset();
    // Inserts an instruction before the end instruction.
    void append(Instruction ins);
};

Instruction MakeInstruction(std::uint8_t opcode, std::string operand, bool hasOperand = true);
// Builds the label table and the per-instruction caches once the list is complete.
void LoadProgram(CompiledScript& program);

// The listing line of one instruction; an opcode outside the table lists as "<N> operand".
std::string ListingLine(const Instruction& ins);
// Every instruction's listing line in list order.
std::string Listing(const CompiledScript& program);
// One line per variable of the table, in table order (variables of other types get none).
std::vector<std::string> VariableListing(const VariableTable& variables);

} // namespace fw
