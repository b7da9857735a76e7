// The view's scene: the grid and axes lists, storing recorded lists into a view, and the list of
// one frame (projection, camera, axis labels, air-box corners and the calls of the scene lists).
#pragma once

#include <vector>

#include "render/draw_list.h"
#include "render/render_settings.h"

namespace fw {

// The values s = -L, -L + D, ... up to L of the axis ticks and labels; none when D is not a positive
// number. Counted by index, so that D = 0.01 and L = 1 gives all 201 values from -1.00 to 1.00.
std::vector<double> AxisSteps(double halfLength, double divisions);

// The axes (list 3) and the grid square with its texture (list 2), from the settings.
DrawList BuildAxesList(const RenderSettings& s);
DrawList BuildGridList(const RenderSettings& s);
// The 32 x 32 grid texture: white, minor lines light blue on row and column 0, major lines blue on
// row and column 16.
TextureImage GridTexture(bool showMinor, bool showMajor);

// Replaces list `number` of the view; the caller holds view.mutex.
void StoreListLocked(GlView& view, int number, DrawList list);
// Replaces list `number` of the view under its lock (for builders on the worker thread).
void StoreList(GlView& view, int number, DrawList list);
// Rebuilds lists 3 and 2 from the view's settings; the Locked form expects view.mutex held.
void RebuildGridAndAxesLocked(GlView& view);
void RebuildGridAndAxes(GlView& view);

// What a frame draws beyond the settings: the air box and periodic vector of the Mesh, and the
// view's two ready flags.
struct FrameScene {
    Vec3 airBoxSize;
    Vec3 periodic;
    bool structuresReady = true;
    bool fieldReady = true;
    // The field lists show values on the slice's colour scale (a sampled slice, or element arrows).
    bool fieldShown = false;
};

// The frame scene of a view; the caller holds view.mutex.
FrameScene FrameSceneLocked(const GlView& view);

// Whether a frame shows the colour bar: the field lists are ready and show colours of the slice scale,
// that is the magnitude slice of sampled values, or the element arrows.
bool ShowsColourBar(const RenderSettings& s, const FrameScene& scene);

// One frame: viewport and projection for the given size, the camera (with a drag in progress applied,
// see camera.h), the axis labels, the air-box corners and the scene lists in their order, then the
// colour bar of the field when it shows (colour_bar.h).
DrawList BuildFrame(const RenderSettings& s, const FrameScene& scene, int width, int height);
// The same for the view's own viewport size, taking the view's lock.
DrawList BuildViewFrame(const GlView& view);

} // namespace fw
