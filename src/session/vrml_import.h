// The VRML subset reader and the import of its faces as plain structures of a Session.
//
// Accepted subset: "#" starts a comment up to the end of the line; CR LF and lone CR end lines; tabs are
// spaces; words are separated by spaces, line ends, ";", "[", "]", "{" and "}". A vertex list is the
// bracketed list after "point" following "Coordinate" or "Coordinate3" (x y z per vertex); a face list is
// the bracketed list after "coordIndex" following "IndexedFaceSet" (zero-based indices, each face closed
// by -1). Each face list takes the vertex list inside its IndexedFaceSet, or else the last one before it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/vec3.h"
#include "host/host.h"

namespace fw {

struct Session;

struct VrmlModel {
    std::vector<Vec3> vertices;          // every vertex list of the file, one after the other
    std::vector<std::vector<int>> faces; // per face, its indices into vertices
};

// Reads the text into model. On refusal, error holds the reason (for example "Vertex entry error: Too
// many vertices within [ ]") and model is left empty.
bool ParseVrml(std::string_view text, VrmlModel& model, std::string& error);

// Reads the file whole and parses it. Failures are shown through the reporter: "Cannot Open File %s!" and
// "Cannot Get Size of File %s!" (caption "Fluxwise", error icon); a refusal as "SCRIPT: Error\n%s"
// (caption "Fluxwise: SCRIPT Error", warning icon).
bool ReadVrmlFile(const std::string& path, Reporter reporter, VrmlModel& model);

// What the import dialog gives.
struct VrmlImportParameters {
    // Mesh options; a negative value leaves the setting as it is.
    double airBoxSize = -1;  // written to all three components of MESH_SIZE
    double volumeBound = -1; // as MESH_VOLUME_BOUND (script units^3)
    double angleRatio = -1;  // as MESH_ANGLE_RATIO
    double scaling = 1;      // every coordinate is multiplied by it
    // The material appended to the library for the imported faces.
    std::string materialName = "WRML Import";
    double mu = 1;
    Vec3 magnetisation;   // tesla
    Vec3 current;         // as AddMaterial takes it
    Vec3 colour{1, 1, 1}; // 0..1, alpha 1
    // Placement: each face is turned about the origin by rotation (radians, as SetTransform's local
    // rotation), then moved by translation; the Session's own transform is restored afterwards.
    Vec3 rotation, translation;
};

// Creates every face of the model as a plain structure (a Patch through AddPatch, as CreatePatch does) of
// a new material, starting mesh generation first when it has not started. Returns the number of faces
// created; stops at the first face that AddPatch refuses (after its message).
int ImportVrml(Session& session, const VrmlModel& model, const VrmlImportParameters& parameters);

} // namespace fw
