// The Mesh of a Session and its records (vertices, faces, tetrahedra, edges, patches, queues), with the
// small operations that keep their invariants: adding and deleting records, BoundaryIDs, lookups, volumes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/vec3.h"
#include "fem/charge_sheet.h"
#include "fem/element_fem.h"
#include "host/host.h"
#include "mesh/boundary_index.h"
#include "mesh/display_polygons.h"
#include "mesh/id_census.h"
#include "mesh/slot_list.h"
#include "mesh/vertex_tree.h"

namespace fw {

// Mesh units per script unit. Every mesher length, area, volume and tolerance is in mesh units.
inline constexpr double MeshScale = 10000.0;
// Caption of every mesher message box.
inline constexpr std::string_view kMeshingEngineCaption = "Fluxwise: Meshing Engine";

// Record references are list nodes: stable indices into the Mesh's lists, kNull for none.
using VertexId = std::int32_t;
using FaceId = std::int32_t;
using ElementId = std::int32_t;

struct MeshVertex {
    Vec3 position; // mesh units
    // BoundaryIDs, ascending and without duplicates; empty for an interior (Steiner) vertex.
    // Change them only through AddBoundaryID / RemoveBoundaryID, which keep FindBoundaryVertex's index.
    std::vector<int> boundaryIDs;
    int solverIndex = -1; // assigned by NumberVertices
    Vec3 nodalValue;      // written and read by the solver and the field queries
    // A polygon corner or a point of a polygon side (MarkEdgeVertex): it lies on the edge of its Patches.
    bool onEdge = false;
};

// A triangle between at most two elements. vertexSum, the circumcentre and the outward normals of the
// elements are derived from the vertex positions on demand (FaceVertexSum, FaceCircumcentre,
// ElementNormal), with the same arithmetic every time, instead of being stored.
struct MeshFace {
    VertexId v[3] = {kNull, kNull, kNull};
    ElementId element[2] = {kNull, kNull}; // elementA, elementB; a hull face has one
    int marker = 0;                        // BoundaryID of the structure the face lies on, or 0
    std::int32_t queueNode = kNull;        // node in the FaceQueue, or kNull
    std::uint8_t localIndex[2] = {0, 0};   // index of this face within element[0] and element[1]
    // Structure edges: bit 0 the edge V0-V1, bit 1 V1-V2, bit 2 V2-V0; set when the edge's two vertices
    // share at least two BoundaryIDs.
    std::uint8_t edgeFlags = 0;
};

// A tetrahedron V0..V3 with Orient3d(V1, V2, V3, V0) >= 0; face Fi lies opposite Vi.
struct Tetrahedron {
    VertexId v[4] = {kNull, kNull, kNull, kNull};
    FaceId f[4] = {kNull, kNull, kNull, kNull};
    double determinant = 0.0;       // |Orient3d(V1, V2, V3, V0)| = 6 x volume (mesh units^3)
    int region = -1;                // material index given by painting
    std::int32_t queueNode = kNull; // node in the ElementQueue, or kNull
    // The element's solver record (ElementFem), as an index into the store that painting fills through
    // the assembly code; kNull until then. Deleting the element drops it.
    std::int32_t solverRecord = kNull;
    // Cavity bookkeeping of BuildCavity: bits 5-31 the cavity's number, bit 4 "found outside", bits 0-3 the
    // faces the growth has passed. (With its list links the record fills one 64-byte cache line.)
    std::uint32_t cavityMark = 0;
};

struct MeshEdge {
    VertexId a = kNull, b = kNull;
};

struct RecoveryCandidate {
    VertexId vertex = kNull;
    Vec3 projection;
    std::uint8_t usable = 0;
    double planeDistance = 0.0;
    double centroidDistance = 0.0; // squared distance of the projection from the Patch centroid
};

struct Patch {
    int vertexCount = 0;
    std::vector<VertexId> vertices; // the polygon's corners in the order given
    int id = 0;                     // its BoundaryID
    std::uint8_t complete = 1;
    Vec3 centroid;
    VertexId searchStart = kNull; // vertex where the next candidate search resumes (kNull: the first)
    // The recovery candidates that are still usable, best last (the candidate search examines every vertex
    // up to searchStart; only the usable ones are kept, since only they are ever taken).
    std::vector<RecoveryCandidate> candidates;
    int structure = -1; // index in Mesh::structures of the built-in call that made it (-1: none known)
};

// A structure polygon or script vertex waiting to enter the mesh. The structure built-ins collect them and
// the mesh build inserts them together, in creation order, once every structure is known (so that touching
// and crossing structures can be resolved first). The quality options in force at creation go with them.
struct DeferredInsertion {
    enum class Kind : std::uint8_t { Polygon, Vertex } kind = Kind::Polygon;
    std::vector<Vec3> points; // mesh units, transformed and checked against the air box
    int material = 0;
    bool withMidpoint = false;
    bool queueSideEdge = false; // a cylinder side: its second-to-third corner edge is split in refinement
    int structure = -1;
    int boundaryID = 0; // a script vertex's BoundaryID
    double volumeBound = 0.0, angleRatio = 0.0;
};

// One plain structure built-in call (a patch, a hexahedron, a cylinder): what made it and where, for the
// messages that name a structure and for the checks between structures.
struct StructureRecord {
    std::string kind;     // the built-in's name: "CreatePatch", "CreateQuad", "CreateCylinder"
    std::string where;    // "FILE:LINE" of the call, empty when unknown
    int material = 0;
    bool closed = false;  // a hexahedron or cylinder, which encloses a volume
    // Its polygons as inserted (mesh units, after the transform), whether or not each made a Patch: the
    // painting tells inside from outside of a closed structure by them.
    std::vector<std::vector<Vec3>> polygons;
};

struct PatchMaterialPair {
    int firstMaterial = 0;
    int secondMaterial = 0;
};

struct PendingInsertion {
    Vec3 point; // mesh units
    std::vector<int> ids;
};

// Vertex pairs waiting to be split, in queue order; a pair is held once in either orientation.
class SegmentQueue {
  public:
    // Appends (a, b) unless (a, b) or (b, a) is queued; true when appended.
    bool push(VertexId a, VertexId b);
    const std::pair<VertexId, VertexId>& front() const { return pairs_.front(); }
    void popFront();
    bool contains(VertexId a, VertexId b) const { return keys_.count(Key(a, b)) != 0; }
    bool empty() const { return pairs_.empty(); }
    std::size_t size() const { return pairs_.size(); }
    const std::deque<std::pair<VertexId, VertexId>>& pairs() const { return pairs_; }
    void clear();

  private:
    static std::uint64_t Key(VertexId a, VertexId b);
    std::deque<std::pair<VertexId, VertexId>> pairs_;
    std::unordered_set<std::uint64_t> keys_;
};

// Working storage of point insertion, kept between calls so that it is not reallocated every time.
struct InsertionScratch {
    struct Frame {
        ElementId element;
        FaceId face[4];             // the element's faces,
        ElementId neighbour[4];     // the elements across them (kNull: none)
        std::uint8_t across[4];     // and each face's index within that neighbour
        std::uint8_t cavitySide[4]; // the side (0 or 1) of each face that names this element
        std::int8_t entryFace;      // -1 for the first element
        std::uint8_t nextFace;
    };
    std::vector<Frame> growth; // explicit stack of the depth-first cavity growth
    // For each face of Mesh::cavityBoundaryFaces, the side (element[0] or element[1]) in the cavity.
    std::vector<std::uint8_t> boundarySides;
    // Side-face table of InsertPoint: a vertex-pair key, the side face made for it, and a stamp (the slot
    // is in use when it equals edgeStamp); one slot is one probe's memory access.
    struct EdgeSlot {
        std::uint64_t key = 0;
        FaceId face = kNull;
        std::uint32_t stamp = 0;
    };
    std::vector<EdgeSlot> edgeSlots;
    std::uint32_t edgeStamp = 0;
    std::vector<std::array<FaceId, 3>> sides; // side faces of each cavity boundary face
    std::uint32_t cavityEpoch = 0;
};

struct Mesh {
    // reporter: the owning Session's host and Session, through which every box, line and status goes.
    explicit Mesh(Reporter reporter = {});
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    Reporter reporter;

    std::vector<MeshVertex> vertices; // the vertex list, in list order (vertices are never deleted singly)
    // Dense copies of what point insertion reads of every vertex, indexed like vertices and kept by
    // AddVertex, AddBoundaryID, RemoveBoundaryID and ResetMesh: the positions (which never change once a
    // vertex exists) and whether the vertex carries any BoundaryID. A cache line holds more than two
    // positions here, against less than one full record.
    std::vector<Vec3> vertexPositions;
    std::vector<std::uint8_t> vertexHasIDs;
    // Structures much thinner than the elements the volume bound asks for (set by FlushStructures): the
    // refinement's cavities then stop at structure faces, and every cavity is checked and mended before
    // its point goes in. Without it, points whose cavities cut through a thin plate take its faces apart
    // faster than they are restored, and the refinement does not end.
    bool wallRefinement = false;
    bool cavityWalls = false; // the cavity being built stops at structure faces
    SlotList<MeshFace> faces;
    SlotList<Tetrahedron> elements;
    std::vector<PatchMaterialPair> patchMaterials; // the k-th belongs to BoundaryID 7 + k
    std::vector<MeshEdge> edges;
    std::vector<Patch> patches;
    // The plain structures in creation order; AddPatch gives new Patches currentStructure.
    std::vector<StructureRecord> structures;
    int currentStructure = -1;
    // When set (by the structure built-ins), structure polygons and script vertices wait in `deferred` until
    // FlushStructures inserts them; when clear they are inserted at once.
    bool deferStructures = false;
    std::vector<DeferredInsertion> deferred;
    // The charge sheets of the charge structures, in creation order.
    ChargeSheetList chargeSheets;
    // The elements' solver records (Tetrahedron::solverRecord indexes them), made by painting.
    ElementFemStore solverRecords;

    // Work lists of point insertion, valid from BuildCavity to the matching InsertPoint (references only).
    std::vector<FaceId> cavityBoundaryFaces;
    std::vector<FaceId> cavityInteriorFaces;
    std::vector<ElementId> cavityElements;

    std::deque<PendingInsertion> pendingInsertions;
    SegmentQueue segmentQueue;
    SlotList<FaceId> faceQueue;       // each queued face holds its node in queueNode
    SlotList<ElementId> elementQueue; // each queued element holds its node in queueNode
    std::vector<int> splitIDs;        // BoundaryIDs for the point now being inserted by a split

    // Cleared by fatal mesher errors and by Break Mesh Generation / Stop (the user-interface thread);
    // set again by Run. Every long mesher loop tests it.
    std::atomic<bool> continueFlag{true};
    // Set by a fatal mesher error (FatalMeshingError), cleared by ResetMesh: the mesh may be corrupt, and
    // the solve, the field queries, the mesh display and the exports refuse it. Read by the user-interface
    // thread too.
    std::atomic<bool> failed{false};
    // Set by refinement, cleared by painting: elements may have no material yet, and the solve refuses
    // the mesh (the build was stopped before its last painting).
    bool paintingStale = false;
    // The bound of the build's growth (set by the build before refinement; 0: none): the inserting loops
    // stop once the mesh holds elementLimit elements, and growthStopped records that they have.
    std::int32_t elementLimit = 0;
    bool growthStopped = false;
    // Warning lines written once so far and how often each came again (see RepeatedWarning).
    std::vector<std::pair<std::string, int>> repeatedWarnings;
    int lastBoundaryID = 6;
    int shapeCounter = 1;
    // Set when mesh generation starts, cleared by ResetMesh: progress texts go out only while it is set.
    bool progressTarget = false;
    int processedCount = 0;
    // 0 while painting has made no solver records; else 1 + the MaterialLibrary's generation when it last
    // made them (the materials they name are gone once the library's generation differs).
    std::uint64_t recordGeneration = 0;

    // Options set by SetGlobal (and the Solving Options dialog).
    double volumeBound = 0.0;         // MESH_VOLUME_BOUND x 1e12, compared with element determinants
    double angleRatio = 0.0;          // MESH_ANGLE_RATIO, never below 1 once set
    double anisotropicConstant = 0.0; // MESH_ANISOTROPIC_CONSTANT
    double anisotropicPower = 0.0;    // MESH_ANISOTROPIC_POWER
    // MESH_GRADING: (edge length at the structure faces in script units, growth rate, 0); (0, 0, 0) off.
    Vec3 grading;
    std::vector<double> gradingDistance; // per vertex: its distance from the structure faces (NaN: not yet)
    double minDihedral = 0.0; // MESH_MIN_DIHEDRAL, degrees; 0 off
    Vec3 meshSize;                    // MESH_SIZE: the air box's half-extents, script units
    int chargePeriods = 0;            // CHARGE_PERIODS
    Vec3 chargePeriodic;              // CHARGE_PERIODIC
    // Unit scale of the gradient slice: one script unit is metres x 10^exponent / applicationUnits metres.
    double applicationUnits = 1.0;
    double metres = 1.0;
    double exponent = 0.0;

    // Structure transform (SetTransform).
    Vec3 translation, globalRotation, localRotation;

    // The polygons of every structure, for the structure display (emptied by ResetMesh).
    DisplayPolygonList displayPolygons;
    // How structure creation reads the Session's materials; bound by the structure built-ins.
    StructureMaterials structureMaterials;

    // Internal indices and scratch.
    BoundaryVertexIndex boundaryIndex;
    VertexTree vertexTree; // every vertex, synced on demand by the recovery searches
    IdCensus idCensus;     // per-ID vertex weights minus marked faces, for the completeness count
    std::unordered_set<std::uint64_t> edgeKeys; // vertex pairs of the edge list
    InsertionScratch scratch;
};

// ---- Messages ----

// Shows a mesher error box ("Fluxwise: Meshing Engine", error icon). Does not touch continueFlag.
void MeshingError(Mesh& mesh, std::string_view text);
// A mesher error that leaves the mesh unusable: the box, continueFlag cleared, the mesh marked failed.
void FatalMeshingError(Mesh& mesh, std::string_view text);
// Why the mesh cannot be solved, queried, shown or written: empty when it can.
inline constexpr std::string_view kMeshFailedText =
    "Mesh build failed: a fatal meshing error left the mesh unusable; change the device and build again";
inline constexpr std::string_view kMeshUnpaintedText =
    "Mesh not painted: the build was stopped before the elements were given their materials; build the "
    "mesh again";
inline std::string_view MeshFailure(const Mesh& mesh) {
    return mesh.failed ? kMeshFailedText : std::string_view{};
}

// ---- Vertices ----

// Creates a vertex at point with the given BoundaryIDs and appends it to the vertex list.
VertexId AddVertex(Mesh& mesh, const Vec3& point, std::span<const int> ids = {});
// Adds id to the vertex's BoundaryIDs, keeping them ascending; an ID already present is not added again.
void AddBoundaryID(Mesh& mesh, VertexId v, int id);
// Removes id from the vertex's BoundaryIDs; true when it was there.
bool RemoveBoundaryID(Mesh& mesh, VertexId v, int id);
// Records that the vertex lies on the edge of the Patches whose IDs it carries (a polygon corner, or a
// point that splits a polygon side), for the completeness census.
void MarkEdgeVertex(Mesh& mesh, VertexId v);
// The first vertex in vertex-list order that carries a BoundaryID and lies strictly closer than tolerance.
VertexId FindBoundaryVertex(const Mesh& mesh, const Vec3& point, double tolerance);

// ---- BoundaryIDs shared by vertices ----

// The smallest BoundaryID carried by all three vertices, or 0.
int CommonID(const Mesh& mesh, VertexId a, VertexId b, VertexId c);
// True when the two vertices have at least two BoundaryIDs in common.
bool SharesTwoIDs(const Mesh& mesh, VertexId a, VertexId b);
// Sets the face's marker to CommonID and adds the structure-edge flags; unchanged when no vertex has an ID.
void Remark(Mesh& mesh, FaceId face);

// ---- Faces and elements ----

// Creates a face and appends it to the face list. A non-zero marker is added to the three vertices'
// BoundaryIDs; marker 0 takes the largest BoundaryID that all three vertices carry (0 if none).
inline FaceId AddFace(Mesh& mesh, int marker, VertexId a, VertexId b, VertexId c);
// Constructs a Tetrahedron (oriented so that Orient3d(V1, V2, V3, V0) >= 0, V0 and V1 exchanged when
// needed; slot i gets the first given face without Vi), appends it to the element list, attaches it to
// its faces and applies QualityTest.
ElementId AddElement(Mesh& mesh, const std::array<VertexId, 4>& v, const std::array<FaceId, 4>& f);
namespace detail {
// AddElement for faces already in their slots (f[i] opposite v[i]), as point insertion makes them.
ElementId AddElementInSlots(Mesh& mesh, VertexId v[4], FaceId f[4]);
} // namespace detail
// Detaches the element from its faces and from the ElementQueue, drops its solver record, frees it.
inline void DeleteElement(Mesh& mesh, ElementId e);
// Clears the face from its elements' slots, takes it out of the FaceQueue and frees it.
inline void DeleteFace(Mesh& mesh, FaceId f);

// The element across face i of e, or kNull (hull face, or no face).
inline ElementId Neighbour(const Mesh& mesh, ElementId e, int i);
// V0 + V1 + V2 of a face (three times its centroid).
inline Vec3 FaceVertexSum(const Mesh& mesh, FaceId f);
// The centre of the circle through the face's three vertices, in their plane (the centroid when the
// three are collinear).
Vec3 FaceCircumcentre(const Mesh& mesh, FaceId f);
// The outward unit normal Ni of face i of an element:
// N0 = unit((V2-V1) x (V3-V1)), N1 = unit((V3-V0) x (V2-V0)), N2 = unit((V1-V0) x (V3-V0)),
// N3 = unit((V2-V0) x (V1-V0)).
Vec3 ElementNormal(const Mesh& mesh, const Tetrahedron& t, int i);

// ---- Edges and queues ----

// Appends the edge (a, b) unless the list holds it in either orientation; true when appended.
bool AddEdge(Mesh& mesh, VertexId a, VertexId b);
// Appends (a, b) to the SegmentQueue unless (a, b) or (b, a) is queued.
void QueueSegment(Mesh& mesh, VertexId a, VertexId b);
// Appends the face to the FaceQueue and stores the node in it; a face already queued keeps its place.
void QueueFace(Mesh& mesh, FaceId f);
inline void UnqueueFace(Mesh& mesh, FaceId f);
// Appends the element to the ElementQueue and stores the node in it; an element already queued keeps its
// place (a second node would be left behind when the element is deleted).
void QueueElement(Mesh& mesh, ElementId e);
inline void UnqueueElement(Mesh& mesh, ElementId e);

// ---- Whole-mesh operations ----

// Empties every list (the display polygons too), queue and work list, resets chargePeriods, meshSize,
// volumeBound, angleRatio, anisotropicConstant, anisotropicPower, grading, minDihedral, lastBoundaryID (6)
// and shapeCounter (1), and clears the progress target. The transform, chargePeriodic, the unit scale
// and continueFlag keep their values.
void ResetMesh(Mesh& mesh);

// Gives every vertex reached from the elements its solver index 0..N-1, numbering neighbouring vertices
// consecutively (a walk of depth 10 from each element in list order).
void NumberVertices(Mesh& mesh);

// Material properties that the volume sums look at.
struct VolumeMaterial {
    double mu = 1.0;
    Vec3 m, j;
    bool observation = false;
};
struct MeshVolumeSums {
    double nonAir = 0.0, hard = 0.0, soft = 0.0, observation = 0.0; // script units^3
};
// Sums the element volumes per kind of material. materialOf(const Tetrahedron&) returns the
// VolumeMaterial that the element's solver record names, or nullptr when it names none.
template <class MaterialOf> MeshVolumeSums MeshVolumes(const Mesh& mesh, MaterialOf&& materialOf) {
    MeshVolumeSums s;
    auto nonZero = [](const Vec3& v) { return v.x != 0.0 || v.y != 0.0 || v.z != 0.0; };
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        const VolumeMaterial* mat = materialOf(t);
        if (!mat) return;
        if (mat->observation) s.observation += t.determinant;
        if (mat->mu != 1.0) s.soft += t.determinant;
        if (nonZero(mat->m)) s.hard += t.determinant;
        if (nonZero(mat->m) || nonZero(mat->j) || mat->mu != 1.0) s.nonAir += t.determinant;
    });
    // 1/6 for the determinant, 1e-12 for the cube of MeshScale.
    constexpr double k = 1.6666666666666665e-13;
    s.nonAir *= k;
    s.hard *= k;
    s.soft *= k;
    s.observation *= k;
    return s;
}

// ---- Inline definitions of the record operations that point insertion runs many times per point ----

// The position of a vertex (from the dense copy).
inline const Vec3& VertexPosition(const Mesh& mesh, VertexId v) {
    return mesh.vertexPositions[static_cast<std::size_t>(v)];
}

namespace detail {
inline bool AnyHasIDs(const Mesh& mesh, const VertexId v[3]) {
    const std::uint8_t* has = mesh.vertexHasIDs.data();
    return (has[v[0]] | has[v[1]] | has[v[2]]) != 0;
}
// Marker and structure-edge flags of a new face whose vertices carry IDs.
void MarkNewFace(Mesh& mesh, FaceId f, int marker);
} // namespace detail

inline FaceId AddFace(Mesh& mesh, int marker, VertexId a, VertexId b, VertexId c) {
    if (marker != 0) {
        AddBoundaryID(mesh, a, marker);
        AddBoundaryID(mesh, b, marker);
        AddBoundaryID(mesh, c, marker);
    }
    const FaceId f = mesh.faces.append();
    MeshFace& face = mesh.faces[f];
    face.v[0] = a;
    face.v[1] = b;
    face.v[2] = c;
    if (detail::AnyHasIDs(mesh, face.v)) detail::MarkNewFace(mesh, f, marker);
    return f;
}

inline void UnqueueFace(Mesh& mesh, FaceId f) {
    MeshFace& face = mesh.faces[f];
    if (face.queueNode == kNull) return;
    mesh.faceQueue.erase(face.queueNode);
    face.queueNode = kNull;
}

inline void UnqueueElement(Mesh& mesh, ElementId e) {
    Tetrahedron& t = mesh.elements[e];
    if (t.queueNode == kNull) return;
    mesh.elementQueue.erase(t.queueNode);
    t.queueNode = kNull;
}

inline void DeleteElement(Mesh& mesh, ElementId e) {
    Tetrahedron& t = mesh.elements[e];
    for (FaceId fid : t.f) {
        if (fid == kNull) continue;
        MeshFace& face = mesh.faces[fid];
        if (face.element[0] == e) face.element[0] = kNull;
        if (face.element[1] == e) face.element[1] = kNull;
    }
    if (t.queueNode != kNull) UnqueueElement(mesh, e);
    t.solverRecord = kNull;
    mesh.elements.erase(e);
}

inline void DeleteFace(Mesh& mesh, FaceId f) {
    MeshFace& face = mesh.faces[f];
    for (ElementId e : face.element) {
        if (e == kNull) continue;
        for (FaceId& slot : mesh.elements[e].f)
            if (slot == f) slot = kNull;
    }
    if (face.queueNode != kNull) UnqueueFace(mesh, f);
    if (face.marker != 0) mesh.idCensus.add(face.marker, 1);
    mesh.faces.erase(f);
}

inline ElementId Neighbour(const Mesh& mesh, ElementId e, int i) {
    const FaceId fid = mesh.elements[e].f[i];
    if (fid == kNull) return kNull;
    const MeshFace& face = mesh.faces[fid];
    return face.element[0] == e ? face.element[1] : face.element[0];
}

inline Vec3 FaceVertexSum(const Mesh& mesh, FaceId f) {
    const MeshFace& face = mesh.faces[f];
    return VertexPosition(mesh, face.v[0]) + VertexPosition(mesh, face.v[1]) + VertexPosition(mesh, face.v[2]);
}

} // namespace fw
