// RenderSettings: the view's camera, display and slice options, with their defaults; GlView: the
// per-Session view record that holds them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/vec3.h"
#include "render/display_state.h"
#include "render/draw_list.h"

namespace fw {

struct Session;

struct RenderSettings {
    Vec3 position{0, 0, -30}; // camera translation, display units
    double latitude = 30;     // rotation about x, degrees
    double longitude = -45;   // rotation about y, degrees
    double sliceMinimum = 0;
    double sliceMaximum = 0.5;
    bool useSlice = true;
    bool showObservationVolume = false;
    bool showStructures = true;
    bool showMesh = false;
    bool showStructureLabels = true;
    double arrowSize = 0.0025;
    bool showGrid = false;
    bool showAxes = true;
    bool labelX = true, labelY = true, labelZ = true;
    Vec3 gridCorners[4] = {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}};
    double axisHalfLength = 1.0;
    double textDivisions = 0.01;
    double gridDivisions = 200;
    bool showMajor = true;
    bool showMinor = true;
    bool showText = true;
    // The slice-calculation options below keep their values when the view is reset.
    bool useField = true;
    bool squareGradient = false;
    bool negateGradient = false;
    double dBSampleSize = 0.0005;
    bool showMagnitude = true;
    bool showVectors = true;
    bool grayscale = false;
    bool showContours = true;
    bool contourText = false;
    double contourMinimum = 0.01;
    double contourMaximum = 0.5;
    double contourStep = 0.01;
    double textMultiplier = 1.0;
    std::uint16_t sliceLuminance = 130;
    Vec3 sliceOrigin{-0.1, -0.1, 0};
    Vec3 sliceCornerA{0.1, -0.1, 0};
    Vec3 sliceCornerB{-0.1, 0.1, 0};
    std::int32_t sliceColumns = 64;
    std::int32_t sliceRows = 64;
    std::int32_t textJump = 10;
    std::vector<double> sliceValues; // one per slice sample, row by row
    std::vector<Vec3> sliceVectors;
    double clipX1 = 1, clipX2 = -1, clipY1 = 1, clipY2 = -1, clipZ1 = 0.025, clipZ2 = -0.025;
    bool rightDrag = false, leftDrag = false;
    std::int32_t dragStartX = 0, dragStartY = 0;
    double dragDeltaX = 0, dragDeltaY = 0;
    double wheelStep = 1.0;
    bool scriptListOpen = false;
    std::int32_t viewportWidth = 1, viewportHeight = 1; // render window client size, set on resize
    std::int32_t nearPlane = 1;                         // perspective near plane, display units
    std::int32_t farPlane = 250;
    std::int32_t screenshotCounter = 0; // number of the next screenshot file; set only at creation
};

// Returns every setting to its default except the four slice-calculation options, the drag state, the
// viewport size and the screenshot counter; discards the slice samples.
void ResetRenderSettings(RenderSettings& settings);

// Scene list numbers (the same numbers name the GL display lists they are replayed into).
inline constexpr int kGridList = 2;
inline constexpr int kAxesList = 3;
inline constexpr int kScriptList = 4;
inline constexpr int kMeshList = 5;
inline constexpr int kStructureList = 6;
inline constexpr int kVectorList = 7;
inline constexpr int kSliceList = 8;
inline constexpr int kContourList = 9;
inline constexpr int kSceneListCount = 15; // lists 0..14; a view reset empties them all

// One recorded scene list and a version that changes whenever the list is replaced, so that the GL
// side recompiles only what changed.
struct SceneList {
    DrawList list;
    std::uint64_t version = 0;
};

struct GlView {
    std::atomic<bool> structuresReady{true}; // cleared while lists 5 and 6 are rebuilt
    std::atomic<bool> fieldReady{true};      // cleared while lists 7, 8 and 9 are rebuilt
    Session* session = nullptr;
    RenderSettings settings;

    // Guards settings, lists and the scene fields below: the script's worker thread changes them
    // (SetGlobal, Reset, the scene builders) while the user-interface thread draws.
    mutable std::mutex mutex;
    std::array<SceneList, kSceneListCount> lists;
    std::uint64_t nextVersion = 1;
    Vec3 airBoxSize;     // the Mesh's size vector (air box half-extents, script units)
    Vec3 periodic;       // the Mesh's periodic vector

    // Rebuild requests, the slice job and the script's drawing; last, so that the job is waited for
    // before the rest of the view goes.
    DisplayState display;

    // A new view has the grid and axes lists built from the default settings.
    GlView();
};

// The view back at its creation state: camera and display options at their defaults, lists 0..14
// emptied, grid and axes rebuilt. Takes the view's lock.
void ResetView(GlView& view);

} // namespace fw
