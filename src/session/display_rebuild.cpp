// Structure and field list rebuilds, deferred requests and the slice job.
#include "session/display_rebuild.h"

#include <utility>

#include "fem/field_queries.h"
#include "render/field_display.h"
#include "render/render_settings.h"
#include "render/scene.h"
#include "render/structure_display.h"
#include "session/session.h"

namespace fw {

// Turns the mesh, its materials and the field into draw lists and stores them in the view.
// Requests gather as bits in display.pending; ServeDisplayRequests does what it can at once,
// leaves the rest pending and gives new slice sampling to a thread that a later call joins.
// display.rebuild is held over a whole rebuild, view.mutex only for short reads and stores, so
// lists are built outside it. Callers of the two rebuild functions ending in Locked hold
// display.rebuild; those functions take view.mutex themselves.
void RebuildStructureListsLocked(GlView& view, const FemMesh& mesh, const MaterialLibrary& materials) {
    view.structuresReady = false;
    StructureLists lists =
        BuildStructureLists(mesh, [&](const Tetrahedron& t) -> const std::array<float, 4>* {
            const Material* m = ElementSolutionOf(mesh, materials, t).material;
            // Gives the address of the material's own colour, not of a copy; null when the element
            // has no material or the material no colour.
            return m && m->colour ? &*m->colour : nullptr;
        });
    {
        // One lock covers both lists and the box data, so a reader holding it sees them all from
        // the same mesh.
        std::lock_guard lock(view.mutex);
        StoreListLocked(view, kStructureList, std::move(lists.structures));
        StoreListLocked(view, kMeshList, std::move(lists.mesh));
        view.airBoxSize = mesh.meshSize;
        view.periodic = mesh.chargePeriodic;
    }
    view.structuresReady = true;
}

namespace {

struct FieldRequest {
    FieldDisplayOptions options;
    bool useSlice, useField, square, negate;
    double dBSampleSize;
};

FieldRequest RequestOf(const RenderSettings& s) {
    // The order must follow the members of FieldRequest: four neighbouring bools would still
    // compile if swapped.
    return {FieldOptionsOf(s), s.useSlice, s.useField, s.squareGradient, s.negateGradient, s.dBSampleSize};
}

void Sample(const FieldSource& source, const FieldRequest& r, SliceSamples& out) {
    const FieldDisplayOptions& o = r.options;
    const SliceGrid grid{o.origin, o.cornerA, o.cornerB, o.columns, o.rows};
    if (r.useField)
        SampleSliceField(source.mesh, source.solved, source.breakSolve, grid, out);
    else
        SampleGradientSlice(source.mesh, grid, {r.dBSampleSize, r.square, r.negate}, out);
}

} // namespace

namespace {

FieldStamp StampOf(const FemMesh& mesh, bool solved) {
    return {true, solved, static_cast<std::size_t>(mesh.elements.size()), mesh.chargeSheets.size()};
}

} // namespace

void RebuildFieldListsLocked(GlView& view, const FieldSource& source, bool keepSlice) {
    view.fieldReady = false;
    // With the slice kept, the samples still belong to the earlier mesh state, so the stamp stays
    // too.
    if (!keepSlice) view.display.fieldStamp = StampOf(source.mesh, source.solved);
    FieldRequest r;
    {
        std::lock_guard lock(view.mutex);
        r = RequestOf(view.settings);
    }
    if (r.useSlice) {
        std::vector<double> values;
        bool haveValues = false;
        if (!keepSlice) {
            SliceSamples samples;
            Sample(source, r, samples);
            DrawList vectors = BuildSliceVectorList(r.options, samples.vectors);
            // Copied because the samples are moved into the settings below, while the contour and
            // magnitude lists are built from these values after the lock is released.
            values = samples.values;
            haveValues = true;
            std::lock_guard lock(view.mutex);
            view.settings.sliceVectors = std::move(samples.vectors);
            view.settings.sliceValues = std::move(samples.values);
            StoreListLocked(view, kVectorList, std::move(vectors));
        } else {
            std::lock_guard lock(view.mutex);
            values = view.settings.sliceValues;
            // With no stored samples, the contour and slice lists are left as they are.
            haveValues = !values.empty();
        }
        if (haveValues) {
            DrawList contours = BuildContourList(r.options, values);
            DrawList magnitude = BuildMagnitudeList(r.options, values);
            std::lock_guard lock(view.mutex);
            StoreListLocked(view, kContourList, std::move(contours));
            StoreListLocked(view, kSliceList, std::move(magnitude));
        }
    } else {
        DrawList vectors = BuildElementVectorList(r.options, source.mesh, [&](const Tetrahedron& t, Vec3& B) {
            const ElementSolution s = ElementSolutionOf(source.mesh, source.materials, t);
            B = source.solved ? s.B : Vec3(); // no solution read that the last MeshSolve left unfinished
            return s.material != nullptr;
        });
        std::lock_guard lock(view.mutex);
        StoreListLocked(view, kVectorList, std::move(vectors));
        // An empty list removes the magnitude picture left from slice mode.
        StoreListLocked(view, kSliceList, DrawList());
    }
    view.fieldReady = true;
}

namespace {

// The display sees the finite-element field only when the last MeshSolve finished; after one that did
// not, it says so once on the status bar.
bool DisplaySolved(Session& s, bool solved) {
    if (FirstToSayUnfinished(*s.solver, solved, kFieldDisplay))
        s.reporter().status(2, "Field display: no finite-element field, the last MeshSolve did not finish");
    return FemFieldReady(*s.solver, solved);
}

FieldSource SourceOf(Session& s, bool solved) {
    return {*s.mesh, s.solver->materials, DisplaySolved(s, solved), s.solver->continueFlag};
}

bool UsesSlice(GlView& view) {
    std::lock_guard lock(view.mutex);
    return view.settings.useSlice;
}

void StartSliceJob(Session& s) {
    GlView& view = *s.view;
    DisplayState& d = view.display;
    // Decided on the calling thread, since it may write to the status bar; the job receives only
    // the result.
    const bool solved = DisplaySolved(s, s.solved);
    FemMesh* mesh = s.mesh.get();
    FemSolver* solver = s.solver.get();
    // Set before the thread starts. Set afterwards, it could overwrite the job's own false, and
    // ServeDisplayRequests would not join the finished job.
    d.jobRunning = true;
    // The view is destroyed before the Mesh and the solver, and its destruction waits for the job.
    d.job = std::thread([&view, mesh, solver, solved] {
        std::lock_guard lock(view.display.rebuild);
        RebuildFieldListsLocked(view, FieldSource{*mesh, solver->materials, solved, solver->continueFlag},
                                false);
        // The thread stays joinable after this, which tells ServeDisplayRequests that a finished
        // job waits to be joined.
        view.display.jobRunning = false;
    });
}

} // namespace

void RebuildStructureLists(Session& s) {
    GlView& view = *s.view;
    std::lock_guard lock(view.display.rebuild);
    // Cleared before the work, so a request made during the rebuild stays pending.
    view.display.pending &= ~static_cast<unsigned>(kRebuildStructures);
    RebuildStructureListsLocked(view, *s.mesh, s.solver->materials);
}

void RebuildFieldLists(Session& s, bool solved, bool keepSlice) {
    GlView& view = *s.view;
    std::lock_guard lock(view.display.rebuild);
    // A full rebuild also satisfies a keep-slice request; a keep-slice rebuild leaves both bits
    // alone.
    if (!keepSlice) view.display.pending &= ~static_cast<unsigned>(kRebuildField | kRebuildFieldKeepSlice);
    RebuildFieldListsLocked(view, SourceOf(s, solved), keepSlice);
}

// Rebuilds the structures unconditionally, but the field only if there is one to show and the
// stored lists are empty or carry another stamp.
void RebuildForFinalState(Session& s) {
    RebuildStructureLists(s);
    const bool solved = s.solved;
    const FemMesh& mesh = *s.mesh;
    if (!solved && mesh.chargeSheets.empty()) return; // no field to show
    GlView& view = *s.view;
    bool current;
    {
        // Takes display.rebuild before view.mutex, the order used by the other functions; the
        // reverse could deadlock. Both are released before RebuildFieldLists, which locks
        // display.rebuild again.
        std::lock_guard rebuild(view.display.rebuild);
        std::lock_guard lock(view.mutex);
        const bool built = !view.lists[kVectorList].list.empty() || !view.lists[kSliceList].list.empty();
        current = built && view.display.fieldStamp == StampOf(mesh, solved);
    }
    if (!current) RebuildFieldLists(s, solved, false);
}

// False can also mean that the request is still pending and waits for a later
// ServeDisplayRequests.
bool RequestDisplayRebuild(Session& s, unsigned what) {
    s.view->display.pending |= what;
    return ServeDisplayRequests(s);
}

bool ServeDisplayRequests(Session& s) {
    GlView& view = *s.view;
    DisplayState& d = view.display;
    bool changed = false;
    if (d.job.joinable() && !d.jobRunning) {
        // Does not wait for sampling, because the job clears jobRunning as its last step.
        d.job.join();
        changed = true;
    }
    const unsigned what = d.pending;
    if (what == 0) return changed;
    // Only the user-interface thread starts scripts and jobs, so what is idle now stays idle until this
    // function returns.
    const bool meshBusy = s.runner->workerAlive || d.job.joinable();
    // Does not wait for a rebuild on another thread; the bits stay set for the next call.
    std::unique_lock lock(d.rebuild, std::try_to_lock);
    if (!lock.owns_lock()) return changed;
    const bool useSlice = UsesSlice(view);
    if ((what & kRebuildStructures) && !meshBusy) {
        d.pending &= ~static_cast<unsigned>(kRebuildStructures);
        RebuildStructureListsLocked(view, *s.mesh, s.solver->materials);
        changed = true;
    }
    if ((what & kRebuildField) && !meshBusy) {
        d.pending &= ~static_cast<unsigned>(kRebuildField | kRebuildFieldKeepSlice);
        if (useSlice) {
            lock.unlock(); // the job takes the lock on its own thread
            StartSliceJob(s);
            // The new field lists are reported by the later call that joins the job; here the
            // result covers only what was done before it.
            return changed;
        }
        RebuildFieldListsLocked(view, SourceOf(s, s.solved), false);
        changed = true;
    } else if ((what & kRebuildFieldKeepSlice) && (useSlice || !meshBusy)) {
        // With the slice kept, the slice mode reads only the stored samples, never the Mesh.
        d.pending &= ~static_cast<unsigned>(kRebuildFieldKeepSlice);
        // The runner's solved flag is read only while no script runs (the slice mode does not use it).
        RebuildFieldListsLocked(view, SourceOf(s, !meshBusy && s.solved), true);
        changed = true;
    }
    return changed;
}

// Ends a slice job early by clearing the continue flags of solver and mesh, then waits for it.
// Does nothing without a job.
void StopDisplayJob(Session& s) {
    DisplayState& d = s.view->display;
    if (!d.job.joinable()) return;
    // exchange keeps the old value, so a flag that was already false is false again afterwards.
    const bool solve = s.solver->continueFlag.exchange(false);
    const bool mesh = s.mesh->continueFlag.exchange(false);
    d.job.join();
    // Restored only after the join; earlier, the job could see true again and go on.
    s.solver->continueFlag = solve;
    s.mesh->continueFlag = mesh;
}

bool DisplayJobRunning(const Session& s) {
    // Also true for a job that has finished but is not yet joined.
    return s.view->display.job.joinable();
}

} // namespace fw
