// Script graphics: list 4 recorded between GraphicsStart and GraphicsEnd, and the refresh built-ins.
#include "session/graphics_builtins.h"

#include <chrono>
#include <thread>

#include "render/render_settings.h"
#include "render/scene.h"
#include "script/runner.h"
#include "session/display_rebuild.h"
#include "session/session.h"

namespace fw {

// Records script drawing commands into a draft list, publishes the draft as the script list, and
// asks the frame timer for redraws. GraphicsStart empties the draft and sets drafting, the begin,
// vertex and end built-ins append to it only while drafting is set, and GraphicsEnd closes it and
// stores it under the view's mutex. The refresh built-ins rebuild lists from the Session first and
// then wait for a frame through RequestRedrawAndWait.
void RequestRedrawAndWait(ScriptRunner& runner, GlView& view) {
    ScriptRunner& root = runner.root();
    root.redrawRequested = true;
    // With no frame timer nothing would clear the flag, and the loop below would sleep until the
    // script stopped.
    if (!view.display.framesServed) return;
    // Both running flags are tested because the calling runner need not be the root; a stop of
    // either one ends the wait.
    while (root.redrawRequested && root.running && runner.running)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

namespace {

constexpr double kDisplayScale = 100.0;
// Both are negative, so a primitive of 0 or more means that a DrawBegin still needs its DrawEnd.
constexpr int kNoPrimitive = -1, kUnknownPrimitive = -2;

DisplayState& Display(BuiltinCall& c) {
    return c.session().view->display;
}

bool Refresh(BuiltinCall& c) {
    Session& s = c.session();
    RebuildFieldLists(s, c.session().solved, false);
    RebuildStructureLists(s);
    RequestRedrawAndWait(c.runner, *s.view);
    return true;
}

bool RefreshStructures(BuiltinCall& c) {
    Session& s = c.session();
    RebuildStructureLists(s);
    RequestRedrawAndWait(c.runner, *s.view);
    return true;
}

bool GraphicsStart(BuiltinCall& c) {
    GlView& view = *c.session().view;
    DisplayState& d = view.display;
    d.scriptDraft.clear();
    d.drafting = true;
    d.primitive = kNoPrimitive;
    {
        // Only the flag needs the lock; the draft is filled without it and reaches the view in
        // GraphicsEnd.
        std::lock_guard lock(view.mutex);
        view.settings.scriptListOpen = true;
    }
    DrawPointSize(d.scriptDraft, 4);
    DrawLineWidth(d.scriptDraft, 2);
    return true;
}

bool GraphicsEnd(BuiltinCall& c) {
    GlView& view = *c.session().view;
    DisplayState& d = view.display;
    if (!d.drafting) return true; // no list is open: only the worker's own point size and line width reset
    if (d.primitive >= 0) DrawEnd(d.scriptDraft); // a primitive left open ends with the list
    d.primitive = kNoPrimitive;
    DrawPointSize(d.scriptDraft, 1);
    DrawLineWidth(d.scriptDraft, 1);
    d.drafting = false;
    std::lock_guard lock(view.mutex);
    // A view reset since GraphicsStart has deleted the list being compiled.
    if (view.settings.scriptListOpen) StoreListLocked(view, kScriptList, std::move(d.scriptDraft));
    // Leaves the draft empty in both cases, whether it was moved from or not stored at all.
    d.scriptDraft.clear();
    return true;
}

bool GraphicsGLBegin(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'GraphicsGLBegin' with less than one operand");
    ScriptValue type = *c.pop();
    // The colour is optional: with one operand on the stack this pop is empty and the colour falls
    // back to a default Vec3.
    std::optional<ScriptValue> rgb = c.pop();
    if (type.type != ValueType::Float)
        return c.error("Cannot convert param1 ('Type') in 'GraphicsGLBegin' to double type");
    if (rgb && rgb->type != ValueType::Vector)
        return c.error("Cannot convert param2 ('RGB') in 'GraphicsGLBegin' to vector type");
    DisplayState& d = Display(c);
    if (!d.drafting) return true;
    const Vec3 colour = rgb ? rgb->vec : Vec3();
    // Recorded before the test for an open primitive, so a second GraphicsGLBegin inside one
    // changes the colour of the vertices that follow.
    DrawColour(d.scriptDraft, colour.x, colour.y, colour.z, 1);
    if (d.primitive != kNoPrimitive) return true; // a primitive is already open: it goes on
    static constexpr Primitive kTypes[4] = {Primitive::Points, Primitive::Lines, Primitive::Polygon,
                                            Primitive::LineLoop};
    // The fraction is dropped, so a Type of 2.7 gives 2, a polygon.
    const std::int32_t n = TruncateToInt32(type.floatValue);
    if (n < 0 || n > 3) {
        // Later vertices are dropped and a further GraphicsGLBegin records only its colour, until
        // GraphicsGLEnd clears this state.
        d.primitive = kUnknownPrimitive;
        return true;
    }
    DrawBegin(d.scriptDraft, kTypes[n]);
    d.primitive = n;
    return true;
}

bool GraphicsGLEnd(BuiltinCall& c) {
    DisplayState& d = Display(c);
    if (d.drafting && d.primitive >= 0) DrawEnd(d.scriptDraft);
    // Cleared for an unknown primitive too, which has no DrawEnd to record but would otherwise
    // block the next GraphicsGLBegin.
    d.primitive = kNoPrimitive;
    return true;
}

// Drops the vertex without an error when no known primitive is open. Coordinates are scaled by
// 100, so 0.02 is drawn at 2.
void Vertex(DisplayState& d, double x, double y, double z) {
    if (d.drafting && d.primitive >= 0)
        DrawVertex(d.scriptDraft, x * kDisplayScale, y * kDisplayScale, z * kDisplayScale);
}

bool GraphicsGLVertex(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'GraphicsGLVertex' with less than one operand");
    ScriptValue point = *c.pop();
    if (point.type != ValueType::Vector)
        return c.error("Cannot convert param1 ('Point') in 'GraphicsGLVertex' to vector type");
    Vertex(Display(c), point.vec.x, point.vec.y, point.vec.z);
    return true;
}

bool GraphicsGLVertexArray(BuiltinCall& c) {
    if (c.depth() < 3) return c.error("Trying to call 'GraphicsGLVertexArray' with less than three operands");
    ScriptValue x = *c.pop(), y = *c.pop(), z = *c.pop();
    if (x.type != ValueType::Array)
        return c.error("Cannot convert param1 ('xVertexPositions') in 'GraphicsGLVertexArray' to array type");
    if (y.type != ValueType::Array)
        return c.error("Cannot convert param2 ('yVertexPositions') in 'GraphicsGLVertexArray' to array type");
    if (z.type != ValueType::Array)
        return c.error("Cannot convert param3 ('zVertexPositions') in 'GraphicsGLVertexArray' to array type");
    // The loop below indexes all three arrays by the length of x. Empty arrays pass and add
    // nothing.
    if (y.data.size() != x.data.size() || z.data.size() != x.data.size())
        return c.error("Arrays in 'GraphicsGLVertexArray' must be the same length");
    DisplayState& d = Display(c);
    for (std::size_t i = 0; i < x.data.size(); ++i) Vertex(d, x.data[i], y.data[i], z.data[i]);
    return true;
}

const BuiltinEntry kEntries[] = {
    {"Refresh", Refresh},
    {"RefreshStructures", RefreshStructures},
    {"GraphicsStart", GraphicsStart},
    {"GraphicsEnd", GraphicsEnd},
    {"GraphicsGLBegin", GraphicsGLBegin},
    {"GraphicsGLEnd", GraphicsGLEnd},
    {"GraphicsGLVertex", GraphicsGLVertex},
    {"GraphicsGLVertexArray", GraphicsGLVertexArray},
};

} // namespace

std::span<const BuiltinEntry> GraphicsBuiltins() {
    return kEntries;
}

} // namespace fw
