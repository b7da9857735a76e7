// Structure creation: the structure transform, the plain polygon (Patch) inserted into the mesh, the
// charge polygon turned into charge sheets, the hexahedron and cylinder made of such polygons, and the
// script vertex forced into the mesh.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "common/vec3.h"
#include "mesh/mesh.h"

namespace fw {

// Turns each point by the angles (radians): about x by ax, then about z by az, then about y by ay:
// y1 = y cos ax + z sin ax, z1 = z cos ax - y sin ax; x2 = x cos az + y1 sin az, y' = y1 cos az - x sin az;
// x' = x2 cos ay - z1 sin ay, z' = x2 sin ay + z1 cos ay.
void RotateByAngles(std::span<Vec3> points, const Vec3& angles);

// The structure transform on a copy of the points: the local rotation (about the script origin), then the
// translation, then the global rotation (about the origin); a zero rotation is skipped.
std::vector<Vec3> TransformStructure(const Mesh& mesh, std::span<const Vec3> points);

// Registers a polygon (script units, transformed) for the structure display: nothing when the material has
// no display colour. Returns the polygon's index in mesh.displayPolygons, or -1.
int RegisterDisplayPolygon(Mesh& mesh, std::span<const Vec3> points, int material, bool charge);

// Inserts the polygon (script units) as a structure surface: corners inserted with a new BoundaryID (or
// reused when they exist), a Patch, its edges and its PatchMaterialPair; a polygon whose corners all exist
// and bound an earlier Patch changes that Patch's materials instead. withMidpoint also inserts the mean of
// the corners. vertexOut receives the corner vertices. False after a message box. While the Mesh defers
// structures the polygon only waits in mesh.deferred (vertexOut then receives nothing).
bool AddPatch(Mesh& mesh, std::span<const Vec3> points, int material, bool withMidpoint,
              std::vector<VertexId>* vertexOut = nullptr);

// The insertion part of AddPatch, for a polygon already transformed, checked and in mesh units.
// coincideWith -1 looks for an earlier Patch the corners bound (as AddPatch does); 0 makes a new Patch even
// when every corner exists; a BoundaryID takes the polygon as that Patch's surface made again.
bool InsertPolygon(Mesh& mesh, std::span<const Vec3> points, int material, bool withMidpoint,
                   std::vector<VertexId>* vertexOut = nullptr, int coincideWith = -1);

// Turns the polygon (script units) into charge sheets of the material's magnetisation with the Shape ID.
void AddChargePolygon(Mesh& mesh, std::span<const Vec3> points, int material, int shapeID);

// The six quadrilateral faces of the hexahedron V1..V8 as Patches (plain) or charge polygons of one shape
// (charge; the shape counter then goes up). False when a Patch failed.
bool CreateHexahedron(Mesh& mesh, const std::array<Vec3, 8>& corners, int material, bool charge);

// The elliptic cylinder about z from -length to +length: two caps and `segments` side quadrilaterals.
// False when a Patch failed.
bool CreateCylinderShape(Mesh& mesh, double radius, double length, int segments, double ellipse, int material,
                         bool charge);

// Inserts a vertex at position (script units, no transform, no air-box check) with a cavity check; a
// non-zero boundaryID is then added to it.
void CreateVertex(Mesh& mesh, const Vec3& position, int boundaryID);
// The insertion part of CreateVertex.
void InsertScriptVertex(Mesh& mesh, const Vec3& position, int boundaryID);

} // namespace fw
