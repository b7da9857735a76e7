// The interpreter: the main loop, every instruction's effect and the end-of-run clean-up.
#include "script/interpreter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "script/builtin_frame.h"
#include "script/messages.h"
#include "script/runner.h"
#include "script/text_forms.h"

namespace fw {
namespace {

// Executes a compiled program one instruction at a time on an operand stack and the runner's
// variables. For each instruction run() resolves the operand, calls the handler that the opcode
// selects in a table, waits while paused, and then decides whether to go on. Handlers share the
// current instruction, its resolved operand and the program counter, and end the run by clearing
// continue_. Pause, stop and the instruction limit are also read from the root runner, so they
// reach nested scripts. A run without a parent discards its stack at the end, and every run clears
// its variables.
bool IsScalar(const ScriptValue& v) { return v.type == ValueType::Integer || v.type == ValueType::Float; }
// Meant for values that passed IsScalar; for any type but Integer it simply reads floatValue.
double Scalar(const ScriptValue& v) { return v.type == ValueType::Integer ? v.intValue : v.floatValue; }

// Serves a single run: the counter and flags start fresh with the object, while stack and
// variables belong to the runner.
class Interpreter {
  public:
    explicit Interpreter(ScriptRunner& runner)
        : r_(runner), list_(runner.program.instructions), reporter_(runner.reporter()) {}

    void run();

    using Handler = void (Interpreter::*)();
    static const std::array<Handler, 256> kDispatch;

  private:
    static std::array<Handler, 256> makeDispatch();

    // Messages: errors end the run; a warning answered No ends it too.
    void error(const char* message) {
        ShowComError(reporter_, message);
        continue_ = false;
    }
    void errorNamed(const char* message) {
        ShowComErrorNamed(reporter_, message, ins_->operand);
        continue_ = false;
    }
    // Clearing continue_ does not leave the handler. The code after a warning still runs, and
    // run() stops once the handler has returned.
    void warn(std::string_view message) {
        if (!AskToContinue(reporter_, message)) continue_ = false;
    }
    OperandStack& stack() { return *r_.stack; }

    void opNone() {}
    void opADD() { binary(OpCode::ADD); }
    void opSUB() { binary(OpCode::SUB); }
    void opMUL() { binary(OpCode::MUL); }
    void opDIV() { binary(OpCode::DIV); }
    void opPOW() { binary(OpCode::POW); }
    void opAND() { binary(OpCode::AND); }
    void opOR() { binary(OpCode::OR); }
    void opCE() { compare(OpCode::CE); }
    void opCG() { compare(OpCode::CG); }
    void opCL() { compare(OpCode::CL); }
    void opCNE() { compare(OpCode::CNE); }
    void opCGE() { compare(OpCode::CGE); }
    void opCLE() { compare(OpCode::CLE); }
    void opINC() { step(1.0); }
    void opDEC() { step(-1.0); }
    void opNEG();
    void opPOP() { stack().pop(); }
    void opPSH();
    void opSET();
    void opVAR() { r_.variables.append(ScriptValue(ins_->operand, ValueType::Integer)); }
    // Overwriting continue_ loses nothing, because dispatch() is entered only while it is true.
    void opCAL() { continue_ = CallBuiltin(r_, ins_->operand, stack()); }
    // The argument of jump() is the condition: 0 jumps regardless, 1 on a non-zero top value, -1
    // on zero.
    void opJMP() { jump(0); }
    void opJT() { jump(1); }
    void opJF() { jump(-1); }
    void opLBL() {}
    void opEnd() {}
    void opDMP();
    void opHLT();
    void opBRK();

    // Runs the current instruction. Memory that cannot be had ends the run with a message.
    void dispatch() {
        try {
            (this->*kDispatch[ins_->opcode])();
        } catch (const std::bad_alloc&) {
            if (ins_->opcode == static_cast<std::uint8_t>(OpCode::CAL)) errorNamed("Not enough memory for");
            else error("Not enough memory for this instruction");
        }
    }

    void binary(OpCode code);
    void compare(OpCode code);
    void step(double delta);
    void jump(int when);
    void pushVectorLiteral();
    void stackCheck();
    void cleanUp();

    ScriptRunner& r_;
    // ins_ points into this vector, so the instruction list must not grow or be replaced during a
    // run.
    std::vector<Instruction>& list_;
    Reporter reporter_;
    size_t pc_ = 0;
    const Instruction* ins_ = nullptr;
    // What the operand refers to: value is the variable, or null when there is none, and part is
    // the element index, negative for the whole variable.
    Resolution operand_;
    bool continue_ = true;
};

// Opcodes outside the table are no-ops.
std::array<Interpreter::Handler, 256> Interpreter::makeDispatch() {
    // The table covers all 256 values of the one-byte opcode, so dispatch() can index it without a
    // range check.
    std::array<Handler, 256> table{};
    for (auto& h : table) h = &Interpreter::opNone;
// Each row of FW_OPCODES supplies the index n and the name m, pasted to "op". A new opcode row
// therefore needs a member function of that name.
#define FW_OPCODE_HANDLER(m, n, l) table[n] = &Interpreter::op##m;
    FW_OPCODES(FW_OPCODE_HANDLER)
#undef FW_OPCODE_HANDLER
    return table;
}

const std::array<Interpreter::Handler, 256> Interpreter::kDispatch = Interpreter::makeDispatch();

void Interpreter::run() {
    // A stack already set on the runner is used as it stands; otherwise the runner gets one of its
    // own.
    if (!r_.stack) {
        r_.ownStack = std::make_unique<OperandStack>();
        r_.stack = r_.ownStack.get();
    }
    r_.lastRunTerminated = false;
    ScriptRunner& root = r_.root();
    // Only a run without a parent restarts the instruction count and adds the presets, which must
    // be in place before the first instruction looks up a name.
    if (!r_.parent) {
        r_.instructionsRun = 0;
        for (const ScriptValue& v : r_.presets) r_.variables.append(v);
    }
    pc_ = 0;
    // Exposes the live counter, not a copy. The pointer is good only while this object exists, so
    // RunProgram clears it afterwards.
    r_.currentInstruction = &pc_;
    for (;;) {
        // The element is read before any bounds test, so the program must hold at least one
        // instruction.
        Instruction& ins = list_[pc_];
        ins_ = &ins;
        // Without this reset, an instruction that has no operand would see the variable of the one
        // before it.
        operand_ = Resolution();
        if (ins.plainName) {
            // A plain name can raise no warning: only the instructions that use it look it up.
            if (ins.usesVariable) operand_.value = ins.cache.name.lookup(r_.variables, ins.ref.name);
        } else if (ins.hasOperand) {
            operand_ = Resolve(ins.ref, r_.variables, true, reporter_, &ins.cache);
            // A reference warning answered No ends the run before the instruction acts on the name.
            if (operand_.refused) continue_ = false;
        }
        if (continue_) dispatch();

        // Checked after every instruction, so a halt takes effect before the next one. Stopping
        // this runner or the root ends the wait within about one sleep.
        while (root.paused.load(std::memory_order_relaxed) && r_.running.load(std::memory_order_relaxed) &&
               root.running.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));

        // Tested before the stop flags, so a failed instruction is reported as terminated even if
        // a stop arrived too. This way out skips the stack check.
        if (!continue_) {
            ShowComInfo(reporter_, "Execution terminated");
            r_.lastRunTerminated = true;
            cleanUp();
            return;
        }
        if (!r_.running.load(std::memory_order_relaxed) || !root.running.load(std::memory_order_relaxed)) break;
        // Nested runs count on the root, so the limit covers them together with their caller. With
        // a limit of 5 the run ends after the fifth instruction; 0 means no limit and no counting.
        if (root.instructionLimit && ++root.instructionsRun >= root.instructionLimit) break;
        if (++pc_ >= list_.size()) break;
    }
    // Must come before cleanUp(), which may destroy the stack it reports on.
    stackCheck();
    cleanUp();
}

void Interpreter::stackCheck() {
    // A script that may return a value can leave one item behind. With returnAllowed set, depth 1
    // passes silently and depth 2 is reported.
    int allowed = r_.returnAllowed ? 1 : 0;
    int depth = stack().depth();
    if (depth <= allowed) return;
    const ScriptValue* top = stack().peek(0);
    std::string detail = Format("Top item (stack depth: %d): Type: %d; ", depth, static_cast<int>(top->type));
    if (top->type == ValueType::Float) detail = Format("%sValue: %.4f; ", detail.c_str(), top->floatValue);
    reporter_.message("COM: \nTerminating with non-zero stack depth '" + detail + "'", kComInfoCaption,
                      Icon::Information, Buttons::Ok);
}

void Interpreter::cleanUp() {
    // A nested run leaves the stack alone, including a value left on it. Otherwise the pointer is
    // cleared, so that the next run starts with a new stack.
    if (!r_.parent) {
        r_.redrawRequested = true;
        r_.stack = nullptr;
        r_.ownStack.reset();
    }
    r_.variables.clear();
}

// Tries the operand as a variable first, then by its first character as a quoted text or a vector
// literal, and last as a number.
void Interpreter::opPSH() {
    if (ScriptValue* var = operand_.value) {
        if (operand_.part < 0) {
            switch (var->type) { // the cheap types are built directly, without copying a name
            case ValueType::Float: stack().pushFloat("STACKC", var->floatValue); return;
            case ValueType::Integer: stack().pushInteger("STACKC", var->intValue); return;
            case ValueType::Vector: stack().pushVector("STACKC", var->vec); return;
            default: break;
            }
            // Texts and arrays are copied whole before the rename, so the variable keeps its own
            // name and contents.
            ScriptValue copy = *var;
            copy.name = "STACKC";
            stack().push(std::move(copy));
            return;
        }
        // Stays 0.0 when the part lies outside the value: part 5 of a three-element array pushes
        // 0.0 and reads no memory past the end.
        double d = 0.0;
        if (var->type == ValueType::Vector) {
            if (operand_.part <= 2) d = var->vec[operand_.part];
        } else if (operand_.part < var->length()) {
            d = var->data[static_cast<size_t>(operand_.part)];
        }
        stack().pushFloat("STACKC", d);
        return;
    }
    const std::string& text = ins_->operand;
    if (!text.empty() && text[0] == '"') {
        // Strips the first and last character, the quotes; a lone quote becomes an empty text.
        std::string_view inner = text.size() >= 2 ? std::string_view(text).substr(1, text.size() - 2) : "";
        stack().push(ScriptValue::MakeString("STACKT", inner));
        return;
    }
    if (!text.empty() && text[0] == '[') {
        pushVectorLiteral();
        return;
    }
    // An operand that starts with a digit is a literal and needs no warning. Whatever the answer
    // to the warning, the push below still happens, and a No ends the run after it.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        warn(Format("Cannot find variable '%s', creating new.", text.c_str()));
    stack().pushFloat("STACKD", ins_->number);
}

void Interpreter::pushVectorLiteral() {
    // Exactly three items cut at "," and "]"; missing items are 0.0 and further ones are ignored.
    std::string_view rest = std::string_view(ins_->operand).substr(1);
    // "[1,x]" with x = 4 gives 1, 4, 0: the first item is cut at the comma, the second at the
    // bracket, which ends the loop, and the third keeps its default.
    double c[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3 && !rest.empty(); ++i) {
        size_t cut = rest.find_first_of(",]");
        std::string item;
        for (char ch : rest.substr(0, cut))
            if (ch != ' ' && ch != '\t') item += ch;
        // Names are looked up each time the literal is pushed, so it takes the current values. A
        // variable that is not a scalar counts as 0.0.
        if (const ScriptValue* v = r_.variables.lookup(item)) c[i] = IsScalar(*v) ? Scalar(*v) : 0.0;
        else c[i] = LeadingNumber(item);
        if (cut == std::string_view::npos || rest[cut] == ']') break;
        rest = rest.substr(cut + 1);
    }
    stack().pushVector("STACKV", {c[0], c[1], c[2]});
}

void Interpreter::opSET() {
    if (stack().depth() < 1) {
        errorNamed("Trying to assign from empty stack");
        return;
    }
    // The value is read where it stands and dropped when the assignment is done.
    struct DropTop {
        // The destructor drops the value on every return below, errors included. The empty-stack
        // check has to come first, so that there is something to drop.
        OperandStack& s;
        ~DropTop() { s.drop(1); }
    } dropTop{stack()};
    const ScriptValue* v = &stack().at(0);
    ScriptValue* target = operand_.value;
    if (!target) {
        const std::string& name = ins_->operand;
        // The number alone would miss a plain "0", whose value is 0.0, hence the second test on
        // the first character.
        if (ins_->number != 0.0 || (!name.empty() && name[0] == '0')) {
            errorNamed("Illegal association, lhs cannot start with numeric character");
            return;
        }
        // The target is fetched by index after the append, so it refers to the variable where it
        // now stands. Its Integer type is provisional and is replaced below.
        target = &r_.variables.at(r_.variables.append(ScriptValue(name, ValueType::Integer)));
    }
    if (!continue_) return;
    int part = operand_.part;
    bool toPart = part >= 0 && (target->type == ValueType::Vector || target->type == ValueType::Array);
    // Assigning to a whole variable changes its type to that of the value; assigning to a part
    // keeps the Vector or Array.
    if (!toPart) target->type = v->type;
    switch (v->type) {
    case ValueType::Integer: target->setInteger(v->intValue); break;
    case ValueType::Float:
        if (toPart && target->type == ValueType::Vector) {
            // A part above 2 is ignored, as a Vector has three components.
            if (part <= 2) target->vec[part] = v->floatValue;
        } else if (toPart) {
            target->setElement(part, v->floatValue);
        } else {
            target->setFloat(v->floatValue);
        }
        break;
    case ValueType::Vector: target->setVector(v->vec); break;
    case ValueType::String: target->setString(v->text); break;
    case ValueType::Array: target->setArray(v->data.data(), v->length()); break;
    }
}

// Operands stand in reverse: with 2 below and 5 on top, SUB gives 5 - 2 = 3. The left side must
// therefore be pushed last.
void Interpreter::binary(OpCode code) {
    if (stack().depth() < 2) {
        error("Trying to call arithmetic operands with stack depth less than 2");
        return;
    }
    // L is the top and R the value under it; the result replaces both, in L's place.
    ScriptValue& L = stack().at(0);
    ScriptValue& R = stack().at(1);
    if (L.type == ValueType::String || R.type == ValueType::String) {
        std::string left = JoinForm(L), right = JoinForm(R);
        // The length is checked before the joined text is built, against both the script's limit
        // and the memory budget. The operator is not looked at here: with a text on either side,
        // each one joins.
        if (left.size() + right.size() > ScriptMemoryLimit() ||
            !MemoryBudgetAllows(left.size() + right.size())) {
            error(Format("Cannot create a text of length %zu", left.size() + right.size()).c_str());
            return;
        }
        std::string joined = std::move(left) + right;
        L.type = ValueType::String;
        L.setString(joined);
    } else if (IsScalar(L) && R.type == ValueType::Vector) {
        // Only this order is refused; a Vector on the left with a scalar on the right is handled
        // below.
        warn("Cannot use arithmetic operands with scalar + vector");
    } else if (IsScalar(L) && IsScalar(R)) {
        // Both sides are computed as double, but the left type decides the result. Integer 7
        // divided by Float 2.5 is 2.8 and is stored as Integer 2, while Float 7 keeps 2.8.
        double a = Scalar(L), b = Scalar(R), x = 0.0;
        switch (code) {
        case OpCode::ADD: x = a + b; break;
        case OpCode::SUB: x = a - b; break;
        case OpCode::MUL: x = a * b; break;
        case OpCode::DIV: x = a / b; break;
        case OpCode::POW: x = std::pow(a, b); break;
        case OpCode::AND: x = (a != 0.0 && b != 0.0) ? 1.0 : 0.0; break;
        case OpCode::OR: x = (a != 0.0 || b != 0.0) ? 1.0 : 0.0; break;
        default: break;
        }
        // The result takes L's type and name in R's slot; L is then dropped.
        R.type = L.type;
        R.name.assign(L.name);
        if (L.type == ValueType::Integer) R.intValue = TruncateToInt32(x);
        else R.floatValue = x;
        stack().drop(1);
        return;
    } else if (L.type == ValueType::Vector) {
        Vec3 r;
        // A scalar on the right is spread over the three components: [1,2,3] times 2 gives
        // [2,4,6].
        if (IsScalar(R)) r = Vec3(Scalar(R), Scalar(R), Scalar(R));
        else if (R.type == ValueType::Vector) r = R.vec;
        for (int i = 0; i < 3; ++i) {
            double& a = L.vec[i];
            double b = r[i];
            switch (code) {
            case OpCode::ADD: a = a + b; break;
            case OpCode::SUB: a = a - b; break;
            case OpCode::MUL: a = a * b; break;
            case OpCode::DIV: a = a / b; break;
            case OpCode::AND: a = (a != 0.0 && b != 0.0) ? 1.0 : 0.0; break;
            case OpCode::OR: a = (a != 0.0 || b != 0.0) ? 1.0 : 0.0; break;
            default: break; // POW leaves a Vector as it was
            }
        }
    } else {
        // Reached with an Array on the left, or a scalar on the left and an Array on the right.
        warn("Cannot use arithmetic operands with array");
    }
    // Runs after the warnings as well, so the two operands become one, and a run that continues
    // finds the left value unchanged.
    stack().collapse();
}

void Interpreter::compare(OpCode code) {
    if (stack().depth() < 2) {
        error("Trying to call comparator operands with stack depth less than 2");
        return;
    }
    const ScriptValue& L = stack().at(0);
    const ScriptValue& R = stack().at(1);
    if (L.type == ValueType::String || R.type == ValueType::String) {
        stack().drop(2);
        warn("Cannot use comparators with data variables");
        return;
    }
    // Both numbers are taken before the drop, because L and R refer to slots on the stack. With 2
    // below and 3 on top, CG tests 3 > 2 and pushes 1.
    double a = NumericView(L), b = NumericView(R);
    stack().drop(2);
    bool result = false;
    switch (code) {
    case OpCode::CE: result = a == b; break;
    case OpCode::CG: result = a > b; break;
    case OpCode::CL: result = a < b; break;
    case OpCode::CNE: result = a != b; break;
    case OpCode::CGE: result = a >= b; break;
    case OpCode::CLE: result = a <= b; break;
    default: break;
    }
    stack().pushInteger("STACKL", result ? 1 : 0);
}

void Interpreter::step(double delta) {
    ScriptValue* v = stack().top();
    if (!v) {
        error("Trying to call incremental operands with stack depth less than 1");
        return;
    }
    // The value stays where it is: popping and pushing it again has the same effect.
    switch (v->type) {
    case ValueType::String: warn("Cannot increment or decrement data variables"); break;
    // The sum is formed in double, which holds 2147483647 + 1 exactly, where int arithmetic would
    // overflow.
    case ValueType::Integer: v->intValue = TruncateToInt32(static_cast<double>(v->intValue) + delta); break;
    case ValueType::Float: v->floatValue += delta; break;
    case ValueType::Vector: v->vec = v->vec + Vec3(delta, delta, delta); break;
    case ValueType::Array: break;
    }
}

void Interpreter::opNEG() {
    ScriptValue* v = stack().top();
    if (!v) {
        error("Trying to call negation operand with stack depth less than 1");
        return;
    }
    switch (v->type) {
    case ValueType::String: warn("Cannot negate data variables"); break;
    // Negated as double because -2147483648 has no positive counterpart in 32 bits.
    case ValueType::Integer: v->intValue = TruncateToInt32(-static_cast<double>(v->intValue)); break;
    case ValueType::Float: v->floatValue = -v->floatValue; break;
    case ValueType::Vector: v->vec = -v->vec; break;
    case ValueType::Array: break;
    }
}

void Interpreter::jump(int when) {
    // A negative target marks a label that was not found. It is an error even for a conditional
    // jump whose condition would not hold.
    if (ins_->jumpTarget < 0) {
        errorNamed("Cannot find jump label");
        return;
    }
    if (when != 0) {
        if (stack().depth() < 1) {
            error("Trying to call conditional jump with stack depth less than 1");
            return;
        }
        bool nonZero = NumericView(stack().at(0)) != 0.0;
        // The condition is consumed whether or not the jump is taken, so both paths go on with the
        // same stack depth.
        stack().drop(1);
        // For JF, when is -1: a value of 0 makes both sides false, so the jump is taken, while a
        // value of 3 returns here.
        if (nonZero != (when > 0)) return;
    }
    // run() still adds one after this handler, so execution goes on behind the target: target 7
    // continues at instruction 8.
    pc_ = static_cast<size_t>(ins_->jumpTarget);
}

// Only reads: neither the stack nor the variable changes. Without a resolved variable the line
// ends after the depth and the zero-based instruction index.
void Interpreter::opDMP() {
    std::string line = Format("Debug --> StackDepth:%d; Com#:%d;", stack().depth(), static_cast<int>(pc_));
    if (const ScriptValue* v = operand_.value) {
        int part = operand_.part;
        line += Format(" Current var is '%s', type:%d, ", v->name.c_str(), static_cast<int>(v->type));
        switch (v->type) {
        case ValueType::Integer: line += Format("Int:%d", v->intValue); break;
        case ValueType::Float: line += Format("Float:%.4f", v->floatValue); break;
        case ValueType::Vector:
            if (part == 0) line += Format("Vector:[x: %.4f;]", v->vec.x);
            else if (part == 1) line += Format("Vector:[y: %.4f;]", v->vec.y);
            else if (part == 2) line += Format("Vector:[z: %.4f;]", v->vec.z);
            else line += Format("Vector:[%.4f;%.4f;%.4f]", v->vec.x, v->vec.y, v->vec.z);
            break;
        case ValueType::String: line += "Data:" + v->text; break;
        case ValueType::Array:
            // The range test guards the element access; a part outside the array, or none, prints
            // just the length.
            if (part >= 0 && part < v->length())
                line += Format("Array:%.4f <Length %d> <Offset %d>", v->data[static_cast<size_t>(part)],
                               v->length(), part);
            else line += Format("Array:... <Length %d>", v->length());
            break;
        }
    }
    reporter_.line(line);
}

// Only sets the flag; the waiting itself is done in run() once this handler returns.
void Interpreter::opHLT() {
    reporter_.line("Debug --> * Execution Halted * ");
    // The pause belongs to the Session's runner, so that Pause and Stop reach a nested script too.
    if (!r_.haltResumesAtOnce) r_.root().paused = true;
}

void Interpreter::opBRK() {
    reporter_.line("Debug --> * Execution Terminated * ");
    // Stops this runner alone, so a nested script ends while its caller goes on. The run leaves
    // through the ordinary end, with the stack check and without the "Execution terminated"
    // message.
    r_.running = false;
}

} // namespace

// The caller must have set running beforehand, since it is not set here; otherwise the loop ends
// after the first instruction. The phase returns to Idle however the script ended.
void RunProgram(ScriptRunner& runner) {
    runner.phase = ScriptPhase::Running;
    Interpreter(runner).run();
    runner.currentInstruction = nullptr;
    runner.phase = ScriptPhase::Idle;
}

} // namespace fw
