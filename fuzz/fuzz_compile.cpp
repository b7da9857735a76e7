// Fuzz target: compile a script and list it. Besides crashes and sanitizer reports it checks that
// the translator gives exactly what the plain recursive translator gives for the whole input taken
// as one statement (up to a size that the recursive one handles quickly).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference_translator.h"
#include "script/compiler.h"
#include "script/program.h"
#include "script/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    fw::Reporter quiet; // boxes go nowhere
    fw::CompiledScript program;
    if (fw::CompileScript(&text, program, quiet)) {
        std::string listing = fw::Listing(program);
        if (listing.size() < 6 || listing.compare(listing.size() - 6, 6, "<End>\n") != 0) std::abort();
    }
    if (size <= 4096) {
        std::vector<fw::Instruction> got = fw::TranslateStatement(text);
        std::vector<fw::Instruction> want = fw::reference::TranslateSpaced(fw::SpaceOperators(text));
        if (got.size() != want.size()) std::abort();
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].opcode != want[i].opcode || got[i].operand != want[i].operand ||
                got[i].hasOperand != want[i].hasOperand)
                std::abort();
    }
    return 0;
}
