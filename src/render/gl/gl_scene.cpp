// Legacy OpenGL replay of draw lists, the fixed state and the glyph lists.
#include "render/gl/gl_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace fw {

namespace {

// Turns recorded draw commands into OpenGL 1.1 and GLU calls. GlSceneRenderer::initialise sets the
// fixed state, reserves names for the scene lists and compiles a display list per glyph. After
// that syncLists replays the changed scene lists into display lists, and drawFrame replays a frame
// list directly, which calls the compiled ones by number. Both go through replay, so a command
// behaves the same whether it is compiled or executed at once. The list names, the quadric and the
// compiled versions are shared between these steps, so initialise has to come first.
constexpr int kGlyphCount = 255;

// The command carries the primitive as a plain integer; a number outside the enum falls through
// the switch and draws as points.
GLenum GlPrimitive(std::int32_t p) {
    switch (static_cast<Primitive>(p)) {
    case Primitive::Points: return GL_POINTS;
    case Primitive::Lines: return GL_LINES;
    case Primitive::LineLoop: return GL_LINE_LOOP;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    case Primitive::Triangles: return GL_TRIANGLES;
    case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Primitive::TriangleFan: return GL_TRIANGLE_FAN;
    case Primitive::Quads: return GL_QUADS;
    case Primitive::Polygon: return GL_POLYGON;
    }
    return GL_POINTS;
}

GLenum GlState(std::int32_t s) {
    switch (static_cast<State>(s)) {
    case State::Lighting: return GL_LIGHTING;
    case State::Fog: return GL_FOG;
    case State::Texture2D: return GL_TEXTURE_2D;
    case State::DepthTest: return GL_DEPTH_TEST;
    case State::CullFace: return GL_CULL_FACE;
    case State::LineSmooth: return GL_LINE_SMOOTH;
    case State::Blend: return GL_BLEND;
    }
    return GL_LIGHTING;
}

// With lighting on, glColor has no effect on lit geometry, so a recorded colour is set as the
// ambient and diffuse material of both faces.
void Material(const double* v) {
    const GLfloat c[4] = {GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), GLfloat(v[3])};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.1f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
}

// No texture object is bound here, so the image goes to whichever one is current. Inside glNewList
// the texels are copied at compile time, so the caller's buffer may go afterwards, and each call
// of that list loads the image again.
void LoadTexture(const TextureImage& t) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // GL_REPLACE takes colour and alpha from the texel and ignores the lit colour, so a texel with
    // alpha 0 blends away completely.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Keeps GL from reading past the buffer: 64 x 64 texels need 16384 bytes. A shorter or empty
    // image is skipped, and the texture loaded before stays in place.
    if (t.size < 1 || t.rows() < 1 || t.rgba.size() < static_cast<size_t>(t.size) * t.rows() * 4) return;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.size, t.rows(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, t.size, t.rows(), GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
}

void FixedState() {
    // Glyph rows are padded to whole bytes only. A glyph 10 pixels wide has 2 bytes per row, and
    // the GL default alignment of 4 would step 4 bytes and shear it. Must be set before the glyph
    // lists are compiled.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(0.5f);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glClearColor(1, 1, 1, 1);
    const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHTING);
    // The light is placed with an identity model-view, so it moves with the camera.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[4] = {0.8f, 0.8f, 0.8f, 0}, position[4] = {0, 0, 25, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
    glLightfv(GL_LIGHT0, GL_SPECULAR, light);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    // Divides the light's contribution by 3 at any distance, as the linear and quadratic terms
    // keep their default of 0: 0.8 becomes about 0.27.
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 3);
    glEnable(GL_LIGHT0);
    const GLfloat white[4] = {1, 1, 1, 1};
    // Only the fog parameters are set here; lists switch fog on and off. At eye distance 75,
    // halfway from 50 to 100, a colour is mixed half with white.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 50);
    glFogf(GL_FOG_END, 100);
    glFogfv(GL_FOG_COLOR, white);
}

} // namespace

GlSceneRenderer::~GlSceneRenderer() = default;

// Can be called again, since it releases the earlier objects first. Compiled versions go back to
// 0, and stored lists are numbered from 1, so every list stored so far is compiled at the next
// syncLists. A list that was never stored also has version 0 and is skipped; calling its undefined
// GL list does nothing. On a false return for missing glyphs the scene lists and the quadric are
// already set up.
bool GlSceneRenderer::initialise(const GlyphSet* glyphs) {
    release();
    FixedState();
    listBase_ = glGenLists(kSceneListCount);
    quadric_ = gluNewQuadric();
    for (auto& v : versions_) v = 0;
    if (!glyphs || glyphs->glyphs.size() < static_cast<size_t>(kGlyphCount)) return false;
    glyphBase_ = glGenLists(kGlyphCount);
    if (glyphBase_ == 0) return false;
    for (int c = 0; c < kGlyphCount; ++c) {
        const Glyph& g = glyphs->glyphs[c];
        glNewList(glyphBase_ + c, GL_COMPILE);
        // The advance is part of the compiled glyph, so calling several glyph lists in a row lays
        // out a line of text without further positioning.
        glBitmap(g.width, g.height, g.xOrigin, g.yOrigin, g.advance, 0, g.bits.empty() ? nullptr : g.bits.data());
        glEndList();
    }
    return true;
}

// Holds the view's lock while compiling, because another thread may replace lists. The caller must
// not hold it already, as the mutex is not recursive.
void GlSceneRenderer::syncLists(const GlView& view) {
    if (!listBase_) return;
    std::lock_guard lock(view.mutex);
    for (int n = 0; n < kSceneListCount; ++n) {
        const SceneList& s = view.lists[n];
        if (s.version == versions_[n]) continue;
        glNewList(listBase_ + n, GL_COMPILE);
        replay(s.list);
        glEndList();
        versions_[n] = s.version;
    }
}

void GlSceneRenderer::drawFrame(const DrawList& frame) {
    if (!listBase_) return;
    replay(frame);
}

// The colour mask lets the clear write alpha only, so red, green and blue stay as drawn. The clear
// colour is saved and put back because the Clear command of the next frame relies on it.
void GlSceneRenderer::makeOpaque() {
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

// Zeroing the names makes a second call do nothing and makes syncLists and drawFrame return early
// until initialise runs again.
void GlSceneRenderer::release() {
    if (listBase_) glDeleteLists(listBase_, kSceneListCount);
    if (glyphBase_) glDeleteLists(glyphBase_, kGlyphCount);
    if (quadric_) gluDeleteQuadric(quadric_);
    listBase_ = glyphBase_ = 0;
    quadric_ = nullptr;
}

void GlSceneRenderer::replay(const DrawList& list) {
    for (const DrawCommand& c : list.commands) {
        const double* v = c.v;
        switch (c.op) {
        case DrawOp::Begin: glBegin(GlPrimitive(c.i)); break;
        case DrawOp::End: glEnd(); break;
        case DrawOp::Vertex: glVertex3d(v[0], v[1], v[2]); break;
        case DrawOp::Normal: glNormal3d(v[0], v[1], v[2]); break;
        case DrawOp::TexCoord: glTexCoord2d(v[0], v[1]); break;
        case DrawOp::Colour: Material(v); break;
        case DrawOp::Specular: {
            const GLfloat s[4] = {GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), GLfloat(v[3])};
            glMaterialfv(GL_FRONT, GL_SPECULAR, s);
            break;
        }
        case DrawOp::Enable: glEnable(GlState(c.i)); break;
        case DrawOp::Disable: glDisable(GlState(c.i)); break;
        case DrawOp::LineWidth: glLineWidth(GLfloat(v[0])); break;
        case DrawOp::PointSize: glPointSize(GLfloat(v[0])); break;
        case DrawOp::RasterPos: glRasterPos3d(v[0], v[1], v[2]); break;
        case DrawOp::Text: {
            if (!glyphBase_) break;
            const std::string& t = list.texts[c.i];
            glListBase(glyphBase_);
            // Each byte of the text is added to the list base, so 'A' (65) calls glyphBase_ + 65.
            glCallLists(static_cast<GLsizei>(t.size()), GL_UNSIGNED_BYTE, t.data());
            glListBase(0);
            break;
        }
        case DrawOp::Cone:
            gluQuadricDrawStyle(quadric_, GLU_FILL);
            gluQuadricOrientation(quadric_, GLU_OUTSIDE);
            // v holds base radius, top radius, height and slices, and c.i the stacks. GLU builds
            // the shape along +z from the current origin, so the recorder has to rotate it for
            // other directions.
            gluCylinder(quadric_, v[0], v[1], v[2], static_cast<GLint>(v[3]), c.i);
            break;
        case DrawOp::Texture: LoadTexture(list.textures[c.i]); break;
        case DrawOp::PushMatrix: glPushMatrix(); break;
        case DrawOp::PopMatrix: glPopMatrix(); break;
        case DrawOp::DepthMask: glDepthMask(c.i ? GL_TRUE : GL_FALSE); break;
        case DrawOp::Translate: glTranslated(v[0], v[1], v[2]); break;
        case DrawOp::Rotate: glRotated(v[0], v[1], v[2], v[3]); break;
        case DrawOp::Viewport:
            glViewport(GLint(v[0]), GLint(v[1]), GLsizei(v[2]), GLsizei(v[3]));
            break;
        case DrawOp::Perspective:
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluPerspective(v[0], v[1], v[2], v[3]);
            // Back to the model-view matrix, or the Translate and Rotate commands that follow
            // would change the projection.
            glMatrixMode(GL_MODELVIEW);
            break;
        case DrawOp::ModelViewIdentity:
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            break;
        case DrawOp::Clear: glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); break;
        case DrawOp::CallList:
            // The range check keeps a wrong number from calling a glyph list or another GL name.
            if (c.i >= 0 && c.i < kSceneListCount) glCallList(listBase_ + c.i);
            break;
        case DrawOp::Flush: glFlush(); break;
        case DrawOp::Ortho:
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(v[0], v[1], v[2], v[3], -1, 1);
            glMatrixMode(GL_MODELVIEW);
            // The model-view is reset too and not saved, so commands after Ortho work in its flat
            // coordinates.
            glLoadIdentity();
            break;
        case DrawOp::PlainColour: glColor4d(v[0], v[1], v[2], v[3]); break;
        }
    }
}

} // namespace fw
