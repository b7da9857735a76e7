// DrawList recording.
#include "render/draw_list.h"

#include <utility>

namespace fw {

namespace {

// Turns each drawing call into plain data: every helper appends one DrawCommand to the caller's
// list through Put, and no graphics call is made here. Operands land in the integer i or in the
// four doubles v at the positions that the DrawOp comments fix, and those a helper does not pass
// stay zero. Texts and textures go into side vectors of the list, with the command holding only an
// index. Nesting and order are not checked, so callers must pair begin with end and push with pop
// themselves.
void Put(DrawList& l, DrawOp op, std::int32_t i = 0, double a = 0, double b = 0, double c = 0, double d = 0) {
    l.commands.push_back(DrawCommand{op, i, {a, b, c, d}});
}

} // namespace

void DrawBegin(DrawList& l, Primitive p) { Put(l, DrawOp::Begin, static_cast<std::int32_t>(p)); }
void DrawEnd(DrawList& l) { Put(l, DrawOp::End); }
void DrawVertex(DrawList& l, double x, double y, double z) { Put(l, DrawOp::Vertex, 0, x, y, z); }
void DrawNormal(DrawList& l, double x, double y, double z) { Put(l, DrawOp::Normal, 0, x, y, z); }
void DrawTexCoord(DrawList& l, double s, double t) { Put(l, DrawOp::TexCoord, 0, s, t); }
void DrawColour(DrawList& l, double r, double g, double b, double a) { Put(l, DrawOp::Colour, 0, r, g, b, a); }
void DrawSpecular(DrawList& l, double r, double g, double b, double a) { Put(l, DrawOp::Specular, 0, r, g, b, a); }
void DrawEnable(DrawList& l, State s) { Put(l, DrawOp::Enable, static_cast<std::int32_t>(s)); }
void DrawDisable(DrawList& l, State s) { Put(l, DrawOp::Disable, static_cast<std::int32_t>(s)); }
void DrawLineWidth(DrawList& l, double w) { Put(l, DrawOp::LineWidth, 0, w); }
void DrawPointSize(DrawList& l, double s) { Put(l, DrawOp::PointSize, 0, s); }
void DrawRasterPos(DrawList& l, double x, double y, double z) { Put(l, DrawOp::RasterPos, 0, x, y, z); }

void DrawText(DrawList& l, std::string text) {
    // The index is the size before the push, which is the slot the text is about to take: the
    // first text gets 0. Pushing first would make each command point one past its text.
    Put(l, DrawOp::Text, static_cast<std::int32_t>(l.texts.size()));
    l.texts.push_back(std::move(text));
}

void DrawCone(DrawList& l, double base, double top, double height, int slices, int stacks) {
    // The three dimensions fill v[0..2], so slices travels as a double in v[3] and stacks takes
    // the integer operand.
    Put(l, DrawOp::Cone, stacks, base, top, height, slices);
}

void DrawTexture(DrawList& l, TextureImage image) {
    // Same order as for texts: index first, then the push. The image is moved in, so its texels
    // are not copied again.
    Put(l, DrawOp::Texture, static_cast<std::int32_t>(l.textures.size()));
    l.textures.push_back(std::move(image));
}

void DrawPushMatrix(DrawList& l) { Put(l, DrawOp::PushMatrix); }
void DrawPopMatrix(DrawList& l) { Put(l, DrawOp::PopMatrix); }
void DrawDepthMask(DrawList& l, bool write) { Put(l, DrawOp::DepthMask, write ? 1 : 0); }
void DrawTranslate(DrawList& l, double x, double y, double z) { Put(l, DrawOp::Translate, 0, x, y, z); }
void DrawRotate(DrawList& l, double degrees, double x, double y, double z) {
    Put(l, DrawOp::Rotate, 0, degrees, x, y, z);
}
void DrawViewport(DrawList& l, int x, int y, int width, int height) {
    Put(l, DrawOp::Viewport, 0, x, y, width, height);
}
void DrawPerspective(DrawList& l, double fovy, double aspect, double zNear, double zFar) {
    Put(l, DrawOp::Perspective, 0, fovy, aspect, zNear, zFar);
}
void DrawModelViewIdentity(DrawList& l) { Put(l, DrawOp::ModelViewIdentity); }
void DrawClear(DrawList& l) { Put(l, DrawOp::Clear); }
// Only the number is recorded, not the commands of the list it names.
void DrawCallList(DrawList& l, int number) { Put(l, DrawOp::CallList, number); }
void DrawFlush(DrawList& l) { Put(l, DrawOp::Flush); }
void DrawOrtho(DrawList& l, double left, double right, double bottom, double top) {
    Put(l, DrawOp::Ortho, 0, left, right, bottom, top);
}
void DrawPlainColour(DrawList& l, double r, double g, double b, double a) { Put(l, DrawOp::PlainColour, 0, r, g, b, a); }

} // namespace fw
