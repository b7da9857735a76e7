// The expression translator: turns one statement into instructions by spacing its operators and
// splitting it recursively at its loosest operator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/program.h"

namespace fw {

// Removes blanks and ";" outside quoted text, then puts one blank after every operator character
// that does not begin a two-character operator.
std::string SpaceOperators(std::string_view statement);

// Translates one statement (without its final ";") and returns its instructions in emission order.
// In the program they stand in reverse: each is inserted before the one emitted just before it.
std::vector<Instruction> TranslateStatement(std::string_view statement);

// Translates a statement and inserts its instructions before the program's end instruction.
void TranslateInto(CompiledScript& program, std::string_view statement);

} // namespace fw
