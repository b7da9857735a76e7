// FlushStructures: the deferred structure polygons resolved against each other and inserted.
#include "mesh/contacts.h"

#include "mesh/recovery.h"
#include "mesh/structures.h"

namespace fw {

namespace {

// Inserts one deferred polygon or vertex with the quality options that were in force when it was made.
bool Insert(Mesh& mesh, const DeferredInsertion& d) {
    const double volumeBound = mesh.volumeBound, angleRatio = mesh.angleRatio;
    mesh.volumeBound = d.volumeBound;
    mesh.angleRatio = d.angleRatio;
    bool ok = true;
    if (d.kind == DeferredInsertion::Kind::Vertex) {
        InsertScriptVertex(mesh, d.points[0], d.boundaryID);
    } else {
        const int structure = mesh.currentStructure;
        mesh.currentStructure = d.structure;
        std::vector<VertexId> corners;
        ok = InsertPolygon(mesh, d.points, d.material, d.withMidpoint, &corners);
        if (ok && d.queueSideEdge && corners.size() >= 3) QueueSegment(mesh, corners[1], corners[2]);
        mesh.currentStructure = structure;
    }
    mesh.volumeBound = volumeBound;
    mesh.angleRatio = angleRatio;
    return ok;
}

} // namespace

bool FlushStructures(Mesh& mesh, std::string* failedKind) {
    std::vector<DeferredInsertion> work = std::move(mesh.deferred);
    mesh.deferred.clear();
    for (const DeferredInsertion& d : work) {
        if (!mesh.continueFlag) break;
        if (!Insert(mesh, d)) {
            if (failedKind && d.structure >= 0 && static_cast<std::size_t>(d.structure) < mesh.structures.size())
                *failedKind = mesh.structures[static_cast<std::size_t>(d.structure)].kind;
            return false;
        }
    }
    return true;
}

} // namespace fw
