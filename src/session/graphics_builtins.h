// The script graphics built-ins: Refresh, RefreshStructures, GraphicsStart, GraphicsEnd,
// GraphicsGLBegin, GraphicsGLEnd, GraphicsGLVertex and GraphicsGLVertexArray; and the redraw handshake
// with the frame timer.
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

struct GlView;
struct ScriptRunner;

std::span<const BuiltinEntry> GraphicsBuiltins();

// Sets the Session runner's redraw-requested flag and, when a frame timer serves the view, sleeps in
// steps of 100 ms until the timer has drawn the frame (the flag is clear again) or the script stops.
void RequestRedrawAndWait(ScriptRunner& runner, GlView& view);

} // namespace fw
