// The root window's commands: every menu item and main-toolbar button acting on the active Session, the
// keyboard shortcuts, and the quiet points at which the user-interface thread may read and change what a
// running script owns.
//
// Quiet points. While a Session's worker thread is alive it owns the Session's mesh, materials, solver
// settings and variables. The user-interface thread touches them only when the worker has ended, or while
// the worker waits for the user-interface thread to show one of its output lines or boxes. A change asked
// for at another time is queued and made at the next quiet point; what a dialog shows of a running
// Session is the snapshot taken at the last one.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/command.h"
#include "common/vec3.h"
#include "session/fem_solver.h"

namespace fw {

class Application;
struct AppSession;
struct Session;

// The settings the Solving Options dialog edits that the worker owns.
struct SolvingSettings {
    double applicationUnits = 1, metres = 1, exponent = 0;
    int chargePeriods = 0;
    double volumeBound = 0, angleRatio = 0;
    Vec3 meshSize;
    int method = 1, preconditioner = 1;
    double convergence = 0.000001;
};
SolvingSettings ReadSolvingSettings(const Session& s);
void WriteSolvingSettings(Session& s, const SolvingSettings& settings);

// What the user-interface thread knows of a Session's worker-owned state at the last quiet point.
struct QuietSnapshot {
    std::vector<std::string> variables; // the variable listing of the Session's runner
    std::vector<Material> materials;
    bool meshBuilt = false;
    SolvingSettings solving;
};

// Per-Session state of the commands, held by the AppSession.
struct CommandState {
    QuietSnapshot snapshot;
    std::vector<std::function<void()>> pending; // run at the next quiet point, in order
    // The line ends and byte-order mark of the script file last opened, restored when it is saved.
    bool bom = false;
    bool crlf = false;
};

// Wires the root window's menu items and toolbar buttons to ExecuteCommand and sets the shortcuts
// (Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Z, Ctrl+Shift+Z, Ctrl+F, F5).
void ConnectCommands(Application& app);
// Carries out the command with this identifier for the active Session.
void ExecuteCommand(Application& app, Command id);
// What "Quit" does after its question is answered Yes (posts the quit message); tests replace it.
std::function<void()>& QuitProgram();

// Script files: the editor holds the text without a UTF-8 byte-order mark and with '\n' line ends.
// RememberFileForm notes the mark and whether the file's lines end with CR LF; ScriptFileBytes gives the
// editor's text back in that form, so that a file opened and saved keeps its bytes.
QString RememberFileForm(AppSession& s, std::string_view bytes);
QByteArray ScriptFileBytes(const AppSession& s, const QString& text);

// Whether the Session's worker-owned state may be touched now (no worker thread alive).
bool IsQuiet(const AppSession& s);
// Runs the action now when the Session is quiet, else at its next quiet point.
void RunWhenQuiet(AppSession& s, std::function<void()> action);
// A quiet point: takes the snapshot and runs the pending actions. Called while the worker waits on the
// user-interface thread, and by the frame timer once the worker has ended.
void QuietPoint(AppSession& s);
// The worker thread `thread` now waits on the user-interface thread: a quiet point of its Session.
void WorkerWaiting(Application& app, std::thread::id thread);
// Takes the snapshot only (the Session must be quiet).
void TakeSnapshot(AppSession& s);

// The scene rebuilds that commands and dialogs ask for; the structure and field display builders connect
// themselves here. Each runs at a quiet point and is followed by a frame.
struct SceneRebuilds {
    std::function<void(Session&)> structures;            // lists 5 and 6
    std::function<void(Session&, bool keepSlice)> field; // lists 7, 8 and 9
};
SceneRebuilds& SceneRebuildHooks();
void RebuildStructures(AppSession& s);
void RebuildField(AppSession& s, bool keepSlice);
void DrawFrame(AppSession& s);

// The text of the Session information box.
std::string SessionInformationText(const Session& s);

// The Open command: opens a script into the Session; on success the script child's caption carries the
// file's name without its folder.
bool OpenScriptCommand(Application& app, AppSession& s);

} // namespace fw
