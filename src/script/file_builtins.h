// FileOpen, FileWrite, FileNewLine and FileClose: the runner's one result file.
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> FileBuiltins();

} // namespace fw
