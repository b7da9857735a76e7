// ScriptValue construction, typed setters and the fixed text forms of values.
#include "script/value.h"

#include "common/memory_limit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include "host/host.h"
#include "script/text_forms.h"

namespace fw {

// Builds, copies, changes and prints ScriptValues, where the type decides which payload field
// counts. The setters never change a value's type: a mismatch returns false and leaves everything
// as it was, while a match clears the payloads of the other types. Array construction, copying,
// setString and setArray first ask MemoryBudgetAllows and throw std::bad_alloc on refusal, before
// the target's payload is touched. The text forms at the end only read the value.
ScriptValue::ScriptValue(std::string_view name_, ValueType type_, int length_) : type(type_), name(name_) {
    if (type != ValueType::Array || length_ < 1) return;
    if (!MemoryBudgetAllows(static_cast<size_t>(length_) * sizeof(double))) throw std::bad_alloc();
    data.assign(static_cast<size_t>(length_), 0.0);
}

namespace {

// The payload bytes a copy of v allocates.
size_t PayloadBytes(const ScriptValue& v) {
    return v.text.size() + v.data.size() * sizeof(double);
}

} // namespace

ScriptValue::ScriptValue(const ScriptValue& other)
    : type(other.type), name(other.name), intValue(other.intValue), floatValue(other.floatValue),
      vec(other.vec), hasText(other.hasText) {
    // Text and data are still empty here, as the initializer list leaves them out, so a refusal
    // comes before either payload is allocated. The name is not counted.
    if (!MemoryBudgetAllows(PayloadBytes(other))) throw std::bad_alloc();
    text = other.text;
    data = other.data;
}

ScriptValue& ScriptValue::operator=(const ScriptValue& other) {
    if (this == &other) return *this;
    // What this value holds now is given back before the copy is made.
    if (!MemoryBudgetAllows(
            PayloadBytes(other) > PayloadBytes(*this) ? PayloadBytes(other) - PayloadBytes(*this) : 0))
        throw std::bad_alloc();
    // Nothing is assigned before the budget check, so a refusal leaves the target whole. Only
    // growth is asked for: replacing 10 MB with 12 MB asks for 2 MB, and replacing it with less
    // asks for 0.
    type = other.type;
    name = other.name;
    intValue = other.intValue;
    floatValue = other.floatValue;
    vec = other.vec;
    hasText = other.hasText;
    text = other.text;
    data = other.data;
    return *this;
}

ScriptValue ScriptValue::MakeFloat(std::string_view name, double d) {
    ScriptValue v(name, ValueType::Float);
    v.floatValue = d;
    return v;
}

ScriptValue ScriptValue::MakeInteger(std::string_view name, std::int32_t n) {
    ScriptValue v(name, ValueType::Integer);
    v.intValue = n;
    return v;
}

ScriptValue ScriptValue::MakeVector(std::string_view name, const Vec3& x) {
    ScriptValue v(name, ValueType::Vector);
    v.vec = x;
    return v;
}

ScriptValue ScriptValue::MakeString(std::string_view name, std::string_view s) {
    ScriptValue v(name, ValueType::String);
    v.setString(s);
    return v;
}

ScriptValue ScriptValue::MakeArray(std::string_view name, std::vector<double> d) {
    ScriptValue v(name, ValueType::Array);
    // The vector is moved in, so its elements are not allocated a second time and no budget is
    // asked for.
    v.data = std::move(d);
    return v;
}

bool ScriptValue::setInteger(std::int32_t n) {
    if (type != ValueType::Integer) return false;
    dropOtherPayloads();
    intValue = n;
    return true;
}

bool ScriptValue::setFloat(double d) {
    if (type != ValueType::Float) return false;
    dropOtherPayloads();
    floatValue = d;
    return true;
}

bool ScriptValue::setVector(const Vec3& v) {
    if (type != ValueType::Vector) return false;
    dropOtherPayloads();
    vec = v;
    return true;
}

bool ScriptValue::setString(std::string_view s) {
    if (type != ValueType::String) return false;
    // Only what exceeds the present capacity counts: 80 characters into a capacity of 100 ask for
    // 0 bytes.
    if (!MemoryBudgetAllows(s.size() > text.capacity() ? s.size() - text.capacity() : 0))
        throw std::bad_alloc();
    dropOtherPayloads();
    text.assign(s);
    // Set for an empty string too, so that hasText tells a text that was set from one that never
    // was.
    hasText = true;
    return true;
}

bool ScriptValue::setArray(const double* d, int n) {
    if (type != ValueType::Array || n < 1) return false;
    // The full size is asked for, not the growth, because the copy exists beside the old data
    // until the move below.
    if (!MemoryBudgetAllows(static_cast<size_t>(n) * sizeof(double))) throw std::bad_alloc();
    std::vector<double> copy(d, d + n); // d may point into our own data
    dropOtherPayloads();
    data = std::move(copy);
    return true;
}

bool ScriptValue::setElement(int i, double d) {
    // Valid indices are 0 to length() - 1; an Array of 3 takes 0, 1 and 2. The array never grows
    // here.
    if (type != ValueType::Array || i < 0 || i >= length()) return false;
    data[static_cast<size_t>(i)] = d;
    return true;
}

// Clears every payload except the one the current type uses. An OperandStack slot can change type
// on reuse and still hold an earlier payload, which goes here.
void ScriptValue::dropOtherPayloads() {
    if (type != ValueType::Integer) intValue = 0;
    if (type != ValueType::Float) floatValue = 0.0;
    if (type != ValueType::Vector) vec = Vec3();
    if (type != ValueType::String && (hasText || !text.empty())) {
        // Swapping with a temporary frees the storage; clear() would keep the capacity allocated.
        std::string().swap(text);
        hasText = false;
    }
    if (type != ValueType::Array && data.capacity() != 0) std::vector<double>().swap(data);
}

namespace {

std::atomic<size_t> gMemoryLimit{0};

size_t MachineLimit() {
    return ProcessMemoryLimit() / 16;
}

} // namespace

size_t ScriptMemoryLimit() {
    static const size_t machine = MachineLimit();
    // 0 means no limit was set, and the machine's share applies; that share is worked out once, on
    // the first call, while a set limit is read anew each time.
    size_t set = gMemoryLimit.load(std::memory_order_relaxed);
    return set ? set : machine;
}

void SetScriptMemoryLimit(size_t bytes) { gMemoryLimit = bytes; }

namespace {
std::atomic<size_t> gMemoryBudget{0};
} // namespace

// Answers whether the process may allocate this many more bytes. It reserves nothing, so the
// answer holds only for the moment of the call.
bool MemoryBudgetAllows(size_t bytes) {
    // Requests under 1 MiB pass without measuring, even when the budget is used up.
    if (bytes < (size_t(1) << 20)) return true;
    const size_t set = gMemoryBudget.load(std::memory_order_relaxed);
    // Seven eighths of the process limit unless a budget was set: 8 GiB gives 7 GiB. Dividing
    // first keeps the product from overflowing.
    const size_t budget = set ? set : ProcessMemoryLimit() / 8 * 7;
    size_t inUse = ProcessMemoryInUse();
    // The first test must come first: with more in use than the budget, the unsigned subtraction
    // would wrap to a huge number.
    if (inUse > budget || bytes > budget - inUse) {
        // Freed memory the allocator still keeps counts as in use until it is given back.
        malloc_trim(0);
        inUse = ProcessMemoryInUse();
        if (inUse > budget || bytes > budget - inUse) return false;
    }
    // A budget set explicitly decides alone; the derived one also requires that the system has the
    // memory available.
    return set || bytes <= SystemMemoryAvailable();
}

void SetScriptMemoryBudget(size_t bytes) {
    // Setting 0 brings back the derived budget, and with it the check of the system's available
    // memory.
    gMemoryBudget = bytes;
}

// Drops the fraction toward zero (2.9 gives 2, -2.9 gives -2). NaN and values out of range are
// handled before the cast, whose result would be undefined for them.
std::int32_t TruncateToInt32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

double NumericView(const ScriptValue& v) {
    switch (v.type) {
    case ValueType::Integer: return v.intValue;
    case ValueType::Float: return v.floatValue;
    case ValueType::Vector: return Length(v.vec);
    case ValueType::Array: {
        // An Array stands for the Euclidean norm of its elements, like a Vector's magnitude.
        double s = 0.0;
        // Elements 3 and 4 give 5; an empty Array gives 0.
        for (double d : v.data) s += d * d;
        return std::sqrt(s);
    }
    case ValueType::String: return 0.0;
    }
    return 0.0;
}

std::string JoinForm(const ScriptValue& v) {
    switch (v.type) {
    case ValueType::Integer: return Format("%d", v.intValue);
    case ValueType::Float: return Format("%.8f", v.floatValue);
    case ValueType::Vector: return Format("[%.4f;%.4f;%.4f]", v.vec.x, v.vec.y, v.vec.z);
    case ValueType::String: return v.text;
    // An Array adds nothing to the joined text, not even its length.
    case ValueType::Array: return std::string();
    }
    return std::string();
}

std::string PrintForm(const ScriptValue& v) {
    const char* p = "> ";
    switch (v.type) {
    case ValueType::Integer: return Format("%s(int):%d", p, v.intValue);
    case ValueType::Float: return Format("%s(float):%.4f", p, v.floatValue);
    case ValueType::Vector: return Format("%s(vector):[%.4f;%.4f;%.4f]", p, v.vec.x, v.vec.y, v.vec.z);
    // Passed as a C string, so the output ends at the first NUL character in the text; JoinForm
    // and FileForm return the whole text.
    case ValueType::String: return Format("%s(data):%s", p, v.text.c_str());
    case ValueType::Array: return Format("%sArray:... <Length %d>", p, v.length());
    }
    return p;
}

std::string FileForm(const ScriptValue& v) {
    switch (v.type) {
    case ValueType::Integer: return Format("%d", v.intValue);
    case ValueType::Float: return Format("%.8f", v.floatValue);
    // Differs from JoinForm only here: a comma and a blank separate the components instead of a
    // semicolon.
    case ValueType::Vector: return Format("[%.4f, %.4f, %.4f]", v.vec.x, v.vec.y, v.vec.z);
    case ValueType::String: return v.text;
    case ValueType::Array: return std::string();
    }
    return std::string();
}

std::string VariableListingLine(const ScriptValue& v) {
    const char* n = v.name.c_str();
    switch (v.type) {
    case ValueType::Integer: return Format("%s (Integer) %d", n, v.intValue);
    case ValueType::Float: return Format("%s (Float) %.4f", n, v.floatValue);
    // Commas without blanks: x holding (1, 2, 3) is listed as "x (Vector) [1.0000,2.0000,3.0000]".
    case ValueType::Vector: return Format("%s (Vector) [%.4f,%.4f,%.4f]", n, v.vec.x, v.vec.y, v.vec.z);
    case ValueType::String: return Format("%s (String) %s", n, v.text.c_str());
    case ValueType::Array: return Format("%s (Array) <Length %d>", n, v.length());
    }
    return std::string();
}

} // namespace fw
