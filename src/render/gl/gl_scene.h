// GlSceneRenderer: replays a view's recorded scene lists into GL display lists and draws frames with
// legacy OpenGL 1.1 and GLU. Every call needs the renderer's GL context current.
#pragma once

#include <cstdint>

#include "render/draw_list.h"
#include "render/gl/glyphs.h"
#include "render/render_settings.h"

struct GLUquadric;

namespace fw {

class GlSceneRenderer {
  public:
    GlSceneRenderer() = default;
    GlSceneRenderer(const GlSceneRenderer&) = delete;
    GlSceneRenderer& operator=(const GlSceneRenderer&) = delete;
    ~GlSceneRenderer(); // does not touch GL: call release() while the context is current

    // Sets the fixed GL state and builds the glyph lists. Returns false when no glyphs could be made
    // (the view then draws without text).
    bool initialise(const GlyphSet* glyphs);
    // Compiles the lists of the view that changed since they were last compiled.
    void syncLists(const GlView& view);
    // Draws one frame list (see BuildFrame); the lists it calls are those compiled by syncLists.
    void drawFrame(const DrawList& frame);
    // Sets the alpha of every pixel to 1, so that a window system that composes with alpha shows the
    // frame as drawn (smoothed lines leave partial alpha behind).
    void makeOpaque();
    // Deletes the display lists and the quadric.
    void release();
    bool initialised() const { return listBase_ != 0; }

  private:
    void replay(const DrawList& list);

    unsigned listBase_ = 0;  // GL names of scene lists 0..14
    unsigned glyphBase_ = 0; // GL names of glyphs 0..254
    std::uint64_t versions_[kSceneListCount] = {};
    GLUquadric* quadric_ = nullptr;
};

} // namespace fw
