// The structure transform, RotateByAngles, the display registration, AddPatch, AddChargePolygon,
// CreateHexahedron, CreateCylinderShape and CreateVertex.
#include "mesh/structures.h"

#include <algorithm>
#include <cmath>

#include "model/solid_polygons.h"
#include "mesh/contacts.h"
#include "mesh/insertion.h"
#include "mesh/recovery.h"
#include "model/boundary_ids.h"
#include "model/units.h"

namespace fw {

namespace {

constexpr double kCoincidence = 0.0001; // mesh units

bool IsZero(const Vec3& v) {
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// The Patch ID the corners share, if they bound an earlier Patch: the smallest ID common to all corners that
// has a PatchMaterialPair (7 .. lastBoundaryID). Air-box sides and IDs a script gave through CreateVertex
// select no pair of their own and count as no common Patch.
int CommonPatchID(const Mesh& mesh, const std::vector<VertexId>& corners) {
    for (int id : mesh.vertices[static_cast<std::size_t>(corners[0])].boundaryIDs) {
        if (id < kFirstPatchID || id > mesh.lastBoundaryID) continue;
        bool all = true;
        for (std::size_t j = 1; j < corners.size() && all; ++j) {
            const auto& ids = mesh.vertices[static_cast<std::size_t>(corners[j])].boundaryIDs;
            all = std::binary_search(ids.begin(), ids.end(), id);
        }
        if (all) return id;
    }
    return 0;
}

// Inserts a point with the one BoundaryID id (no cavity check, no protection). A vertex already standing
// there (within the coincidence tolerance, with or without IDs) is reused instead: a second vertex at the
// same place would cut the first out of the mesh.
VertexId InsertWithID(Mesh& mesh, const Vec3& p, int id) {
    const VertexId existing = FindNearbyVertex(mesh, p, kCoincidence);
    if (existing != kNull) {
        AddBoundaryID(mesh, existing, id);
        return existing;
    }
    BuildCavity(mesh, p);
    mesh.splitIDs.assign(1, id);
    // A point on an air-box side carries that side's ID too, so that the insertion does not join it to the
    // side faces it lies on (which would make flat elements).
    const Vec3 box = mesh.meshSize * MeshScale;
    const std::pair<double, int> sides[6] = {{p.z - box.z, 1}, {p.x + box.x, 2}, {p.z + box.z, 3},
                                             {p.x - box.x, 4}, {p.y - box.y, 5}, {p.y + box.y, 6}};
    for (const auto& [offset, side] : sides)
        if (offset == 0.0) mesh.splitIDs.push_back(side);
    std::sort(mesh.splitIDs.begin(), mesh.splitIDs.end());
    const std::vector<int> ids = mesh.splitIDs;
    return InsertPoint(mesh, p, ids, false);
}

} // namespace

void RotateByAngles(std::span<Vec3> points, const Vec3& angles) {
    const double cx = std::cos(angles.x), sx = std::sin(angles.x);
    const double cy = std::cos(angles.y), sy = std::sin(angles.y);
    const double cz = std::cos(angles.z), sz = std::sin(angles.z);
    for (Vec3& p : points) {
        const double y1 = p.y * cx + p.z * sx, z1 = p.z * cx - p.y * sx;
        const double x2 = p.x * cz + y1 * sz, y2 = y1 * cz - p.x * sz;
        p = {x2 * cy - z1 * sy, y2, x2 * sy + z1 * cy};
    }
}

std::vector<Vec3> TransformStructure(const Mesh& mesh, std::span<const Vec3> points) {
    std::vector<Vec3> out(points.begin(), points.end());
    if (!IsZero(mesh.localRotation)) RotateByAngles(out, mesh.localRotation);
    for (Vec3& p : out) p += mesh.translation;
    if (!IsZero(mesh.globalRotation)) RotateByAngles(out, mesh.globalRotation);
    return out;
}

int RegisterDisplayPolygon(Mesh& mesh, std::span<const Vec3> points, int material, bool charge) {
    if (points.size() < 3 || !mesh.structureMaterials.displayColour) return -1;
    const std::optional<std::array<float, 4>> colour = mesh.structureMaterials.displayColour(material);
    if (!colour) return -1;
    DisplayPolygon polygon;
    polygon.vertices.assign(points.rbegin(), points.rend());
    const Vec3 n = Cross(points[1] - points[0], points[2] - points[0]);
    const double length = Length(n);
    polygon.normal = length > 0.0 ? n / length : Vec3();
    polygon.material = material;
    polygon.charge = charge;
    polygon.colour = *colour;
    mesh.displayPolygons.push_back(std::move(polygon));
    return static_cast<int>(mesh.displayPolygons.size()) - 1;
}

bool AddPatch(Mesh& mesh, std::span<const Vec3> given, int material, bool withMidpoint,
              std::vector<VertexId>* vertexOut) {
    const std::size_t n = given.size();
    if (n < 3) {
        MeshingError(mesh, "Mesh building failed: Patches cannot have less than 3 vertices");
        return false;
    }
    std::vector<Vec3> points = TransformStructure(mesh, given);
    RegisterDisplayPolygon(mesh, points, material, false);
    const Vec3& box = mesh.meshSize;
    for (Vec3& p : points) {
        // Written so that a coordinate that is not a number counts as outside.
        if (!(std::fabs(p.x) <= box.x && std::fabs(p.y) <= box.y && std::fabs(p.z) <= box.z)) {
            MeshingError(mesh, "Mesh building failed: Patch vertex outside air box");
            return false;
        }
        p = p * MeshScale;
    }
    if (mesh.currentStructure >= 0 &&
        static_cast<std::size_t>(mesh.currentStructure) < mesh.structures.size())
        mesh.structures[static_cast<std::size_t>(mesh.currentStructure)].polygons.push_back(points);
    if (mesh.deferStructures) {
        DeferredInsertion d;
        d.points = std::move(points);
        d.material = material;
        d.withMidpoint = withMidpoint;
        d.structure = mesh.currentStructure;
        d.volumeBound = mesh.volumeBound;
        d.angleRatio = mesh.angleRatio;
        mesh.deferred.push_back(std::move(d));
        return true;
    }
    return InsertPolygon(mesh, points, material, withMidpoint, vertexOut);
}

bool InsertPolygon(Mesh& mesh, std::span<const Vec3> points, int material, bool withMidpoint,
                   std::vector<VertexId>* vertexOut, int coincideWith) {
    const std::size_t n = points.size();
    std::vector<VertexId> corners(n, kNull);
    bool allFound = true;
    for (std::size_t j = 0; j < n; ++j) {
        corners[j] = FindBoundaryVertex(mesh, points[j], kCoincidence);
        allFound = allFound && corners[j] != kNull;
    }

    int id = 0; // the new BoundaryID, if one is made
    if (allFound) {
        const int g = coincideWith < 0 ? CommonPatchID(mesh, corners) : coincideWith;
        if (g != 0) {
            PatchMaterialPair& pair = mesh.patchMaterials[static_cast<std::size_t>(g - 7)];
            if (material == pair.firstMaterial) {
                for (VertexId v : corners) RemoveBoundaryID(mesh, v, g);
            } else {
                pair.secondMaterial = material;
            }
        } else {
            id = mesh.lastBoundaryID + 1;
            for (VertexId v : corners) AddBoundaryID(mesh, v, id);
            mesh.lastBoundaryID = id;
            for (VertexId v : corners) RemarkFacesAround(mesh, v);
            mesh.patchMaterials.push_back({material, 0});
        }
    } else {
        id = mesh.lastBoundaryID + 1;
        for (std::size_t j = 0; j < n; ++j) {
            if (corners[j] != kNull) {
                AddBoundaryID(mesh, corners[j], id);
                continue;
            }
            // A corner repeated within the polygon was inserted a moment ago: it is found now and reused.
            corners[j] = InsertWithID(mesh, points[j], id);
            if (corners[j] == kNull) {
                MeshingError(mesh, "Mesh building failed: Cavity could not be created around patch vertex");
                return false;
            }
        }
        if (withMidpoint) {
            Vec3 c;
            for (const Vec3& p : points) c += p;
            c = c / static_cast<double>(n);
            if (FindBoundaryVertex(mesh, c, kCoincidence) == kNull && InsertWithID(mesh, c, id) == kNull) {
                MeshingError(mesh, "Mesh building failed: Cavity could not be created around patch midpoint");
                return false;
            }
        }
        mesh.lastBoundaryID = id;
        for (VertexId v : corners) RemarkFacesAround(mesh, v);
        mesh.patchMaterials.push_back({material, 0});
    }

    for (VertexId v : corners) MarkEdgeVertex(mesh, v);
    for (std::size_t j = 0; j + 1 < n; ++j) AddEdge(mesh, corners[j], corners[j + 1]);
    AddEdge(mesh, corners[n - 1], corners[0]);

    if (id != 0) {
        Patch patch;
        patch.vertexCount = static_cast<int>(n);
        patch.vertices = corners;
        patch.id = id;
        patch.complete = 1;
        Vec3 centroid;
        for (VertexId v : corners) centroid += VertexPosition(mesh, v);
        patch.centroid = centroid / static_cast<double>(n);
        patch.structure = mesh.currentStructure;
        mesh.patches.push_back(std::move(patch));
    }
    if (vertexOut) *vertexOut = std::move(corners);
    return true;
}

void AddChargePolygon(Mesh& mesh, std::span<const Vec3> given, int material, int shapeID) {
    if (given.size() <= 2) {
        MeshingError(mesh, "Patches cannot have less than 3 vertices]");
        return;
    }
    const std::vector<Vec3> points = TransformStructure(mesh, given);
    const int shown = RegisterDisplayPolygon(mesh, points, material, true);
    const Vec3 m =
        mesh.structureMaterials.magnetisation ? mesh.structureMaterials.magnetisation(material) : Vec3();
    const bool charged = mesh.chargeSink && mesh.chargeSink->appendPolygon(m * kMu0, points, shapeID);
    if (shown >= 0 && !charged)
        mesh.displayPolygons[static_cast<std::size_t>(shown)].normal = Vec3();
}

bool CreateHexahedron(Mesh& mesh, const std::array<Vec3, 8>& corners, int material, bool charge) {
    const std::array<Quad, 6> faces = HexahedronFaces(corners);
    if (charge) {
        for (const Quad& face : faces) AddChargePolygon(mesh, face, material, mesh.shapeCounter);
        ++mesh.shapeCounter;
        return true;
    }
    for (const Quad& face : faces)
        if (!AddPatch(mesh, face, material, false)) return false;
    return true;
}

bool CreateCylinderShape(Mesh& mesh, double radius, double length, int segments, double ellipse, int material,
                         bool charge) {
    const CylinderPolygons c = MakeCylinderPolygons(radius, length, segments, ellipse);
    if (charge) {
        AddChargePolygon(mesh, c.top, material, mesh.shapeCounter);
        AddChargePolygon(mesh, c.bottom, material, mesh.shapeCounter);
        for (const Quad& side : c.sides) AddChargePolygon(mesh, side, material, mesh.shapeCounter);
        ++mesh.shapeCounter;
        return true;
    }
    if (!AddPatch(mesh, c.top, material, true)) return false;
    if (!AddPatch(mesh, c.bottom, material, true)) return false;
    std::vector<VertexId> corners;
    for (const Quad& side : c.sides) {
        if (mesh.deferStructures) {
            if (!AddPatch(mesh, side, material, false)) return false;
            mesh.deferred.back().queueSideEdge = true;
            continue;
        }
        if (!AddPatch(mesh, side, material, false, &corners)) return false;
        // The vertical edge at theta_o is split in the next refinement run.
        QueueSegment(mesh, corners[1], corners[2]);
    }
    return true;
}

void CreateVertex(Mesh& mesh, const Vec3& position, int boundaryID) {
    const Vec3 box = mesh.meshSize;
    const bool inBox = std::fabs(position.x) <= box.x && std::fabs(position.y) <= box.y && std::fabs(position.z) <= box.z;
    // A vertex outside the air box fails at once, where the script asked for it, after what was made
    // before it.
    if (mesh.deferStructures && !inBox) FlushStructures(mesh);
    if (mesh.deferStructures && !mesh.elements.empty() && inBox) {
        // Waits with the structures, so that it enters the mesh in its place among them.
        DeferredInsertion d;
        d.kind = DeferredInsertion::Kind::Vertex;
        d.points = {position};
        d.boundaryID = boundaryID;
        d.volumeBound = mesh.volumeBound;
        d.angleRatio = mesh.angleRatio;
        mesh.deferred.push_back(std::move(d));
        return;
    }
    InsertScriptVertex(mesh, position, boundaryID);
}

void InsertScriptVertex(Mesh& mesh, const Vec3& position, int boundaryID) {
    const Vec3 p = position * MeshScale;
    bool located;
    VertexId existing = kNull;
    if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) {
        // No walk can locate such a point.
        FatalMeshingError(mesh, "Mesh Creation Error: HitTest Failed!");
        located = false;
    } else if (!mesh.elements.empty() && (existing = FindNearbyVertex(mesh, p, kCoincidence)) != kNull) {
        // A vertex stands there already; a second one would cut it out of the mesh.
        mesh.reporter.line("Mesh --> Warning: Script vertex coincides with an existing vertex");
        if (boundaryID != 0) AddBoundaryID(mesh, existing, boundaryID);
        return;
    } else {
        located = BuildCavity(mesh, p);
    }
    if (!located) {
        MeshingError(mesh, "Mesh Creation Error: Empty Cavity (Inserting Script Vertex)!");
        return;
    }
    CheckCavityBoundary(mesh, p, false);
    const VertexId v = InsertPoint(mesh, p, {}, false);
    if (v != kNull && boundaryID != 0) AddBoundaryID(mesh, v, boundaryID);
}

} // namespace fw
