// Rebuilding a Session's structure and field lists: on the script's worker thread inside a built-in
// (the Mesh does not change meanwhile), and on request from the user-interface thread, where a rebuild
// that reads the Mesh is deferred while a script runs and the slice sampling runs on a thread of its own.
#pragma once

#include <atomic>

#include "render/display_state.h"

namespace fw {

struct GlView;
struct FemMesh;
struct MaterialLibrary;
struct Session;

// What the field lists are built from.
struct FieldSource {
    const FemMesh& mesh;
    const MaterialLibrary& materials;
    bool solved; // the run has solved and that MeshSolve finished: the finite-element field is shown
    const std::atomic<bool>& breakSolve; // the solver's continue flag (charge-sheet sampling stops)
};

// Lists 6 and 5 from the Mesh; the frame's air box and periodic vector follow the Mesh. The caller
// holds view.display.rebuild and keeps the Mesh from changing.
void RebuildStructureListsLocked(GlView& view, const FemMesh& mesh, const MaterialLibrary& materials);
// The field lists (see the rebuild with keep slice): with keepSlice false the slice is sampled again
// (progress texts on status part 2) and lists 7, 9 and 8 are rebuilt; with keepSlice true the stored
// slice gives lists 9 and 8. In element mode list 7 shows the elements' B and list 8 is emptied. The
// caller holds view.display.rebuild.
void RebuildFieldListsLocked(GlView& view, const FieldSource& source, bool keepSlice);

// The worker thread's rebuilds (Refresh, RefreshStructures): wait for a rebuild of the user-interface
// thread to end, then rebuild; a deferred request they cover is dropped. solved: the running script's
// runner has solved.
void RebuildStructureLists(Session& session);
void RebuildFieldLists(Session& session, bool solved, bool keepSlice);

// The user-interface thread's request for the rebuilds in `what` (DisplayRebuild bits). They run now
// when they can; the rest is deferred and served by ServeDisplayRequests. Returns whether lists changed.
bool RequestDisplayRebuild(Session& session, unsigned what);
// The lists as the Session's final state shows them, for a picture at the end of a batch run: the
// structure lists rebuilt from the Mesh, and the field lists sampled again unless they were built from
// the same solution and charge sheets (the script's own Refresh). The script graphics stay as drawn.
// Runs while no script runs.
void RebuildForFinalState(Session& session);

// Called by the frame timer on the user-interface thread: serves deferred requests whose time has come
// (no script runs, no other rebuild is in progress) and collects a finished slice job. Returns whether
// lists changed, so that a frame should be drawn.
bool ServeDisplayRequests(Session& session);
// Breaks off a slice job (it stops sampling at once; samples not reached keep the finite-element part)
// and waits for it. Run calls it before a script starts, so that the job never reads a changing Mesh.
void StopDisplayJob(Session& session);
bool DisplayJobRunning(const Session& session);

} // namespace fw
