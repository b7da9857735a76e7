// Offscreen frames through EGL (surfaceless platform first, then the default display).
#include "render/gl/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <mutex>

#include "render/gl/gl_scene.h"
#include "render/scene.h"

namespace fw {

namespace {

// Draws a view into an EGL pbuffer and copies the pixels out. RenderOffscreen opens the shared
// display, makes its own surface and context, runs a temporary GlSceneRenderer through initialise,
// syncLists and drawFrame, reads the result back and then restores the previously current context.
// The mutex is held for the whole render, so renders run one at a time, and it also protects the
// display that OpenDisplay caches.
std::mutex gEglMutex;

// Call with gEglMutex held. Only a display that initialised is cached, so after a failure the next
// call tries again.
EGLDisplay OpenDisplay() {
    static EGLDisplay display = EGL_NO_DISPLAY; // kept for the life of the process
    if (display != EGL_NO_DISPLAY) return display;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    // The entry point is null where EGL does not know the extension; the default display is then
    // used.
    if (getPlatformDisplay) d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) {
        d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
    }
    display = d;
    return display;
}

// Returns false in every case, so that a caller can report and leave in one statement; error may
// be null.
bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

} // namespace

bool RenderOffscreen(const GlView& view, int width, int height, const GlyphSet* glyphs, RgbaImage& out,
                     std::string* error, int frames) {
    if (width < 1 || height < 1) return Fail(error, "empty image size");
    std::lock_guard eglLock(gEglMutex);
    EGLDisplay d = OpenDisplay();
    if (d == EGL_NO_DISPLAY) return Fail(error, "no EGL display");
    EGLConfig config = nullptr;
    EGLint count = 0;
    // 32 depth bits as the view asks for, 24 where the driver offers no more.
    for (EGLint depth : {32, 24, 16}) {
        // EGL treats the sizes as minimums, so asking for 24 depth bits may also give more.
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                     EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, depth,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        if (eglChooseConfig(d, attributes, &config, 1, &count) && count > 0) break;
    }
    if (count < 1) return Fail(error, "no EGL configuration with desktop OpenGL and a pbuffer");
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(d, config, size);
    if (surface == EGL_NO_SURFACE) return Fail(error, "cannot create an EGL pbuffer");
    // Has to come before eglCreateContext, since EGL's default API is OpenGL ES.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        eglDestroySurface(d, surface);
        return Fail(error, "cannot create an EGL OpenGL context");
    }
    EGLContext previous = eglGetCurrentContext();
    EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW), previousRead = eglGetCurrentSurface(EGL_READ);
    bool ok = eglMakeCurrent(d, surface, surface, context);
    if (ok) {
        GlSceneRenderer renderer;
        renderer.initialise(glyphs);
        // Takes view.mutex itself, so it must stay outside the locked block below.
        renderer.syncLists(view);
        DrawList frame;
        {
            std::lock_guard lock(view.mutex);
            const FrameScene scene = FrameSceneLocked(view);
            frame = BuildFrame(view.settings, scene, width, height);
        }
        // Draws at least once: a count of 0 or less still gives one frame.
        for (int i = 0; i < (frames < 1 ? 1 : frames); ++i) renderer.drawFrame(frame);
        glFinish();
        out.width = width;
        out.height = height;
        out.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        std::vector<std::uint8_t> rows(out.pixels.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // GL rows run bottom to top.
        const size_t stride = static_cast<size_t>(width) * 4;
        // Flips the image: with height 3, output row 0 is copied from GL row 2.
        for (int y = 0; y < height; ++y)
            std::copy_n(&rows[(height - 1 - y) * stride], stride, &out.pixels[y * stride]);
        // The GL objects are deleted here while the context is still current, as the renderer's
        // destructor does not do it.
        renderer.release();
    }
    // Where nothing was current before, this detaches our context, so that the destroy calls below
    // take effect at once.
    eglMakeCurrent(d, previousDraw, previousRead, previous);
    eglDestroyContext(d, context);
    eglDestroySurface(d, surface);
    return ok ? true : Fail(error, "cannot make the EGL context current");
}

} // namespace fw
