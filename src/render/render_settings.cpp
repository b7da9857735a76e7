// View reset and the creation of a view's lists.
#include "render/render_settings.h"

#include "render/scene.h"

namespace fw {

// Returns a view to its defaults by filling a fresh settings record with the values to keep and
// moving it over the old one, so a setting not copied here is reset; ResetView then empties the
// lists and rebuilds grid and axes from the result.
void ResetRenderSettings(RenderSettings& s) {
    RenderSettings fresh;
    fresh.useField = s.useField;
    fresh.squareGradient = s.squareGradient;
    fresh.negateGradient = s.negateGradient;
    fresh.dBSampleSize = s.dBSampleSize;
    fresh.rightDrag = s.rightDrag;
    fresh.leftDrag = s.leftDrag;
    fresh.dragStartX = s.dragStartX;
    fresh.dragStartY = s.dragStartY;
    fresh.dragDeltaX = s.dragDeltaX;
    fresh.dragDeltaY = s.dragDeltaY;
    fresh.viewportWidth = s.viewportWidth;
    fresh.viewportHeight = s.viewportHeight;
    fresh.screenshotCounter = s.screenshotCounter;
    s = std::move(fresh);
}

GlView::GlView() { RebuildGridAndAxesLocked(*this); }

void ResetView(GlView& view) {
    std::lock_guard lock(view.mutex);
    ResetRenderSettings(view.settings);
    // Storing an empty list still gives it a new version, so the renderer recompiles it and the
    // old drawing disappears.
    for (int n = 0; n < kSceneListCount; ++n) StoreListLocked(view, n, DrawList());
    RebuildGridAndAxesLocked(view);
}

} // namespace fw
