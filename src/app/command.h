// The commands of the root window's menus and main toolbar. Each value is the identifier that the
// command's action carries as its object name, by which tests and tools find it.
#pragma once

namespace fw {

enum class Command : int {
    None = 0, // a separator
    // The main toolbar.
    NewSession = 901,
    ImportWrml = 902,
    OpenScript = 903,
    SaveScript = 904,
    RunScript = 905,
    PauseScript = 906,
    StopScript = 907,
    ShowMesh = 908,
    UseFieldSlice = 909,
    ShowGrid = 910,
    ShowStructures = 911,
    ShowField = 912,
    ShowStructureLabels = 913,
    Screenshot = 914,
    RenderingWindow = 915,
    ScriptingWindow = 916,
    // The menus.
    Open = 40029,
    Save = 40066,
    Quit = 40008,
    Undo = 40069,
    Redo = 40070,
    Cut = 40063,
    Copy = 40031,
    Paste = 40032,
    Search = 40064,
    MaterialLibrary = 40040,
    RenderOptions = 40061,
    SolvingOptions = 40060,
    SessionInformation = 40044,
    CompiledScript = 40048,
    BreakMeshGeneration = 40055,
    BreakFemSolution = 40056,
    Arrange = 40043,
    Cascade = 40042,
    Tile = 40006,
};

inline int IdOf(Command c) {
    return static_cast<int>(c);
}

} // namespace fw
