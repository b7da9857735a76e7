// Math, vector and array built-ins.
#include "script/math_builtins.h"

#include <atomic>
#include <cmath>
#include <new>

#include "host/host.h"

namespace fw {

namespace {
// Script functions that work on the call's operand stack: operands are popped with the first
// parameter on top, and a single result is pushed back. Functions with operands check the depth
// before popping and the type afterwards, so a type error leaves the operands already removed.
// Rand draws from one atomic state shared by all threads, so the numbers a script sees also depend
// on who else draws. The table near the end ties script names to functions, and MathBuiltins hands
// it out.
std::atomic<std::uint32_t> gRandomState{1};
}

// Each step of the state goes to one caller: if another thread moved it first, the failed exchange
// reloads state and next is computed again. From state 1, next is 2745024 and the result is 41.
int NextRandom() {
    std::uint32_t state = gRandomState.load(std::memory_order_relaxed), next;
    do {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        next = state * 214013u + 2531011u;
    } while (!gRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void SeedRandom(std::uint32_t seed) { gRandomState = seed; }

namespace {

bool MakeArray(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'Array' with less than one operand");
    ScriptValue length = *c.pop();
    if (length.type != ValueType::Float) return c.error("Cannot convert param1 ('Length') in 'Array' to double type");
    // The negated comparison also refuses NaN, which a plain "< 1.0" would let through.
    if (!(length.floatValue >= 1.0)) return c.error("Cannot create a zero or negative length array");
    // An Array's length is a 32-bit count; longer requests, or ones the memory cannot hold, fail.
    if (length.floatValue >= 2147483648.0)
        return c.error(Format("Cannot create an array of length %.0f", length.floatValue));
    // The fraction is dropped, so 3.9 gives 3 elements; the range tests above keep this cast
    // defined.
    int n = static_cast<int>(length.floatValue);
    if (!CanHoldValues(static_cast<size_t>(n))) return c.error(Format("Cannot create an array of length %d", n));
    std::vector<double> data;
    try {
        data.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        return c.error(Format("Cannot create an array of length %d", n));
    }
    c.push(ScriptValue::MakeArray("STACKA", std::move(data)));
    return true;
}

bool MakeVector(BuiltinCall& c) {
    if (c.depth() < 3) return c.error("Trying to call 'Vector' with less than one operand");
    // Declarators are evaluated left to right, so x takes the top of the stack.
    ScriptValue x = *c.pop(), y = *c.pop(), z = *c.pop();
    if (x.type != ValueType::Float) return c.error("Cannot convert param1 ('x') in 'Vector' to double type");
    if (y.type != ValueType::Float) return c.error("Cannot convert param2 ('y') in 'Vector' to double type");
    if (z.type != ValueType::Float) return c.error("Cannot convert param3 ('z') in 'Vector' to double type");
    c.push(ScriptValue::MakeVector("STACKV", {x.floatValue, y.floatValue, z.floatValue}));
    return true;
}

bool Mag(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'Mag' with less than one operand");
    ScriptValue v = *c.pop();
    if (v.type != ValueType::Vector) return c.error("Cannot convert param ('V') in 'Mag' to vector type");
    c.push(ScriptValue::MakeFloat("STACKD", std::sqrt(v.vec.x * v.vec.x + v.vec.y * v.vec.y + v.vec.z * v.vec.z)));
    return true;
}

// The one-operand functions change their operand in place and push it back.
template <double (*F)(double)>
bool Unary(BuiltinCall& c) {
    std::string n(c.name);
    if (c.depth() < 1) return c.error("Trying to call '" + n + "' with less than one operand");
    ScriptValue x = *c.pop();
    if (x.type != ValueType::Float) return c.error("Cannot convert param1 in '" + n + "' to double type");
    // Results outside the function's domain are pushed without an error: Sqrt of -1 gives NaN.
    x.floatValue = F(x.floatValue);
    c.push(std::move(x));
    return true;
}

// These wrappers give each overloaded std function one plain double signature that can serve as
// Unary's template argument.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Exp(double x) { return std::exp(x); }
double Abs(double x) { return std::fabs(x); }
double Ln(double x) { return std::log(x); }
double Sqrt(double x) { return std::sqrt(x); }

bool Rand(BuiltinCall& c) {
    // NextRandom yields 0 to 32767, so both 0.0 and 1.0 can occur.
    c.push(ScriptValue::MakeFloat("STACKD", NextRandom() / 32767.0));
    return true;
}

bool Pi(BuiltinCall& c) {
    c.push(ScriptValue::MakeFloat("STACKD", 3.141592653589793));
    return true;
}

const BuiltinEntry kEntries[] = {
    {"Array", MakeArray}, {"Vector", MakeVector}, {"Mag", Mag},     {"Sin", Unary<Sin>},
    {"Cos", Unary<Cos>},  {"Tan", Unary<Tan>},    {"Exp", Unary<Exp>}, {"Abs", Unary<Abs>},
    {"Ln", Unary<Ln>},    {"Sqrt", Unary<Sqrt>},  {"Rand", Rand},   {"Pi", Pi},
};

} // namespace

std::span<const BuiltinEntry> MathBuiltins() { return kEntries; }

} // namespace fw
