// Display benchmark: a magnet and an iron plate meshed finely (about a million elements at the default
// volume bound) with a charge cube beside them, shown with the mesh overlay and a 2^N x 2^N slice.
// Times building the lists (structure and mesh overlay; field slice, vectors and contours), compiling
// them into GL display lists, and drawing frames offscreen; and, as the peer, drawing the same triangles
// and lines from client-side vertex arrays (glDrawArrays) in the same context.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/recording_host.h"
#include "session/display_rebuild.h"
#include "render/gl/gl_scene.h"
#include "render/scene.h"
#include "script/runner.h"
#include "session/session.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The volume bound is pasted in as text, so the script sees it exactly as typed on the command
// line. The slice lies at z = 0.0001 and spans -0.04 to 0.04 in x and y: it cuts the magnet and
// the charge cube, while the plate, at z = 0.01 to 0.013, stays above it.
std::string Script(const std::string& volumeBound, int sliceN) {
    return R"(
AddMaterial("Air", 1, [0,0,0], [0,0,0]);
AddMaterial("Magnet", 1.05, [0,0,0], [0,0,1.2], [1,0,0]);
AddMaterial("Iron", 1000, [0,0,0], [0,0,0], [0.4,0.4,0.8]);
SetGlobal("MESH_SIZE", [0.05,0.05,0.05]);
SetGlobal("MESH_VOLUME_BOUND", )" +
           volumeBound + R"();
SetGlobal("MESH_ANGLE_RATIO", 2);
CreateQuad(1, [-0.005,-0.005,-0.005], [0.005,-0.005,-0.005], [-0.005,0.005,-0.005], [0.005,0.005,-0.005],
              [-0.005,-0.005,0.005], [0.005,-0.005,0.005], [-0.005,0.005,0.005], [0.005,0.005,0.005], 1);
CreateQuad(2, [-0.015,-0.015,0.01], [0.015,-0.015,0.01], [-0.015,0.015,0.01], [0.015,0.015,0.01],
              [-0.015,-0.015,0.013], [0.015,-0.015,0.013], [-0.015,0.015,0.013], [0.015,0.015,0.013], 2);
CreateChargeQuad(1, [0.02,-0.005,-0.005], [0.03,-0.005,-0.005], [0.02,0.005,-0.005], [0.03,0.005,-0.005],
              [0.02,-0.005,0.005], [0.03,-0.005,0.005], [0.02,0.005,0.005], [0.03,0.005,0.005], 1);
MeshBuild();
SetGlobal("GRAPHICS_SLICE_O", [-0.04,-0.04,0.0001]);
SetGlobal("GRAPHICS_SLICE_A", [0.04,-0.04,0.0001]);
SetGlobal("GRAPHICS_SLICE_B", [-0.04,0.04,0.0001]);
SetGlobal("GRAPHICS_SLICE_N", )" +
           std::to_string(sliceN) + R"();
SetGlobal("GRAPHICS_SHOW_MESH", 1);
)";
}

// An EGL pbuffer context on Mesa's surfaceless platform.
bool MakeContext(int w, int h) {
    // The entry point belongs to an extension and is looked up at run time; when it is absent the
    // display stays EGL_NO_DISPLAY and the function returns false.
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d =
        getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return false;
    // The sizes are minimums. EGL_OPENGL_BIT asks for a config that supports desktop OpenGL, which
    // the display lists and client-side arrays used here need.
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(d, attributes, &config, 1, &count) || count < 1) return false;
    const EGLint size[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, config, size);
    // Must come before eglCreateContext, which creates a context for the currently bound API;
    // EGL's default is OpenGL ES.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, nullptr);
    return s != EGL_NO_SURFACE && c != EGL_NO_CONTEXT && eglMakeCurrent(d, s, s, c);
}

// The peer: the triangles and lines of the scene lists as flat arrays, drawn with glDrawArrays.
struct Arrays {
    // Three floats per vertex. triangleNormals runs parallel to triangles, one normal for each
    // vertex, so the two must grow together.
    std::vector<float> triangles, triangleNormals, lines;
};
// Replays the list as a small state machine: Begin sets the primitive, Normal stays in force until
// the next one, and each Vertex is written out with the current state. Only triangles and lines
// are kept. It appends, so several lists can be gathered into one Arrays.
void Collect(const fw::DrawList& l, Arrays& a) {
    int primitive = -1;
    // The same initial normal as OpenGL's own, for vertices that come before the first Normal
    // command.
    fw::Vec3 normal{0, 0, 1};
    for (const fw::DrawCommand& c : l.commands) {
        if (c.op == fw::DrawOp::Begin) primitive = c.i;
        if (c.op == fw::DrawOp::End) primitive = -1;
        if (c.op == fw::DrawOp::Normal) normal = {c.v[0], c.v[1], c.v[2]};
        if (c.op != fw::DrawOp::Vertex) continue;
        const float v[3] = {float(c.v[0]), float(c.v[1]), float(c.v[2])};
        if (primitive == int(fw::Primitive::Triangles)) {
            a.triangles.insert(a.triangles.end(), v, v + 3);
            a.triangleNormals.insert(a.triangleNormals.end(),
                                     {float(normal.x), float(normal.y), float(normal.z)});
        } else if (primitive == int(fw::Primitive::Lines)) {
            a.lines.insert(a.lines.end(), v, v + 3);
        }
    }
}

void DrawPeer(const fw::DrawList& frameStart, fw::GlSceneRenderer& r, const Arrays& a) {
    r.drawFrame(frameStart); // viewport, projection, camera
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // OpenGL keeps only the pointer and reads the vectors during glDrawArrays, so they must stay
    // alive and unchanged until then. Stride 0 means tightly packed.
    glVertexPointer(3, GL_FLOAT, 0, a.triangles.data());
    glNormalPointer(GL_FLOAT, 0, a.triangleNormals.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(a.triangles.size() / 3));
    // Lines have no normals here. Left enabled, the array would be read for the line vertices as
    // well, past its end when there are more of them than triangle vertices.
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, a.lines.data());
    glDrawArrays(GL_LINES, 0, GLsizei(a.lines.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
    // Waits until the drawing is done, so that the caller's clock covers the rendering and not
    // just the queuing of commands.
    glFinish();
}

} // namespace

int main(int argc, char** argv) {
    std::string volumeBound = "0.00000001";
    int sliceN = 8, frames = 20, width = 800, height = 600;
    // Options are read in pairs: an unknown name is skipped along with its value, and a last
    // argument without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--volume-bound"))
            volumeBound = argv[i + 1];
        else if (!std::strcmp(argv[i], "--slice-n"))
            sliceN = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
    }
    fw::RecordingHost host;
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    runner.text = Script(volumeBound, sliceN);
    auto t0 = Clock::now();
    if (!fw::StartScript(runner)) return 2;
    // The mesh and the messages are read only after this wait.
    fw::WaitForScript(runner);
    for (const auto& m : host.messages()) std::fprintf(stderr, "box: %s\n", m.text.c_str());
    // The time runs from StartScript, so it covers the whole script and not MeshBuild alone.
    std::printf("mesh: %d elements, %d faces, %zu edges, %zu charge sheets (built in %.0f ms)\n",
                session.mesh->elements.size(), session.mesh->faces.size(), session.mesh->edges.size(),
                session.mesh->chargeSheets.size(), Ms(t0, Clock::now()));

    t0 = Clock::now();
    fw::RebuildStructureLists(session);
    const double structureMs = Ms(t0, Clock::now());
    t0 = Clock::now();
    fw::RebuildFieldLists(session, false, false);
    const double fieldMs = Ms(t0, Clock::now());
    t0 = Clock::now();
    // With the last argument true the slice kept by the call before is used again, so this call
    // has to come second. The difference between the two times is roughly the cost of sampling and
    // the vectors.
    fw::RebuildFieldLists(session, false, true);
    const double keptMs = Ms(t0, Clock::now());
    fw::GlView& view = *session.view;
    auto count = [&](int n) { return view.lists[n].list.commands.size(); };
    std::printf("lists: structures %zu and mesh overlay %zu commands in %.1f ms\n", count(fw::kStructureList),
                count(fw::kMeshList), structureMs);
    std::printf(
        "lists: %dx%d slice sampled with vectors, contours and texture in %.1f ms; "
        "contours and texture again from the kept slice in %.1f ms (vectors %zu, contours %zu commands)\n",
        1 << sliceN, 1 << sliceN, fieldMs, keptMs, count(fw::kVectorList), count(fw::kContourList));

    // The context is made only now, after the list building has been timed, and before the first
    // GL call, which needs a current context.
    if (!MakeContext(width, height)) {
        std::fprintf(stderr, "bench_display: no EGL context\n");
        return 2;
    }
    std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    fw::GlSceneRenderer renderer;
    renderer.initialise(nullptr);
    t0 = Clock::now();
    renderer.syncLists(view);
    // Without this, compiling work still queued in the driver would be charged to the first frame.
    glFinish();
    const double compileMs = Ms(t0, Clock::now());
    const fw::DrawList frame =
        fw::BuildFrame(view.settings, {view.airBoxSize, view.periodic, true, true}, width, height);
    renderer.drawFrame(frame); // the first frame pays for texture uploads
    glFinish();
    t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        renderer.drawFrame(frame);
        // Finishing each frame keeps frames from piling up in the queue, so the average is the
        // full cost of one.
        glFinish();
    }
    const double frameMs = Ms(t0, Clock::now()) / frames;
    std::printf("draw: lists compiled in %.1f ms; a frame (%dx%d, structures, mesh overlay, slice, vectors, "
                "contours, "
                "axes) in %.1f ms\n",
                compileMs, width, height, frameMs);
    // Each field list's part of the frame.
    for (int skip : {fw::kVectorList, fw::kSliceList, fw::kContourList}) {
        // A fresh copy on each pass, so that just one field list is off at a time. The compiled
        // lists stay as they are; only the frame built from the settings changes.
        fw::RenderSettings s = view.settings;
        if (skip == fw::kVectorList) s.showVectors = false;
        if (skip == fw::kSliceList) s.showMagnitude = false;
        if (skip == fw::kContourList) s.showContours = false;
        const fw::DrawList f = fw::BuildFrame(s, {view.airBoxSize, view.periodic, true, true}, width, height);
        // An untimed frame first, as for the full frame above.
        renderer.drawFrame(f);
        glFinish();
        t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            renderer.drawFrame(f);
            glFinish();
        }
        // This is the time of what remains; the list's own share is frameMs less this value. A
        // 12.0 ms frame that takes 9.5 ms without a list spends about 2.5 ms on it.
        std::printf("      without list %d: %.1f ms\n", skip, Ms(t0, Clock::now()) / frames);
    }

    // The structure and overlay primitives alone, both ways.
    fw::GlView only;
    {
        // Held only while the lists and settings are copied; the GL work below uses the copy and
        // needs no lock.
        std::lock_guard lock(view.mutex);
        only.lists[fw::kStructureList] = view.lists[fw::kStructureList];
        only.lists[fw::kMeshList] = view.lists[fw::kMeshList];
        only.settings = view.settings;
    }
    // Everything the peer does not draw is switched off, so that both sides are timed on the same
    // primitives.
    only.settings.showAxes = only.settings.showText = false;
    only.settings.showVectors = only.settings.showMagnitude = only.settings.showContours = false;
    fw::GlSceneRenderer geometry;
    geometry.initialise(nullptr);
    geometry.syncLists(only);
    const fw::DrawList geometryFrame = fw::BuildFrame(only.settings, {}, width, height);
    geometry.drawFrame(geometryFrame);
    glFinish();
    t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        geometry.drawFrame(geometryFrame);
        glFinish();
    }
    const double oursMs = Ms(t0, Clock::now()) / frames;
    Arrays a;
    // Taken from the same two lists that the geometry renderer compiled, so the peer gets the same
    // triangles and lines.
    Collect(only.lists[fw::kStructureList].list, a);
    Collect(only.lists[fw::kMeshList].list, a);
    fw::DrawList start;
    // Keeps the setup commands that come before the first CallList. With the list calls left in,
    // DrawPeer would draw the geometry twice, once from the display lists and once from the
    // arrays.
    for (const fw::DrawCommand& c : geometryFrame.commands) {
        if (c.op == fw::DrawOp::CallList) break;
        start.commands.push_back(c);
    }
    DrawPeer(start, geometry, a);
    t0 = Clock::now();
    for (int i = 0; i < frames; ++i) DrawPeer(start, geometry, a);
    const double peerMs = Ms(t0, Clock::now()) / frames;
    std::printf("structures + overlay (%zu triangles, %zu lines): display lists %.1f ms, vertex arrays "
                "(peer) %.1f ms, "
                "ratio %.2f\n",
                a.triangles.size() / 9, a.lines.size() / 6, oursMs, peerMs, oursMs / peerMs);
    geometry.release();
    renderer.release();
    return 0;
}
