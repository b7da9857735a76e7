// The VRML subset reader: what it accepts, every refusal, the file messages, and an import compared
// with the same faces created by CreatePatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "model/material.h"
#include "script/script_fixture.h"
#include "session/vrml_import.h"

namespace fw {
namespace {

// The vertices stand one to a line because line ends decide how many are allowed: the five inside
// the brackets are enough for four vertices. The text serves both the parser test and the file
// test.
const char* const kVrml1Square = "#VRML V1.0 ascii\n"
                                 "Separator {\n"
                                 "  Coordinate3 { point [\n"
                                 "    0 0 0,\n"
                                 "    1 0 0,\n"
                                 "    1 1 0,\n"
                                 "    0 1 0\n"
                                 "  ] }\n"
                                 "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n"
                                 "}\n";

// Each row is parsed into a new model and compared with the vertices and faces written out beside
// it.
TEST(VrmlReader, AcceptsTheSubset) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<Vec3> vertices;
        std::vector<std::vector<int>> faces;
    };
    // The first two rows share these corners: one reads them as a single four-sided face, the
    // other as two triangles along the diagonal from 0 to 2.
    const std::vector<Vec3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // In the row with two shapes, the vertices of both go into one list and the indices of the
    // second are shifted by the three already there, so 2, 1, 0 becomes 5, 4, 3. This must work
    // although its coordIndex stands before its points. In the last row, the two line ends and
    // eight commas allow ten vertices, ample for the three given.
    const std::vector<Row> rows = {
        {"VRML 1 with commas", kVrml1Square, square, {{0, 1, 2, 3}}},
        // CR LF and lone CR end lines, tabs are spaces, comments go, ";" separates words.
        {"line ends, tabs, comments",
         "Coordinate3 {\tpoint [ # four corners\r\n0 0 0\r1 0 0;\r\n1\t1 0 # third\r\n0 1 0\r\n] }\r"
         "IndexedFaceSet{coordIndex[0 1 2 -1 0 2 3 -1]}",
         square,
         {{0, 1, 2}, {0, 2, 3}}},
        // VRML 2: the coordinates inside each IndexedFaceSet, coordIndex before or after them.
        {"two shapes",
         "#VRML V2.0 utf8\n"
         "Shape { geometry IndexedFaceSet { coord Coordinate { point [\n0 0 0,\n1 0 0,\n0 1 0\n] }\n"
         "  coordIndex [ 0, 1, 2, -1 ] } }\n"
         "Shape { geometry IndexedFaceSet { coordIndex [ 2, 1, 0, -1 ]\n"
         "  coord Coordinate { point [\n5 5 5,\n6 5 5,\n5 6 5\n] } } }\n",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
         {{0, 1, 2}, {5, 4, 3}}},
        {"numbers joined by commas",
         "Coordinate3 { point [\n0,0,0,1,0,0,0,1,0\n] }\nIndexedFaceSet { coordIndex [0,1,2,-1] }",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 1, 2}}},
    };
    for (const Row& row : rows) {
        VrmlModel m;
        std::string error;
        ASSERT_TRUE(ParseVrml(row.text, m, error)) << row.name << ": " << error;
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(m.vertices.size(), row.vertices.size()) << row.name;
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            // Exact comparison is right here, since the small whole numbers in the rows have exact
            // doubles.
            EXPECT_EQ(m.vertices[i].x, row.vertices[i].x) << row.name << " " << i;
            EXPECT_EQ(m.vertices[i].y, row.vertices[i].y) << row.name << " " << i;
            EXPECT_EQ(m.vertices[i].z, row.vertices[i].z) << row.name << " " << i;
        }
        // The order of the indices within a face counts as well, so a reader that turned a face
        // round would fail.
        EXPECT_EQ(m.faces, row.faces) << row.name;
    }
}

// Each row must give exactly one message, and parsing must leave nothing usable behind.
TEST(VrmlReader, RefusesWithItsMessages) {
    // With three vertices the valid indices are 0 to 2, so 3 is refused. Only -1 ends a face; -2
    // is treated as an index out of range. The incomplete list holds five numbers, one whole
    // vertex and two left over.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"IndexedFaceSet { coordIndex [ 0 1 2 -1 ] }",
         "WRML Error: Cannot find vertex list 'Coordinate3 { }'"},
        {"Coordinate3 { point [\n0 0 0\n1 0 0\n0 1 0\n] }",
         "WRML Error: Cannot find face list 'IndexedFaceSet { }'"},
        // A list is allowed as many vertices as it has line ends (a comma before a line end counting once)
        // plus commas elsewhere: three triples on one line without commas are too many.
        {"Coordinate3 { point [ 0 0 0 1 0 0 0 1 0 ] }\nIndexedFaceSet { coordIndex [0 1 2 -1] }",
         "Vertex entry error: Too many vertices within [ ]"},
        {"Coordinate3 { point [ 0 0 0,\n1 0 0 0 1 0 ] }\nIndexedFaceSet { coordIndex [0 1 2 -1] }",
         "Vertex entry error: Too many vertices within [ ]"},
        // Faces are as many as the -1 entries: a face left open is one too many.
        {"Coordinate3 { point [\n0 0 0\n1 0 0\n0 1 0\n] }\nIndexedFaceSet { coordIndex [0 1 2 -1 2 1 0] }",
         "Face entry error: Too many faces within [ ]"},
        // Unsafe or unreadable input is refused before anything is made of it.
        {"Coordinate3 { point [\n0 0 0\n1 0 0\n0 1 0\n] }\nIndexedFaceSet { coordIndex [0 1 3 -1] }",
         "Face entry error: Vertex index out of range within [ ]"},
        {"Coordinate3 { point [\n0 0 0\n1 0 0\n0 1 0\n] }\nIndexedFaceSet { coordIndex [0 -2 1 -1] }",
         "Face entry error: Vertex index out of range within [ ]"},
        {"Coordinate3 { point [\n0 0 0\n1 0 0\n0 1 0\n] }\nIndexedFaceSet { coordIndex [0 1 -1] }",
         "Face entry error: Face with less than three vertices within [ ]"},
        {"Coordinate3 { point [\n0 0 0\n1 0\n] }\nIndexedFaceSet { coordIndex [0 1 2 -1] }",
         "Vertex entry error: Incomplete vertex within [ ]"},
        {"Coordinate3 { point [\n0 0 zero\n] }\nIndexedFaceSet { coordIndex [0 1 2 -1] }",
         "Vertex entry error: Cannot read number 'zero' within [ ]"},
        {"Coordinate3 { point [\n0 0 0\n1 0 0\n0 1 0\n] }\nIndexedFaceSet { coordIndex [0 1 x -1] }",
         "Face entry error: Cannot read index 'x' within [ ]"},
    };
    for (const auto& [text, message] : rows) {
        VrmlModel m;
        std::string error;
        EXPECT_FALSE(ParseVrml(text, m, error)) << text;
        EXPECT_EQ(error, message) << text;
        // Several rows fail in the face list after their vertices were read without trouble. Those
        // vertices must not reach the caller either.
        EXPECT_TRUE(m.vertices.empty() && m.faces.empty()) << text;
    }
}

// One good read and three failing ones share a host, so the boxes show which calls reported
// something and in what order.
TEST(VrmlReader, FileFailuresAndRefusalsAreShown) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "fluxwise_vrml_reader";
    fs::create_directories(dir);
    const std::string good = (dir / "square.wrl").string(), bad = (dir / "bad.wrl").string();
    // The unnamed stream closes at the end of the statement, so the text is on disk before it is
    // read. Binary mode keeps the line ends as written.
    std::ofstream(good, std::ios::binary) << kVrml1Square;
    // This text has a valid vertex list but no faces, so the file opens and the refusal comes from
    // the parser.
    std::ofstream(bad, std::ios::binary) << "Coordinate3 { point [\n0 0 0\n] }";
    RecordingHost host;
    Reporter rep{&host, nullptr};
    // The same model is passed to every read, so the good file's face is still a possible leftover
    // when the later reads fail.
    VrmlModel m;
    EXPECT_TRUE(ReadVrmlFile(good, rep, m));
    EXPECT_EQ(m.faces.size(), 1u);
    EXPECT_FALSE(ReadVrmlFile((dir / "missing.wrl").string(), rep, m));
    EXPECT_FALSE(ReadVrmlFile(dir.string(), rep, m)); // a folder is no file
    EXPECT_FALSE(ReadVrmlFile(bad, rep, m));
    // The model held one face after the first read, so a failed read must clear the old contents
    // and not just add nothing.
    EXPECT_TRUE(m.faces.empty());
    const auto boxes = host.messages();
    // Four reads give three boxes: a successful read stays silent.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Cannot Open File " + (dir / "missing.wrl").string() + "!");
    EXPECT_EQ(boxes[0].caption, "Fluxwise");
    EXPECT_EQ(boxes[0].icon, Icon::Error);
    EXPECT_EQ(boxes[1].text, "Cannot Open File " + dir.string() + "!");
    // A file that opens but is refused is reported as a script warning with the parser's message
    // after the prefix, whereas one that cannot be opened gets an error box with the plain
    // caption.
    EXPECT_EQ(boxes[2].text, "SCRIPT: Error\nWRML Error: Cannot find face list 'IndexedFaceSet { }'");
    EXPECT_EQ(boxes[2].caption, "Fluxwise: SCRIPT Error");
    EXPECT_EQ(boxes[2].icon, Icon::Warning);
    fs::remove_all(dir);
}

// The corners of every display polygon, in order.
std::vector<std::vector<Vec3>> Polygons(const Mesh& mesh) {
    std::vector<std::vector<Vec3>> out;
    // The corners are copied, so the result does not depend on the mesh afterwards.
    for (const DisplayPolygon& p : mesh.displayPolygons) out.push_back(p.vertices);
    return out;
}

// The import is checked in two ways: first the settings and the material it leaves in the session,
// then its geometry against a second session where a script builds the same two faces.
TEST(VrmlImport, CreatesThePatchesThatCreatePatchWould) {
    // Two faces of a unit cube, scaled by 0.01, turned and moved.
    const char* text = "Coordinate3 { point [\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n] }\n"
                       "IndexedFaceSet { coordIndex [ 0 1 2 3 -1 0 1 5 4 -1 ] }";
    VrmlModel model;
    std::string error;
    ASSERT_TRUE(ParseVrml(text, model, error)) << error;

    testing::ScriptFixture imported;
    // The value is unlike the translation in the parameters, so the check for 9 further down tells
    // a restored transform from one left over by the import.
    imported.session.mesh->translation = Vec3(9, 9, 9); // the Session's own transform comes back afterwards
    // Air takes index 0, so the imported material lands at index 1, the same index the script
    // passes to CreatePatch.
    ASSERT_TRUE(imported.run("AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"));
    VrmlImportParameters p;
    p.airBoxSize = 0.1;
    p.volumeBound = 0.0000001;
    p.angleRatio = 2;
    p.scaling = 0.01;
    p.mu = 1000;
    p.magnetisation = Vec3(0, 0, 1.2);
    p.current = Vec3(1, 2, 3);
    p.colour = Vec3(1, 0, 0);
    p.rotation = Vec3(0.1, 0.2, 0.3);
    p.translation = Vec3(0.01, 0.02, 0.005);
    // The result is 2, one for each face of the model.
    EXPECT_EQ(ImportVrml(imported.session, model, p), 2);
    Session& s = imported.session;
    EXPECT_TRUE(s.meshStarted);
    // The single air box size is applied to the axes alike.
    EXPECT_EQ(s.mesh->meshSize.x, 0.1);
    EXPECT_EQ(s.mesh->meshSize.z, 0.1);
    // The volume bound is stored multiplied by 1e12, so 1e-7 becomes 1e5.
    EXPECT_DOUBLE_EQ(s.mesh->volumeBound, 0.0000001 * 1e12);
    EXPECT_EQ(s.mesh->angleRatio, 2);
    EXPECT_EQ(s.mesh->translation.x, 9);
    ASSERT_EQ(s.solver->materials.count(), 2);
    const Material& m = s.solver->materials.materials[1];
    EXPECT_EQ(m.mu, 1000);
    // The magnetisation is converted from tesla to A/m, while the current density on the next line
    // is stored as given.
    EXPECT_DOUBLE_EQ(m.m.z, 1.2 * kTeslaToAm);
    EXPECT_EQ(m.j.y, 2);
    ASSERT_TRUE(m.colour.has_value());
    EXPECT_EQ((*m.colour)[0], 1.0f);
    EXPECT_EQ((*m.colour)[1], 0.0f);

    // The same two faces through the script's own structure built-ins.
    testing::ScriptFixture scripted;
    // The arrays hold corners already scaled by 0.01. x = 0, 0.01, 0.01, 0 and y = 0, 0, 0.01,
    // 0.01 with z zero give face 0 1 2 3. Swapping y and z in the second call gives 0 1 5 4.
    // SetTransform has to run before the patches, with the translation first and the rotation
    // last, to match the import parameters.
    ASSERT_TRUE(scripted.run(
        "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
        "AddMaterial(\"M\", 1000, [1,2,3], [0,0,1.2], [1,0,0]);"
        "SetGlobal(\"MESH_SIZE\", [0.1,0.1,0.1]);"
        "SetTransform([0.01,0.02,0.005], [0,0,0], [0.1,0.2,0.3]);"
        "x = Array(4); y = Array(4); z = Array(4); x[1] = 0.01; x[2] = 0.01; y[2] = 0.01; y[3] = 0.01;"
        "CreatePatch(1, x, y, z);"
        "CreatePatch(1, x, z, y);"));
    // The message is only evaluated when the assertion fails, that is, when there is a first text
    // to show.
    ASSERT_TRUE(scripted.texts().empty()) << scripted.texts().front();
    // Equal vertex counts also show that both routes treat the edge shared by the two faces in the
    // same way.
    EXPECT_EQ(s.mesh->patches.size(), scripted.session.mesh->patches.size());
    EXPECT_EQ(s.mesh->vertices.size(), scripted.session.mesh->vertices.size());
    const auto a = Polygons(*s.mesh), b = Polygons(*scripted.session.mesh);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (size_t i = 0; i < a.size(); ++i) {
        // The corner counts must match before the inner loop indexes both polygons with k.
        ASSERT_EQ(a[i].size(), b[i].size());
        for (size_t k = 0; k < a[i].size(); ++k) {
            // The two routes may round differently in the last digits, so a tiny difference is
            // allowed. Corners are compared by position in the list, so their order must agree as
            // well.
            EXPECT_NEAR(a[i][k].x, b[i][k].x, 1e-15);
            EXPECT_NEAR(a[i][k].y, b[i][k].y, 1e-15);
            EXPECT_NEAR(a[i][k].z, b[i][k].z, 1e-15);
        }
    }
}

} // namespace
} // namespace fw
