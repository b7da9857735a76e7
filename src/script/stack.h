// OperandStack: last-in first-out stack of owned ScriptValues, without a fixed limit.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "script/value.h"

namespace fw {

// Slots above the top keep their storage, so that the pushes of a running script reuse it instead of
// building and moving whole values; only the payload of a value's type is ever read.
class OperandStack {
  public:
    void push(ScriptValue v) {
        if (size_ < slots_.size()) slots_[size_] = std::move(v);
        else slots_.push_back(std::move(v));
        ++size_;
    }
    void pushFloat(std::string_view name, double d) { slot(ValueType::Float, name).floatValue = d; }
    void pushInteger(std::string_view name, std::int32_t n) { slot(ValueType::Integer, name).intValue = n; }
    void pushVector(std::string_view name, const Vec3& v) { slot(ValueType::Vector, name).vec = v; }

    // Gives the top value and its ownership; nothing on an empty stack.
    std::optional<ScriptValue> pop() {
        if (size_ == 0) return std::nullopt;
        return std::move(slots_[--size_]);
    }
    int depth() const { return static_cast<int>(size_); }
    ScriptValue* top() { return size_ == 0 ? nullptr : &slots_[size_ - 1]; }
    // Value at `fromTop` places below the top (0 = top), or null.
    const ScriptValue* peek(int fromTop) const {
        return static_cast<size_t>(fromTop) < size_ ? &slots_[size_ - 1 - static_cast<size_t>(fromTop)] : nullptr;
    }
    // In-place access for the operators (the caller has checked the depth).
    ScriptValue& at(int fromTop) { return slots_[size_ - 1 - static_cast<size_t>(fromTop)]; }
    // Removes n values (the caller has checked the depth).
    void drop(int n) {
        for (int i = 0; i < n; ++i) release(slots_[--size_]);
    }
    // Replaces the value under the top by the top value: pops two, pushes the former top.
    void collapse() {
        slots_[size_ - 2] = std::move(slots_[size_ - 1]);
        release(slots_[--size_]);
    }
    void clear() {
        slots_.clear();
        size_ = 0;
    }

  private:
    ScriptValue& slot(ValueType type, std::string_view name) {
        if (size_ == slots_.size()) slots_.emplace_back();
        ScriptValue& s = slots_[size_++];
        s.type = type;
        if (s.name != name) s.name.assign(name); // a reused slot mostly carries its name already
        return s;
    }
    // A removed value gives up large payloads at once.
    static void release(ScriptValue& v) {
        if (!v.data.empty()) std::vector<double>().swap(v.data);
        if (v.hasText || v.text.capacity() > 64) {
            std::string().swap(v.text);
            v.hasText = false;
        }
    }

    std::vector<ScriptValue> slots_;
    size_t size_ = 0;
};

} // namespace fw
