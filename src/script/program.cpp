// Instruction table, loader and listing of compiled programs.
#include "script/program.h"

#include "host/host.h"
#include "script/text_forms.h"

namespace fw {

// Builds, prepares and lists compiled programs. A program starts with reset, grows through append,
// and is then passed to LoadProgram, which turns label names and operand text into fields stored
// in each instruction. Instructions appended after that would lack these fields until LoadProgram
// runs again. The listing reads just the opcode and operand, so it also works before loading.
const char* ListingFormat(std::uint8_t opcode) {
    switch (opcode) {
#define FW_OPCODE_LISTING(m, n, l)                                                                             \
    case n: return l;
        FW_OPCODES(FW_OPCODE_LISTING)
#undef FW_OPCODE_LISTING
    default: return nullptr;
    }
}

void CompiledScript::reset() {
    instructions.clear();
    labels.clear();
    instructions.push_back(MakeInstruction(static_cast<std::uint8_t>(OpCode::End), std::string(), false));
}

void CompiledScript::append(Instruction ins) {
    // Needs the end instruction already in place, so reset must come first; on an empty list end()
    // - 1 would be invalid.
    instructions.insert(instructions.end() - 1, std::move(ins));
}

Instruction MakeInstruction(std::uint8_t opcode, std::string operand, bool hasOperand) {
    Instruction ins;
    ins.opcode = opcode;
    ins.hasOperand = hasOperand;
    ins.operand = std::move(operand);
    return ins;
}

void LoadProgram(CompiledScript& program) {
    program.labels.clear();
    auto& list = program.instructions;
    // All labels are collected before any operand is resolved, so a jump can name a label further
    // down. In PSH, JF L, LBL L, End, the label L gets position 2 and so does JF's jumpTarget.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].opcode == static_cast<std::uint8_t>(OpCode::LBL))
            program.labels.append(ScriptValue::MakeInteger(list[i].operand, static_cast<std::int32_t>(i)));
    }
    for (auto& ins : list) {
        if (!ins.hasOperand) continue;
        ins.ref = ParseReference(ins.operand, true);
        ins.plainName = !ins.ref.hasIndex && ins.ref.suffixPart < 0;
        ins.usesVariable = ins.opcode == static_cast<std::uint8_t>(OpCode::PSH) ||
                           ins.opcode == static_cast<std::uint8_t>(OpCode::SET) ||
                           ins.opcode == static_cast<std::uint8_t>(OpCode::DMP);
        ins.number = LeadingNumber(ins.operand);
        const ScriptValue* label = program.labels.lookup(ins.operand);
        ins.jumpTarget = label ? label->intValue : -1;
    }
}

std::string ListingLine(const Instruction& ins) {
    const char* format = ListingFormat(ins.opcode);
    if (!format) {
        // Opcode 50 with operand x lists as "<50> x".
        if (ins.hasOperand && !ins.operand.empty()) return Format("<%d> %s\n", ins.opcode, ins.operand.c_str());
        return Format("<%d>\n", ins.opcode);
    }
    std::string f = format;
    size_t at = f.find("%s");
    // The operand is inserted as plain text rather than through Format, so percent signs inside it
    // stay as they are.
    if (at != std::string::npos) f.replace(at, 2, ins.operand);
    return f;
}

std::string Listing(const CompiledScript& program) {
    std::string out;
    for (const auto& ins : program.instructions) out += ListingLine(ins);
    return out;
}

std::vector<std::string> VariableListing(const VariableTable& variables) {
    std::vector<std::string> lines;
    for (const auto& v : variables.values()) {
        std::string line = VariableListingLine(v);
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace fw
