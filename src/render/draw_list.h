// DrawList: a scene list recorded on the CPU (primitives, vertices, normals, material colours, state
// changes, bitmap text, textures, GLU cones) so that it can be built on any thread without a GL
// context and replayed later into a GL display list (render/gl).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

enum class DrawOp : std::uint8_t {
    Begin,         // i: Primitive
    End,
    Vertex,        // v[0..2]
    Normal,        // v[0..2]
    TexCoord,      // v[0..1]
    Colour,        // v[0..3]: front-and-back ambient-and-diffuse colour, shininess 0.1
    Specular,      // v[0..3]: front specular colour
    Enable,        // i: State
    Disable,       // i: State
    LineWidth,     // v[0]
    PointSize,     // v[0]
    RasterPos,     // v[0..2]
    Text,          // i: index into texts; drawn with the glyph lists at the raster position
    Cone,          // v: base radius, top radius, height, slices; i: stacks (a filled GLU cylinder)
    Texture,       // i: index into textures; loaded as level 0 and as a mipmap chain
    PushMatrix,
    PopMatrix,
    DepthMask,     // i: 1 depth writes on, 0 off
    Translate,     // v[0..2]
    Rotate,        // v[0]: degrees about (v[1], v[2], v[3])
    // Frame-level operations (used by the frame list, not inside compiled lists).
    Viewport,      // v: x, y, width, height
    Perspective,   // v: field of view (degrees), aspect, near, far; loads the projection matrix
    ModelViewIdentity,
    Clear,         // colour and depth buffers
    CallList,      // i: scene list number
    Flush,
    Ortho,         // v: left, right, bottom, top; loads the projection (near -1, far 1) and an identity model-view
    PlainColour,   // v[0..3]: the current colour (what unlit primitives and raster text take)
};

enum class Primitive : std::uint8_t { Points, Lines, LineLoop, LineStrip, Triangles, TriangleStrip, TriangleFan, Quads, Polygon };

enum class State : std::uint8_t { Lighting, Fog, Texture2D, DepthTest, CullFace, LineSmooth, Blend };

struct DrawCommand {
    DrawOp op;
    std::int32_t i = 0;
    double v[4] = {0, 0, 0, 0};
};

// An RGBA texture with repeat wrapping, linear-mipmap-linear filtering and replace mode.
struct TextureImage {
    int size = 0;                    // width in texels (and the height of a square texture)
    int height = 0;                  // height in texels when not square; 0: square
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row

    int rows() const { return height > 0 ? height : size; }
};

struct DrawList {
    std::vector<DrawCommand> commands;
    std::vector<std::string> texts;
    std::vector<TextureImage> textures;

    bool empty() const { return commands.empty(); }
    void clear() { *this = DrawList(); }
};

// Recording helpers, one per operation.
void DrawBegin(DrawList& l, Primitive p);
void DrawEnd(DrawList& l);
void DrawVertex(DrawList& l, double x, double y, double z);
void DrawNormal(DrawList& l, double x, double y, double z);
void DrawTexCoord(DrawList& l, double s, double t);
void DrawColour(DrawList& l, double r, double g, double b, double a);
void DrawSpecular(DrawList& l, double r, double g, double b, double a);
void DrawEnable(DrawList& l, State s);
void DrawDisable(DrawList& l, State s);
void DrawLineWidth(DrawList& l, double w);
void DrawPointSize(DrawList& l, double s);
void DrawRasterPos(DrawList& l, double x, double y, double z);
void DrawText(DrawList& l, std::string text);
void DrawCone(DrawList& l, double base, double top, double height, int slices, int stacks);
void DrawTexture(DrawList& l, TextureImage image);
void DrawPushMatrix(DrawList& l);
void DrawPopMatrix(DrawList& l);
void DrawDepthMask(DrawList& l, bool write);
void DrawTranslate(DrawList& l, double x, double y, double z);
void DrawRotate(DrawList& l, double degrees, double x, double y, double z);
void DrawViewport(DrawList& l, int x, int y, int width, int height);
void DrawPerspective(DrawList& l, double fovy, double aspect, double zNear, double zFar);
void DrawModelViewIdentity(DrawList& l);
void DrawClear(DrawList& l);
void DrawCallList(DrawList& l, int number);
void DrawFlush(DrawList& l);
void DrawOrtho(DrawList& l, double left, double right, double bottom, double top);
void DrawPlainColour(DrawList& l, double r, double g, double b, double a);

} // namespace fw
