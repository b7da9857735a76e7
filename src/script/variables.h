// ValueTable (the variable table and the label table) and the resolution of variable
// references: a name, a name with a bracketed index (a[3], a[i]) or a component suffix (v.x).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "script/value.h"

namespace fw {

// An ordered table of named values. New values go at the end; lookup is byte-exact and gives the
// first value of that name, so a later value of the same name is never found.
class ValueTable {
  public:
    ValueTable();
    int find(std::string_view name) const; // index of the first match, or -1
    ScriptValue* lookup(std::string_view name) {
        int i = find(name);
        return i < 0 ? nullptr : &values_[static_cast<size_t>(i)];
    }
    int append(ScriptValue v);
    void clear();
    int size() const { return static_cast<int>(values_.size()); }
    ScriptValue& at(int i) { return values_[static_cast<size_t>(i)]; }
    const ScriptValue& at(int i) const { return values_[static_cast<size_t>(i)]; }
    const std::vector<ScriptValue>& values() const { return values_; }
    // Changes whenever the table is emptied; unique over all tables of the process.
    std::uint64_t epoch() const { return epoch_; }

  private:
    std::vector<ScriptValue> values_;
    std::uint64_t epoch_;
    std::unordered_map<std::string, int> first_; // name -> index of its first value
};

using VariableTable = ValueTable;
using LabelTable = ValueTable;

// A reference text taken apart once; resolving it later only looks names up.
struct Reference {
    std::string name;         // the name that is looked up
    bool hasIndex = false;    // "[...]" with its closing "]"
    std::string indexText;    // the text between "[" (blanks skipped) and "]"
    int indexNumber = 0;      // indexText's leading decimal integer, when it names no variable
    int suffixPart = -1;      // 0, 1, 2 for .x, .y, .z; -1 when there is none (or another letter)
};

Reference ParseReference(std::string_view text, bool wantPart);

// Remembers where a name was found in a table. Values are only ever appended until the table is
// emptied, so a found index stays the first match, and a miss stays a miss until the table grows.
struct LookupCache {
    std::uint64_t epoch = 0;
    int index = -1; // >= 0: found there
    int size = -1;  // table size at the last miss
    ScriptValue* lookup(ValueTable& table, const std::string& name) {
        if (epoch == table.epoch()) {
            if (index >= 0) return &table.at(index);
            if (size == table.size()) return nullptr;
        }
        return refresh(table, name);
    }
    ScriptValue* refresh(ValueTable& table, const std::string& name);
};

struct ResolveCache {
    LookupCache name, index;
};

struct Resolution {
    ScriptValue* value = nullptr; // the variable found, or null
    int part = -1;                // -1: the whole value
    bool refused = false;         // a reference warning was answered No
};

// Resolves a parsed reference in a table. With wantPart, a part index is computed and checked:
// a part of a value that is neither Vector nor Array, and an Array index beyond its bounds, each ask
// "Continue Execution?"; Yes goes on with the corrected part, No resolves to nothing.
Resolution Resolve(const Reference& ref, ValueTable& table, bool wantPart, const Reporter& reporter,
                   ResolveCache* cache = nullptr);

// Leading decimal integer in the manner of atoi: leading blanks, one sign, digits; 0 without digits.
int LeadingInteger(std::string_view text);
// Leading decimal number in the manner of atof; 0.0 when there is none.
double LeadingNumber(std::string_view text);
// Whether the whole text is a plain decimal number, as a vector literal reads one: an optional sign,
// digits with an optional point, an optional signed exponent, and nothing else.
bool IsPlainNumber(std::string_view s);

} // namespace fw
