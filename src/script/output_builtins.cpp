// Print and PrintClear.
#include "script/output_builtins.h"

#include "script/text_forms.h"

namespace fw {
namespace {

// Print pops one value and sends its PrintForm text to the call's output, while PrintClear has the
// host empty the session's output; neither pushes a result.
bool Print(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'Print' with less than one operand");
    ScriptValue v = *c.pop();
    c.output(PrintForm(v));
    return true;
}

bool PrintClear(BuiltinCall& c) {
    c.host().clearOutput(c.session());
    return true;
}

const BuiltinEntry kEntries[] = {
    {"Print", Print},
    {"PrintClear", PrintClear},
};

} // namespace

std::span<const BuiltinEntry> OutputBuiltins() { return kEntries; }

} // namespace fw
