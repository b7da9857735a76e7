// RenderSettings: the view's camera, display and slice options, with their defaults; GlView: the
// per-Session view record that holds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/vec3.h"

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
};

// Returns every setting to its default except the four slice-calculation options; discards the
// slice samples.
void ResetRenderSettings(RenderSettings& settings);

struct GlView {
    std::atomic<bool> structuresReady{true};
    std::atomic<bool> fieldReady{true};
    Session* session = nullptr;
    RenderSettings settings;
};

// The view back at its creation state: camera and display options at their defaults, display data
// discarded.
void ResetView(GlView& view);

} // namespace fw
