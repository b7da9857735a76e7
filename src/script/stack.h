// OperandStack: last-in first-out stack of owned ScriptValues, without a fixed limit.
#pragma once

#include <optional>
#include <vector>

#include "script/value.h"

namespace fw {

class OperandStack {
  public:
    void push(ScriptValue v) { values_.push_back(std::move(v)); }
    // Gives the top value and its ownership; nothing on an empty stack.
    std::optional<ScriptValue> pop() {
        if (values_.empty()) return std::nullopt;
        ScriptValue v = std::move(values_.back());
        values_.pop_back();
        return v;
    }
    int depth() const { return static_cast<int>(values_.size()); }
    ScriptValue* top() { return values_.empty() ? nullptr : &values_.back(); }
    // Value at `fromTop` places below the top (0 = top), or null.
    const ScriptValue* peek(int fromTop) const {
        return fromTop < depth() ? &values_[values_.size() - 1 - static_cast<size_t>(fromTop)] : nullptr;
    }
    // In-place access for the operators: the value `fromTop` places below the top (0 = top).
    ScriptValue& at(int fromTop) { return values_[values_.size() - 1 - static_cast<size_t>(fromTop)]; }
    void drop(int n) { values_.resize(values_.size() - static_cast<size_t>(n)); }
    // Replaces the value under the top by the top value: pops two, pushes the former top.
    void collapse() {
        values_[values_.size() - 2] = std::move(values_.back());
        values_.pop_back();
    }
    void clear() { values_.clear(); }

  private:
    std::vector<ScriptValue> values_;
};

} // namespace fw
