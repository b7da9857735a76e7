// Boundary recovery: the split machinery that keeps structure segments and faces free of encroaching
// vertices (shared with refinement), and the recovery that makes the mesh conform to every Patch.
#pragma once

#include "common/vec3.h"
#include "mesh/mesh.h"

namespace fw {

// ---- Splitting (splitting.cpp) ----

// Splits the SegmentQueue's pairs at their midpoints, first pair first, until the queue is empty or
// continueFlag is clear. A midpoint is always inserted; the segments it encroaches on are queued by the
// cavity check and split in later rounds. The midpoint carries every BoundaryID its two ends share.
void SplitEncroachedSegments(Mesh& mesh);

// Splits the FaceQueue's faces at their circumcentres, first face first, until the queue is empty or
// continueFlag is clear. A circumcentre that encroaches on a segment is not inserted: the segments are
// split first and the face is taken again. Clears continueFlag (with a box) when the queue exceeds
// 1,000,000 faces.
void SplitEncroachedFaces(Mesh& mesh);

// Inserts the pending insertions (protected structure faces) in order, dropping a point that encroaches
// on a segment after splitting the segments.
void InsertPendingPoints(Mesh& mesh);

// ---- Searches shared with structure creation (recovery.cpp) ----

// The first vertex in vertex-list order (with or without BoundaryIDs) strictly closer than tolerance to
// point, or kNull. Keeps the mesh's vertex tree up to date.
VertexId FindNearbyVertex(Mesh& mesh, const Vec3& point, double tolerance);

// Calls Remark for every face that has v as a vertex and whose three vertices all carry BoundaryIDs.
void RemarkFacesAround(Mesh& mesh, VertexId v);

// ---- Recovery (recovery.cpp) ----

// Recomputes every Patch's complete flag from an Euler count of the vertices and faces carrying its ID.
void UpdatePatchCompleteness(Mesh& mesh);

// Projects point onto the plane of the polygon corners[0..n-1] (projection, planeDistance always written);
// true when the projection lies inside the polygon by a margin (every edge value -1 or less).
bool ProjectIntoPolygon(const Vec3* corners, int n, const Vec3& point, Vec3& projection,
                        double& planeDistance);

// Adds recovery candidates to the Patch from the vertices created since its last search.
void PopulatePatch(Mesh& mesh, Patch& patch);

// For a point about to be inserted with a Patch's ID (a face's circumcentre): where the Patch has free
// sides (sides no other Patch shares, as an open patch has), splits the piece of a free side the point
// encroaches on instead (kSplit), or tells that the point lies outside the polygon (kOutside), where a
// vertex with the Patch's ID would extend the Patch beyond its sides. kClear otherwise, and always for a
// Patch whose sides are all shared (a closed structure's).
enum class FreeSideCheck { kClear, kSplit, kOutside };
FreeSideCheck CheckFreeSides(Mesh& mesh, int patchID, const Vec3& point, bool maySplit);

// Inserts candidate projections until the Patch is complete; false (with a warning line) when no new
// candidate can be found.
bool RecoverPatch(Mesh& mesh, Patch& patch);

// Makes the mesh conform to every structure: edges first, then Patches and encroached faces, repeated
// until nothing changes or continueFlag is clear.
void RecoverBoundary(Mesh& mesh);

} // namespace fw
