// ScriptValue: the typed, named datum of the script language; the variable table,
// the operand stack, reference resolution and the fixed text forms of values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec3.h"

namespace fw {

enum class ValueType : std::int32_t { Integer = 0, Float = 1, Vector = 2, String = 3, Array = 4 };

// A value owns its payload and its name. Only the payload of its current type is meaningful.
struct ScriptValue {
    ValueType type = ValueType::Integer;
    std::string name;
    std::int32_t intValue = 0;
    double floatValue = 0.0;
    Vec3 vec;
    bool hasText = false; // a String may have no text (a fresh String value)
    std::string text;
    std::vector<double> data; // the elements of an Array; its length is data.size()

    ScriptValue() = default;
    // A copy of a large payload first asks the memory budget (below): past it, the copy throws
    // std::bad_alloc as a failed allocation would, and the interpreter ends the run with its message.
    ScriptValue(const ScriptValue& other);
    ScriptValue& operator=(const ScriptValue& other);
    ScriptValue(ScriptValue&&) noexcept = default;
    ScriptValue& operator=(ScriptValue&&) noexcept = default;
    ~ScriptValue() = default;
    // Construction: name copied; Integer 0, Float 0.0, Vector zero, String without text,
    // Array of `length` zeros (none when length < 1).
    ScriptValue(std::string_view name, ValueType type, int length = 0);

    static ScriptValue MakeFloat(std::string_view name, double d);
    static ScriptValue MakeInteger(std::string_view name, std::int32_t n);
    static ScriptValue MakeVector(std::string_view name, const Vec3& v);
    static ScriptValue MakeString(std::string_view name, std::string_view s);
    static ScriptValue MakeArray(std::string_view name, std::vector<double> d);

    std::int32_t length() const { return type == ValueType::Array ? static_cast<std::int32_t>(data.size()) : 0; }

    // Typed setters: each applies only when the value already has the matching type and reports
    // whether it applied. To change a type, write `type` first, then call the new type's setter.
    bool setInteger(std::int32_t n);
    bool setFloat(double d);
    bool setVector(const Vec3& v);
    bool setString(std::string_view s);    // past the memory budget it throws std::bad_alloc
    bool setArray(const double* d, int n); // n >= 1; past the memory budget it throws std::bad_alloc
    bool setElement(int i, double d);      // 0 <= i < length

    // Frees every payload except the one of the current type (after a type change).
    void dropOtherPayloads();

    // The payload of the string, empty when there is none.
    const std::string& str() const { return text; }
};

// The most memory one value a script asks for may take (an array's elements, a joined text), in
// bytes: a sixteenth of the machine's memory (or of the address-space limit, when one is set). A
// request above it fails with a message instead of depending on the kernel's overcommit.
size_t ScriptMemoryLimit();
// Tests may set another limit; 0 returns to the machine's.
void SetScriptMemoryLimit(size_t bytes);

// The memory budget of all script values together (arrays, texts, charge polygons): a new value of
// `bytes` fits when the process's memory in use plus `bytes` stays within seven eighths of the memory the
// process may use (ProcessMemoryLimit: its memory cgroup's limit, else physical memory) and the system
// still has `bytes` available. So a script of values is refused with a message before the kernel would
// end the process. Values under a megabyte are not measured.
bool MemoryBudgetAllows(size_t bytes);
// Tests may set the budget (bytes the process may hold in all); 0 returns to the machine's.
void SetScriptMemoryBudget(size_t bytes);

// Whether an array of `count` elements stays within the limit of one value and within the budget.
inline bool CanHoldValues(size_t count) {
    return count <= ScriptMemoryLimit() / sizeof(double) && MemoryBudgetAllows(count * sizeof(double));
}

// A double truncated toward zero into the 32-bit range: values beyond it saturate, NaN gives 0.
std::int32_t TruncateToInt32(double d);

} // namespace fw
