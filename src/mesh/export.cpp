// WriteTetGen and WriteVtu.
#include "mesh/export.h"

#include <cstdio>
#include <memory>


namespace fw {

namespace {

// Writes a mesh as text, either as TetGen's three files or as one VTK XML grid, and builds two
// arrays that can go into the latter. Both writers divide positions by MeshScale and walk the
// elements from head() through next(), so rows and per-element values pair up by position in that
// walk. Open yields an owning handle whose deleter closes the file on early returns. On the normal
// path Finish takes the handle over, so that write and close errors reach the caller.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::string& name) {
    return File(std::fopen(name.c_str(), "w"));
}

// Closes the file and tells whether everything written reached it.
bool Finish(File f) {
    // The error flag is read before fclose, which ends the stream's life. The close must be
    // checked too, because it flushes buffered text and can fail there. release() keeps the
    // deleter from closing a second time.
    const bool ok = !std::ferror(f.get());
    return std::fclose(f.release()) == 0 && ok;
}

} // namespace

bool WriteTetGen(const Mesh& mesh, const std::string& prefix) {
    File node = Open(prefix + ".node"), ele = Open(prefix + ".ele"), face = Open(prefix + ".face");
    // Files that did open are closed by their handles here, but mode "w" has already created or
    // emptied them.
    if (!node || !ele || !face) return false;
    std::fprintf(node.get(), "%zu 3 0 0\n", mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vec3 p = mesh.vertices[i].position / MeshScale;
        std::fprintf(node.get(), "%zu %.17g %.17g %.17g\n", i + 1, p.x, p.y, p.z);
    }
    std::fprintf(ele.get(), "%d 4 1\n", mesh.elements.size());
    long k = 0;
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        // Vertex ids are zero-based indices into mesh.vertices, so adding 1 matches the node
        // numbers written above. The row number k counts the walk and is independent of the
        // element id.
        const Tetrahedron& t = mesh.elements[e];
        // V0..V3 with Orient3d(V1, V2, V3, V0) >= 0 is TetGen's positive order as it stands.
        std::fprintf(ele.get(), "%ld %d %d %d %d %d\n", ++k, t.v[0] + 1, t.v[1] + 1, t.v[2] + 1, t.v[3] + 1,
                     t.region);
    }
    long marked = 0;
    // The header holds the row count, so marked faces are counted before any row is written. The
    // test must match the one that skips faces below.
    mesh.faces.forEach([&](FaceId f) { marked += mesh.faces[f].marker != 0; });
    std::fprintf(face.get(), "%ld 1\n", marked);
    k = 0;
    for (FaceId f = mesh.faces.head(); f != kNull; f = mesh.faces.next(f)) {
        const MeshFace& mf = mesh.faces[f];
        if (mf.marker == 0) continue;
        std::fprintf(face.get(), "%ld %d %d %d %d\n", ++k, mf.v[0] + 1, mf.v[1] + 1, mf.v[2] + 1, mf.marker);
    }
    // Each file is finished before the results are combined, so one failure does not short-circuit
    // the others.
    const bool a = Finish(std::move(node)), b = Finish(std::move(ele)), c = Finish(std::move(face));
    return a && b && c;
}

namespace {

void WriteArray(std::FILE* f, const VtuArray& a) {
    std::fprintf(f,
                 "        <DataArray type=\"%s\" Name=\"%s\" NumberOfComponents=\"%d\" format=\"ascii\">\n",
                 a.integer ? "Int32" : "Float64", a.name.c_str(), a.components);
    // One tuple per line.
    const std::size_t n = static_cast<std::size_t>(a.components > 0 ? a.components : 1);
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (a.integer)
            std::fprintf(f, "%d", static_cast<int>(a.values[i]));
        else
            std::fprintf(f, "%.17g", a.values[i]);
        // With 3 components the line breaks after values 3, 6, 9. A component count of zero or
        // less is treated as 1, which avoids a modulo by zero.
        std::fputc((i + 1) % n == 0 ? '\n' : ' ', f);
    }
    std::fprintf(f, "        </DataArray>\n");
}

} // namespace

bool WriteVtu(const Mesh& mesh, const std::string& file, const std::vector<VtuArray>& cellData,
              const std::vector<VtuArray>& pointData) {
    File out = Open(file);
    if (!out) return false;
    std::FILE* f = out.get();
    std::fprintf(f, "<?xml version=\"1.0\"?>\n"
                    "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                    "  <UnstructuredGrid>\n");
    std::fprintf(f, "    <Piece NumberOfPoints=\"%zu\" NumberOfCells=\"%d\">\n", mesh.vertices.size(),
                 mesh.elements.size());
    std::fprintf(f, "      <Points>\n"
                    "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n");
    for (const MeshVertex& v : mesh.vertices) {
        const Vec3 p = v.position / MeshScale;
        std::fprintf(f, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
    }
    std::fprintf(f, "        </DataArray>\n      </Points>\n      <Cells>\n"
                    "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n");
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        const Tetrahedron& t = mesh.elements[e];
        // VTK point indices start at 0, so ids go out unchanged, unlike in WriteTetGen.
        std::fprintf(f, "%d %d %d %d\n", t.v[0], t.v[1], t.v[2], t.v[3]);
    }
    std::fprintf(f, "        </DataArray>\n"
                    "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n");
    // An offset is the end of a cell's entries in the connectivity list: three tetrahedra give 4 8
    // 12.
    for (int i = 1; i <= mesh.elements.size(); ++i) std::fprintf(f, "%d%c", 4 * i, i % 16 == 0 ? '\n' : ' ');
    std::fprintf(f, "\n        </DataArray>\n"
                    "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n");
    // 10 is VTK's cell type for a linear tetrahedron.
    for (int i = 1; i <= mesh.elements.size(); ++i) std::fprintf(f, "10%c", i % 32 == 0 ? '\n' : ' ');
    std::fprintf(f, "\n        </DataArray>\n      </Cells>\n");
    // Array lengths are not checked against the cell or point count, so the caller must supply
    // matching ones.
    auto section = [&](const char* tag, const std::vector<VtuArray>& arrays) {
        if (arrays.empty()) return;
        std::fprintf(f, "      <%s>\n", tag);
        for (const VtuArray& a : arrays) WriteArray(f, a);
        std::fprintf(f, "      </%s>\n", tag);
    };
    section("CellData", cellData);
    section("PointData", pointData);
    std::fprintf(f, "    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n");
    return Finish(std::move(out));
}

VtuArray RegionArray(const Mesh& mesh) {
    VtuArray a{"region", 1, true, {}};
    a.values.reserve(static_cast<std::size_t>(mesh.elements.size()));
    // Same walk as the connectivity in WriteVtu, so each value lands on its own cell.
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e))
        a.values.push_back(mesh.elements[e].region);
    return a;
}

VtuArray VertexFluxDensityArray(const Mesh& mesh) {
    VtuArray a{"B", 3, false, {}};
    a.values.reserve(3 * mesh.vertices.size());
    for (const MeshVertex& v : mesh.vertices)
        a.values.insert(a.values.end(), {v.nodalValue.x, v.nodalValue.y, v.nodalValue.z});
    return a;
}

} // namespace fw
