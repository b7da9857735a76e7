// View reset.
#include "render/render_settings.h"

namespace fw {

void ResetRenderSettings(RenderSettings& s) {
    RenderSettings fresh;
    fresh.useField = s.useField;
    fresh.squareGradient = s.squareGradient;
    fresh.negateGradient = s.negateGradient;
    fresh.dBSampleSize = s.dBSampleSize;
    s = std::move(fresh);
}

void ResetView(GlView& view) { ResetRenderSettings(view.settings); }

} // namespace fw
