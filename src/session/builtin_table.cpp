// The one table of built-ins: every subsystem's entries, found by exact name.
#include <string>
#include <unordered_map>

#include "fem/fem_builtins.h"
#include "fem/field_builtins.h"
#include "mesh/build_builtins.h"
#include "mesh/structure_builtins.h"
#include "render/graphics_builtins.h"
#include "script/analysis_builtins.h"
#include "script/builtin.h"
#include "script/file_builtins.h"
#include "script/math_builtins.h"
#include "script/output_builtins.h"
#include "script/runner.h"
#include "session/material_builtins.h"
#include "session/session.h"

namespace fw {
namespace {

using Table = std::unordered_map<std::string_view, BuiltinFn>;

void Add(Table& t, std::span<const BuiltinEntry> entries) {
    for (const auto& e : entries) t.emplace(e.name, e.fn);
}

const Table& Builtins() {
    static const Table table = [] {
        Table t;
        Add(t, MaterialBuiltins());
        Add(t, SessionBuiltins());
        Add(t, StructureBuiltins());
        Add(t, MathBuiltins());
        Add(t, AnalysisBuiltins());
        Add(t, OutputBuiltins());
        Add(t, FileBuiltins());
        Add(t, RunnerBuiltins());
        Add(t, FieldBuiltins());
        Add(t, BuildBuiltins());
        Add(t, FemBuiltins());
        Add(t, GraphicsBuiltins());
        return t;
    }();
    return table;
}

} // namespace

BuiltinFn FindBuiltin(std::string_view name) {
    const Table& t = Builtins();
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second;
}

} // namespace fw
