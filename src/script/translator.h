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

// One text the translator took apart, as a range [begin, end) of the spaced statement. A text is
// split at its loosest operator (its two halves become nodes of their own), or it is a call or a
// parenthesised part (its inside becomes a node), or an operand or a directive.
struct SplitNode {
    enum Side { Whole, Left, Right, Inside };
    size_t begin = 0, end = 0;
    size_t at = std::string_view::npos; // position of the split token; npos when not split
    int rank = -1;                      // rank of the split token (higher binds more loosely)
    int parent = -1;                    // the node this text is part of; -1 for the whole statement
    Side side = Whole;
    bool split() const { return at != std::string_view::npos; }
};

// Translates one statement (without its final ";") and returns its instructions in emission order.
// In the program they stand in reverse: each is inserted before the one emitted just before it.
std::vector<Instruction> TranslateStatement(std::string_view statement);

// The texts the translator takes a spaced statement apart into, in the order it visits them.
std::vector<SplitNode> SplitTree(std::string_view spaced);

// Translates a statement and inserts its instructions before the program's end instruction, each
// marked with the statement's source line.
void TranslateInto(CompiledScript& program, std::string_view statement, int line = 0);

} // namespace fw
