// StartMeshGeneration: the first plain structure or mesh built-in starts mesh generation (air box built,
// progress texts on, the Session's meshStarted set).
#pragma once

namespace fw {

struct ScriptRunner;

// Sets meshStartTick (if unset), posts "Session %d; Script: Mesh Build Started..." to status part 0, sets the
// Mesh's progress target, builds the air box and sets meshStarted. Always succeeds.
bool StartMeshGeneration(ScriptRunner& runner);

} // namespace fw
