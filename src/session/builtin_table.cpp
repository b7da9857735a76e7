// Fills the language's registry with every subsystem's built-ins, once per process.
#include "session/builtin_table.h"

#include <mutex>

#include "script/analysis_builtins.h"
#include "script/builtin.h"
#include "script/file_builtins.h"
#include "script/math_builtins.h"
#include "script/output_builtins.h"
#include "script/runner.h"
#include "session/build_builtins.h"
#include "session/fem_builtins.h"
#include "session/field_builtins.h"
#include "session/graphics_builtins.h"
#include "session/material_builtins.h"
#include "session/session.h"
#include "session/structure_builtins.h"

namespace fw {

// Hands each subsystem's span of entries to RegisterBuiltins in the order listed, under one
// once_flag. A concurrent caller waits in call_once until the first has finished, so it too
// returns with the registry filled. Should registration throw, the flag stays unset and the next
// call runs the list again from its start.
void RegisterSessionBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const std::span<const BuiltinEntry> entries :
             {MaterialBuiltins(), SessionBuiltins(), StructureBuiltins(), MathBuiltins(), AnalysisBuiltins(),
              OutputBuiltins(), FileBuiltins(), RunnerBuiltins(), FieldBuiltins(), BuildBuiltins(),
              FemBuiltins(), GraphicsBuiltins()})
            RegisterBuiltins(entries);
    });
}

} // namespace fw
