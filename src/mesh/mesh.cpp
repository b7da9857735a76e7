// The Mesh records' operations: vertices and their BoundaryIDs, faces, elements, edges, queues, reset,
// vertex numbering.
#include "mesh/mesh.h"

#include <algorithm>

#include "mesh/predicates.h"
#include "mesh/quality.h"

namespace fw {

// Keeps the records of a tetrahedral mesh consistent while they are built and searched. Vertices
// come first, with ascending BoundaryIDs; faces take their marker and structure-edge flags from
// the IDs their vertices share; elements are then oriented and entered in the free sides of their
// faces. Several containers mirror one another and must change together: the vertex list and its
// dense copies, the edge list and its keys, and idCensus with the vertex IDs and face markers. A
// fatal error sets flags on the mesh and returns, so callers carry on until they test them.
Mesh::Mesh(Reporter reporter_) : reporter(reporter_) {}

void MeshingError(Mesh& mesh, std::string_view text) {
    mesh.reporter.message(text, kMeshingEngineCaption, Icon::Error, Buttons::Ok);
}

void FatalMeshingError(Mesh& mesh, std::string_view text) {
    MeshingError(mesh, text);
    mesh.continueFlag = false;
    mesh.failed = true;
}

// ---- Vertices ----

VertexId AddVertex(Mesh& mesh, const Vec3& point, std::span<const int> ids) {
    const auto v = static_cast<VertexId>(mesh.vertices.size());
    MeshVertex& vertex = mesh.vertices.emplace_back();
    vertex.position = point;
    // Both dense copies must have their entry for v before the IDs are added, because
    // AddBoundaryID writes vertexHasIDs[v].
    mesh.vertexPositions.push_back(point);
    mesh.vertexHasIDs.push_back(0);
    for (int id : ids) AddBoundaryID(mesh, v, id);
    return v;
}

void AddBoundaryID(Mesh& mesh, VertexId v, int id) {
    MeshVertex& vertex = mesh.vertices[static_cast<std::size_t>(v)];
    auto& ids = vertex.boundaryIDs;
    auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id) return;
    // Census weights: 1 for each ID of a vertex on the edge of its Patches, which is every vertex with
    // several IDs and every corner or side point; 2 for the only ID of a vertex inside its Patch.
    if (ids.size() == 1 && !vertex.onEdge) {
        // The first ID drops from 2 to 1 because the vertex now carries several. An unmarked
        // vertex given 7 and then 9 adds 2 to ID 7, then -1 to ID 7 and 1 to ID 9, so both end at
        // 1.
        mesh.idCensus.add(ids[0], -1);
        mesh.idCensus.add(id, 1);
    } else {
        mesh.idCensus.add(id, ids.empty() && !vertex.onEdge ? 2 : 1);
    }
    ids.insert(it, id);
    mesh.vertexHasIDs[static_cast<std::size_t>(v)] = 1;
    mesh.boundaryIndex.insert(v, vertex.position);
}

bool RemoveBoundaryID(Mesh& mesh, VertexId v, int id) {
    MeshVertex& vertex = mesh.vertices[static_cast<std::size_t>(v)];
    auto& ids = vertex.boundaryIDs;
    auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return false;
    // The vertex stays in boundaryIndex even when its last ID goes; FindBoundaryVertex skips such
    // entries by testing boundaryIDs.
    ids.erase(it);
    if (ids.empty()) {
        mesh.vertexHasIDs[static_cast<std::size_t>(v)] = 0;
        mesh.idCensus.add(id, vertex.onEdge ? -1 : -2);
    } else {
        mesh.idCensus.add(id, -1);
        // Reverses the step in AddBoundaryID: the ID left alone on a vertex inside its Patch goes
        // back from weight 1 to 2.
        if (ids.size() == 1 && !vertex.onEdge) mesh.idCensus.add(ids[0], 1);
    }
    return true;
}

void MarkEdgeVertex(Mesh& mesh, VertexId v) {
    MeshVertex& vertex = mesh.vertices[static_cast<std::size_t>(v)];
    // A second call must not take the weight away again.
    if (vertex.onEdge) return;
    vertex.onEdge = true;
    // The only ID of a vertex counted as inside its Patch now counts as on its edge.
    if (vertex.boundaryIDs.size() == 1) mesh.idCensus.add(vertex.boundaryIDs[0], -1);
}

VertexId FindBoundaryVertex(const Mesh& mesh, const Vec3& point, double tolerance) {
    VertexId best = kNull;
    mesh.boundaryIndex.candidates(point, tolerance, [&](VertexId v) {
        // The lowest index wins, even over a nearer vertex, so the result does not depend on the
        // order in which the index offers its candidates.
        if (best != kNull && v >= best) return;
        const MeshVertex& vertex = mesh.vertices[static_cast<std::size_t>(v)];
        if (!vertex.boundaryIDs.empty() && Length(point - vertex.position) < tolerance) best = v;
    });
    return best;
}

// ---- Shared BoundaryIDs ----

namespace {

const std::vector<int>& IdsOf(const Mesh& mesh, VertexId v) {
    return mesh.vertices[static_cast<std::size_t>(v)].boundaryIDs;
}

// Calls f(id) for every ID common to three ascending lists, in ascending order, until f returns false.
template <class F>
void ForCommon(const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& c, F&& f) {
    std::size_t i = 0, j = 0, k = 0;
    while (i < a.size() && j < b.size() && k < c.size()) {
        // No value below the largest of the three heads can be common, so a list that is behind it
        // moves on by one. With {6,7,9}, {7,9} and {7,8,9}, m is 7 and the first list moves; f(7)
        // is called; then m is 9, the third list passes 8, and f(9) is called.
        const int m = std::max({a[i], b[j], c[k]});
        if (a[i] < m)
            ++i;
        else if (b[j] < m)
            ++j;
        else if (c[k] < m)
            ++k;
        else {
            if (!f(m)) return;
            ++i, ++j, ++k;
        }
    }
}

int LargestCommonID(const Mesh& mesh, VertexId a, VertexId b, VertexId c) {
    int largest = 0;
    ForCommon(IdsOf(mesh, a), IdsOf(mesh, b), IdsOf(mesh, c), [&](int id) {
        // IDs arrive in ascending order, so the last one stored is the largest; 0 remains when
        // none is shared.
        largest = id;
        return true;
    });
    return largest;
}

std::uint8_t StructureEdgeFlags(const Mesh& mesh, const VertexId v[3]) {
    std::uint8_t flags = 0;
    if (SharesTwoIDs(mesh, v[0], v[1])) flags |= 1;
    if (SharesTwoIDs(mesh, v[1], v[2])) flags |= 2;
    if (SharesTwoIDs(mesh, v[2], v[0])) flags |= 4;
    return flags;
}

} // namespace

int CommonID(const Mesh& mesh, VertexId a, VertexId b, VertexId c) {
    int smallest = 0;
    ForCommon(IdsOf(mesh, a), IdsOf(mesh, b), IdsOf(mesh, c), [&](int id) {
        smallest = id;
        // Stops at the first common ID, which is the smallest. Remark uses this choice, while
        // MarkNewFace takes the largest for a face made without a marker.
        return false;
    });
    return smallest;
}

bool SharesTwoIDs(const Mesh& mesh, VertexId a, VertexId b) {
    const auto& x = IdsOf(mesh, a);
    const auto& y = IdsOf(mesh, b);
    int shared = 0;
    for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
        if (x[i] < y[j])
            ++i;
        else if (y[j] < x[i])
            ++j;
        else {
            // Two shared IDs mean that both ends lie on the same two structure polygons, so the
            // scan can stop there.
            if (++shared == 2) return true;
            ++i, ++j;
        }
    }
    return false;
}

void Remark(Mesh& mesh, FaceId f) {
    MeshFace& face = mesh.faces[f];
    if (!detail::AnyHasIDs(mesh, face.v)) return;
    // The old marker's count is given back before the new one is taken, so a face whose marker
    // stays the same leaves the census unchanged.
    if (face.marker != 0) mesh.idCensus.add(face.marker, 1);
    face.marker = CommonID(mesh, face.v[0], face.v[1], face.v[2]);
    if (face.marker != 0) mesh.idCensus.add(face.marker, -1);
    // Flags are added to those already set, so an edge once flagged keeps its flag here even if
    // its vertices have since lost an ID.
    face.edgeFlags |= StructureEdgeFlags(mesh, face.v);
}

// ---- Faces and elements ----

namespace {

// Orient3d(V1, V2, V3, V0) of a vertex order; negative orders are exchanged at V0 and V1 by the callers.
double Orientation(const Mesh& mesh, const VertexId v[4]) {
    return Orient3d(VertexPosition(mesh, v[1]), VertexPosition(mesh, v[2]), VertexPosition(mesh, v[3]),
                    VertexPosition(mesh, v[0]));
}

// Stores an oriented element with its faces in their slots, appends it, attaches it to its faces and
// applies the quality test.
ElementId FinishElement(Mesh& mesh, const VertexId v[4], const FaceId f[4], double determinant) {
    const ElementId e = mesh.elements.append();
    Tetrahedron& t = mesh.elements[e];
    for (int i = 0; i < 4; ++i) {
        t.v[i] = v[i];
        t.f[i] = f[i];
    }
    t.determinant = determinant;
    for (int i = 0; i < 4; ++i) {
        // An empty slot is allowed: the element simply has no face there, and Neighbour returns
        // kNull for it.
        if (f[i] == kNull) continue;
        MeshFace& face = mesh.faces[f[i]];
        // The first free side: selected without a branch, which would be taken either way at random.
        const int side = face.element[0] == kNull ? 0 : (face.element[1] == kNull ? 1 : 2);
        if (side < 2) [[likely]] {
            face.element[side] = e;
            face.localIndex[side] = static_cast<std::uint8_t>(i);
        } else {
            // The attachment is dropped on both sides: an element slot naming a face that does not know
            // the element would be left dangling once the face is deleted.
            FatalMeshingError(mesh, "Mesh Creation Error: Element Connection Error!");
            t.f[i] = kNull;
        }
    }
    // Runs last, when the vertices, determinant and face links of the element are all in place.
    QualityTest(mesh, e);
    return e;
}

} // namespace

// Works on the caller's arrays, so after a negative determinant the caller sees V0 and V1, and
// their faces, in the exchanged order.
ElementId detail::AddElementInSlots(Mesh& mesh, VertexId v[4], FaceId f[4]) {
    double det = Orientation(mesh, v);
    if (det < 0.0) {
        // Exchanging V0 and V1 exchanges the faces opposite them as well.
        std::swap(v[0], v[1]);
        std::swap(f[0], f[1]);
        det = -det;
    }
    return FinishElement(mesh, v, f, det);
}

ElementId AddElement(Mesh& mesh, const std::array<VertexId, 4>& v, const std::array<FaceId, 4>& f) {
    VertexId vs[4] = {v[0], v[1], v[2], v[3]};
    double det = Orientation(mesh, vs);
    if (det < 0.0) {
        std::swap(vs[0], vs[1]);
        det = -det;
    }
    // The slots are filled from the vertices in their final order, so the faces need no exchange
    // of their own. A slot stays kNull when every given face contains its vertex.
    FaceId slots[4] = {kNull, kNull, kNull, kNull};
    // Slot i takes the first given face that does not contain Vi.
    for (int i = 0; i < 4; ++i) {
        for (FaceId candidate : f) {
            if (candidate == kNull) continue;
            const MeshFace& face = mesh.faces[candidate];
            if (face.v[0] != vs[i] && face.v[1] != vs[i] && face.v[2] != vs[i]) {
                slots[i] = candidate;
                break;
            }
        }
    }
    return FinishElement(mesh, vs, slots, det);
}

Vec3 FaceCircumcentre(const Mesh& mesh, FaceId f) {
    const MeshFace& face = mesh.faces[f];
    const Vec3& a = VertexPosition(mesh, face.v[0]);
    const Vec3 u = VertexPosition(mesh, face.v[1]) - a;
    const Vec3 w = VertexPosition(mesh, face.v[2]) - a;
    const Vec3 n = Cross(u, w);
    const double n2 = LengthSquared(n);
    // Guards the division for collinear points. For a at the origin, u = (2,0,0) and w = (0,2,0),
    // n is (0,0,4) and n2 is 16; the sum below is (32,32,0), and dividing by 32 gives the centre
    // (1,1,0).
    if (n2 == 0.0) return FaceVertexSum(mesh, f) * (1.0 / 3.0);
    // Centre relative to a: (|u|^2 (w x n) + |w|^2 (n x u)) / (2 |n|^2).
    return a + (Cross(w, n) * LengthSquared(u) + Cross(n, u) * LengthSquared(w)) / (2.0 * n2);
}

Vec3 ElementNormal(const Mesh& mesh, const Tetrahedron& t, int i) {
    const Vec3& p0 = VertexPosition(mesh, t.v[0]);
    const Vec3& p1 = VertexPosition(mesh, t.v[1]);
    const Vec3& p2 = VertexPosition(mesh, t.v[2]);
    const Vec3& p3 = VertexPosition(mesh, t.v[3]);
    // The normals point outward only for the stored vertex order; exchanging two vertices would
    // turn all four inward.
    switch (i) {
    case 0: return Normalised(Cross(p2 - p1, p3 - p1));
    case 1: return Normalised(Cross(p3 - p0, p2 - p0));
    case 2: return Normalised(Cross(p1 - p0, p3 - p0));
    default: return Normalised(Cross(p2 - p0, p1 - p0));
    }
}

// ---- Edges and queues ----

namespace {
std::uint64_t PairKey(VertexId a, VertexId b) {
    const auto lo = static_cast<std::uint32_t>(std::min(a, b));
    const auto hi = static_cast<std::uint32_t>(std::max(a, b));
    // The smaller index fills the upper 32 bits, so both orientations give one key: (5,3) and
    // (3,5) both give 3 x 2^32 + 5 = 12884901893.
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}
} // namespace

bool AddEdge(Mesh& mesh, VertexId a, VertexId b) {
    // The key set decides, so the list is not searched; the edge itself is stored in the
    // orientation given.
    if (!mesh.edgeKeys.insert(PairKey(a, b)).second) return false;
    mesh.edges.push_back({a, b});
    return true;
}

std::uint64_t SegmentQueue::Key(VertexId a, VertexId b) {
    return PairKey(a, b);
}

bool SegmentQueue::push(VertexId a, VertexId b) {
    if (!keys_.insert(Key(a, b)).second) return false;
    pairs_.emplace_back(a, b);
    return true;
}

void SegmentQueue::popFront() {
    // The queue must not be empty. The key is built from the front pair, so it goes before the
    // pair does; afterwards the same pair can be queued again.
    keys_.erase(Key(pairs_.front().first, pairs_.front().second));
    pairs_.pop_front();
}

void SegmentQueue::clear() {
    pairs_.clear();
    keys_.clear();
}

void QueueSegment(Mesh& mesh, VertexId a, VertexId b) {
    mesh.segmentQueue.push(a, b);
}

void detail::MarkNewFace(Mesh& mesh, FaceId f, int marker) {
    MeshFace& face = mesh.faces[f];
    face.marker = marker != 0 ? marker : LargestCommonID(mesh, face.v[0], face.v[1], face.v[2]);
    // Balances the vertex weights of the ID; DeleteFace gives the 1 back. A square Patch with four
    // marked corners and two faces leaves 4 - 2 = 2, and with one more vertex inside and four
    // faces 6 - 4 = 2 again.
    if (face.marker != 0) mesh.idCensus.add(face.marker, -1);
    face.edgeFlags = StructureEdgeFlags(mesh, face.v);
}

void QueueFace(Mesh& mesh, FaceId f) {
    MeshFace& face = mesh.faces[f];
    // A second node would overwrite the first in queueNode, and UnqueueFace could then no longer
    // find the earlier one.
    if (face.queueNode != kNull) return;
    face.queueNode = mesh.faceQueue.append(f);
}

void QueueElement(Mesh& mesh, ElementId e) {
    Tetrahedron& t = mesh.elements[e];
    if (t.queueNode != kNull) return;
    t.queueNode = mesh.elementQueue.append(e);
}

// ---- Whole-mesh operations ----

void ResetMesh(Mesh& mesh) {
    mesh.faces.clear();
    // The vertex list and its two dense copies share one index, so they are emptied together;
    // boundaryIndex and vertexTree below refer to the same vertices and go too.
    mesh.vertices.clear();
    mesh.vertexPositions.clear();
    mesh.vertexHasIDs.clear();
    mesh.elements.clear();
    mesh.patchMaterials.clear();
    mesh.edges.clear();
    mesh.edgeKeys.clear();
    mesh.patches.clear();
    mesh.structures.clear();
    mesh.currentStructure = -1;
    mesh.deferred.clear();
    mesh.wallRefinement = false;
    mesh.failed = false;
    mesh.paintingStale = false;
    mesh.elementLimit = 0;
    mesh.growthStopped = false;
    mesh.repeatedWarnings.clear();
    mesh.boundaryIndex.clear();
    mesh.vertexTree.clear();
    mesh.idCensus.clear();
    mesh.displayPolygons.clear();
    mesh.cavityBoundaryFaces.clear();
    mesh.cavityInteriorFaces.clear();
    mesh.cavityElements.clear();
    mesh.pendingInsertions.clear();
    mesh.segmentQueue.clear();
    mesh.faceQueue.clear();
    mesh.elementQueue.clear();
    mesh.splitIDs.clear();
    mesh.chargeSheets.clear();
    mesh.solverRecords.clear();
    mesh.chargePeriods = 0;
    mesh.meshSize = Vec3();
    mesh.volumeBound = 0.0;
    mesh.angleRatio = 0.0;
    mesh.anisotropicConstant = 0.0;
    mesh.anisotropicPower = 0.0;
    mesh.grading = {};
    mesh.gradingDistance.clear();
    mesh.minDihedral = 0.0;
    // The next ID after 6 is 7, which matches the first entry of the emptied patchMaterials.
    mesh.lastBoundaryID = 6;
    mesh.shapeCounter = 1;
    mesh.progressTarget = false;
    mesh.recordGeneration = 0;
}

namespace {
void Visit(Mesh& mesh, ElementId e, int depth, int& counter) {
    const Tetrahedron& t = mesh.elements[e];
    bool numbered = false;
    for (VertexId v : t.v) {
        MeshVertex& vertex = mesh.vertices[static_cast<std::size_t>(v)];
        if (vertex.solverIndex == -1) {
            vertex.solverIndex = counter++;
            numbered = true;
        }
    }
    // A call goes on to the neighbours only if it numbered a vertex, so the walk cannot circle
    // through finished elements, and depth limits the recursion. If the first element takes 0 to
    // 3, a neighbour sharing three of its vertices can add just one, 4.
    if (!numbered || depth == 1) return;
    for (int i = 0; i < 4; ++i) {
        const ElementId n = Neighbour(mesh, e, i);
        if (n != kNull) Visit(mesh, n, depth - 1, counter);
    }
}
} // namespace

void NumberVertices(Mesh& mesh) {
    // Numbering starts at 0 and skips vertices whose solverIndex is not -1, so all of them must be
    // -1 on entry. A vertex that belongs to no element keeps -1.
    int counter = 0;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        for (VertexId v : t.v) {
            if (mesh.vertices[static_cast<std::size_t>(v)].solverIndex == -1) {
                Visit(mesh, e, 10, counter);
                // Leaves this element's callback, not the loop over elements; Visit has numbered
                // all four of its vertices.
                return;
            }
        }
    });
}

} // namespace fw
