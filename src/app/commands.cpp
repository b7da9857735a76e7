// The root window's commands, the quiet points, and the Session information box.
#include "app/commands.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>

#include <mutex>

#include "app/application.h"
#include "app/display_commands.h"
#include "app/material_library_dialog.h"
#include "app/render_control_dialog.h"
#include "app/render_view.h"
#include "app/root_window.h"
#include "app/script_dialog.h"
#include "app/script_editor.h"
#include "app/search_dialog.h"
#include "app/session_windows.h"
#include "app/solving_options_dialog.h"
#include "app/vrml_import_dialog.h"
#include "fem/field_queries.h"
#include "session/display_rebuild.h"
#include "script/program.h"

namespace fw {

// ---- Quiet points ----

SolvingSettings ReadSolvingSettings(const Session& s) {
    // The list is matched to SolvingSettings by position, so its order must follow the members
    // there; two swapped values of the same type would still compile.
    const Mesh& m = *s.mesh;
    const FemSolver& f = *s.solver;
    return {m.applicationUnits, m.metres,   m.exponent, m.chargePeriods,  m.volumeBound,
            m.angleRatio,       m.meshSize, f.method,   f.preconditioner, f.convergence};
}

// Must cover the same ten values as ReadSolvingSettings, or a read followed by a write loses a
// setting. It does not check for a live worker; that is left to the caller.
void WriteSolvingSettings(Session& s, const SolvingSettings& o) {
    Mesh& m = *s.mesh;
    FemSolver& f = *s.solver;
    m.applicationUnits = o.applicationUnits;
    m.metres = o.metres;
    m.exponent = o.exponent;
    m.chargePeriods = o.chargePeriods;
    m.volumeBound = o.volumeBound;
    m.angleRatio = o.angleRatio;
    m.meshSize = o.meshSize;
    f.method = o.method;
    f.preconditioner = o.preconditioner;
    f.convergence = o.convergence;
}

// Tests workerAlive rather than running, because a stopped run can still be winding down on its
// thread.
bool IsQuiet(const AppSession& s) {
    return !s.session->runner->workerAlive;
}

// Reads the Session without a lock, so it belongs before StartScript or at a quiet point, when no
// script is changing these values.
void TakeSnapshot(AppSession& s) {
    QuietSnapshot& q = s.commands.snapshot;
    const Session& session = *s.session;
    q.variables = VariableListing(session.runner->variables);
    q.materials = session.solver->materials.materials;
    q.meshBuilt = session.meshBuilt;
    q.solving = ReadSolvingSettings(session);
}

// The snapshot is taken before the queue runs, so it shows the state the script left, not what the
// queued actions then write.
void QuietPoint(AppSession& s) {
    TakeSnapshot(s);
    // An action may queue another (a rebuild after a write-back): run until none is left.
    while (!s.commands.pending.empty()) {
        // The queue is swapped out first because an action may push to pending, which would
        // invalidate the loop's iterators. With A and B queued and A adding C, the first round
        // runs A and B, the second runs C.
        std::vector<std::function<void()>> actions;
        actions.swap(s.commands.pending);
        for (auto& a : actions) a();
    }
}

// The action may run long after this call returns, so it must not refer to the caller's locals.
// Queued actions keep their order, and the queue is destroyed together with the AppSession their
// pointers name.
void RunWhenQuiet(AppSession& s, std::function<void()> action) {
    if (IsQuiet(s))
        action();
    else
        s.commands.pending.push_back(std::move(action));
}

// The worker is still alive here, so IsQuiet stays false: an action that calls RunWhenQuiet again
// is queued, and the loop in QuietPoint picks it up. The worker must stay blocked until this
// returns.
void WorkerWaiting(Application& app, std::thread::id thread) {
    for (const auto& a : app.sessions())
        if (a->session->runner->worker.get_id() == thread) QuietPoint(*a);
}

// ---- Scene ----

SceneRebuilds& SceneRebuildHooks() {
    // The display's rebuilds: run now when no script changes the Mesh, deferred to the frame timer
    // otherwise.
    static SceneRebuilds hooks{
        [](Session& s) { RequestDisplayRebuild(s, kRebuildStructures); },
        [](Session& s, bool keepSlice) {
            RequestDisplayRebuild(s, keepSlice ? kRebuildFieldKeepSlice : kRebuildField);
        },
    };
    // Returned by reference so that a caller can replace a hook; an empty hook is allowed and
    // skips only the build.
    return hooks;
}

// Does nothing while the windows are still being created or after closeSession has reset them.
void DrawFrame(AppSession& s) {
    if (s.windows && s.windows->renderWindow) s.windows->renderWindow->drawFrame();
}

// The hook is looked up when the action runs, not when it is queued. Drawing belongs to the same
// action, so the frame never comes before the build request.
void RebuildStructures(AppSession& s) {
    AppSession* target = &s;
    RunWhenQuiet(s, [target] {
        if (const auto& build = SceneRebuildHooks().structures) build(*target->session);
        DrawFrame(*target);
    });
}

void RebuildField(AppSession& s, bool keepSlice) {
    AppSession* target = &s;
    RunWhenQuiet(s, [target, keepSlice] {
        if (const auto& build = SceneRebuildHooks().field) build(*target->session, keepSlice);
        DrawFrame(*target);
    });
}

// ---- Session information ----

std::string SessionInformationText(const Session& s) {
    const FemMesh& mesh = *s.mesh;
    const MaterialLibrary& materials = s.solver->materials;
    std::string t = Format("Number of Elements: %d;\nNumber of Nodes: %d;",
                           static_cast<int>(mesh.elements.size()), static_cast<int>(mesh.vertices.size()));
    const MeshVolumeSums v = MaterialVolumes(mesh, materials);
    // The observation volume gets more decimals because a small one would vanish: 0.0000000012
    // prints as 0.000000001200 here, but as 0.00000000 with eight decimals.
    t = Format(
        "%s\n\nTotal Volume: %.8f;\nHard Volume: %.8f;\nSoft Volume: %.8f;\nObservation Volume: %.12f;",
        t.c_str(), v.nonAir, v.hard, v.soft, v.observation);
    const ObservationStats o = ObservationStatistics(mesh, materials);
    // Three cases: elements present but the last solve unfinished gives the placeholder; elements
    // present otherwise gives the figures, also when nothing has been solved yet; no elements
    // gives the last text, whatever the solver's state.
    if (o.count != 0 && s.solved && !s.solver->solutionFinished)
        t = Format(
            "%s\n\nField in observation volume (Tesla):\n<No field: the last MeshSolve did not finish>",
            t.c_str());
    else if (o.count != 0)
        t = Format(
            "%s\n\nField in observation volume (Tesla):\nBx: %.6f; By:%.6f; Bz:%.6f;\n\nRMS in observation "
            "volume:\nBx: %.6f; By:%.6f; Bz:%.6f;\n\nField Magnitude: %.6f;\n\nObservation Elements: %d;",
            t.c_str(), o.mean.x, o.mean.y, o.mean.z, o.spread.x, o.spread.y, o.spread.z, o.magnitude,
            o.count);
    else
        t = Format("%s\n\nField in observation volume (Tesla):\n<No observation volume>", t.c_str());
    return t;
}

// ---- Commands ----

namespace {

// The active Session; with create, a new one when there is none.
AppSession* Target(Application& app, bool create) {
    // With create the result is never null, which is why ExecuteCommand dereferences it unchecked.
    // Without it, null means no Session is active.
    if (AppSession* s = app.activeSession()) return s;
    return create ? &app.createSession() : nullptr;
}

// show() returns at once and the dialog outlives this call, hence the heap object. Nothing here
// deletes it, so D must see to its own lifetime.
template <class D, class... Args> void OpenDialog(Args&&... args) {
    auto* d = new D(std::forward<Args>(args)...);
    d->show();
    d->raise();
    d->activateWindow();
}

bool Ask(Application& app, const char* question) {
    return app.host().message(question, "Fluxwise", Icon::Question, Buttons::YesNo) == Answer::Yes;
}

// The read and the write share one lock, so another holder of the mutex never sees half a flip.
// The lock is released on return, before the caller draws or rebuilds.
void Toggle(AppSession& s, bool RenderSettings::*flag) {
    GlView& view = *s.session->view;
    std::lock_guard lock(view.mutex);
    view.settings.*flag = !(view.settings.*flag);
}

// Activating the child also reaches Application::activate through subWindowActivated, so its
// Session becomes the active one.
void ShowChild(Application& app, MdiChild* child) {
    if (!child) return;
    child->show();
    app.rootWindow()->mdiArea()->setActiveSubWindow(child);
}

void ShowSessionInformation(Application& app, AppSession& s) {
    Application* a = &app;
    AppSession* target = &s;
    RunWhenQuiet(s, [a, target] {
        // Read now (quiet), shown once the worker is let go.
        const std::string text = SessionInformationText(*target->session);
        // Showing the box inside the action would hold up the worker and the rest of the queue
        // until the user answers. The text is captured by value, so the box needs nothing from the
        // Session.
        QMetaObject::invokeMethod(
            a, [a, text] { a->host().message(text, "Fluxwise", Icon::Information, Buttons::Ok); },
            Qt::QueuedConnection);
    });
}

} // namespace

// Can be replaced through the reference; if it is empty, Quit still asks but then does nothing.
std::function<void()>& QuitProgram() {
    static std::function<void()> quit = [] { QCoreApplication::quit(); };
    return quit;
}

// loadScriptFile has put the stored path in the title; this replaces it with the bare file name,
// so /tmp/coil.txt in Session 2 gives "Script [Session 2] (coil.txt)".
bool OpenScriptCommand(Application& app, AppSession& s) {
    if (!app.openScript(s)) return false;
    const QString name = QFileInfo(QString::fromStdString(s.session->runner->filePath)).fileName();
    s.windows->scriptChild->setWindowTitle(
        QStringLiteral("Script [Session %1] (%2)").arg(s.session->number).arg(name));
    return true;
}

// The first switch holds the commands that work without an active Session, and each returns there.
// The rest need a Session with windows and are dropped silently otherwise.
void ExecuteCommand(Application& app, Command id) {
    // The commands that create a Session when there is none.
    switch (id) {
    case Command::NewSession: app.createSession(); return;
    case Command::Open:
    case Command::OpenScript: OpenScriptCommand(app, *Target(app, true)); return;
    case Command::Cut: Target(app, true)->windows->editor->cut(); return;
    case Command::Copy: Target(app, true)->windows->editor->copy(); return;
    case Command::Paste: Target(app, true)->windows->editor->paste(); return;
    case Command::Quit:
        if (Ask(app, "Are you sure you want to exit?") && QuitProgram()) QuitProgram()();
        return;
    case Command::Cascade: app.rootWindow()->mdiArea()->cascadeSubWindows(); return;
    case Command::Tile: app.rootWindow()->mdiArea()->tileSubWindows(); return;
    case Command::Arrange: return; // Arrange: nothing to arrange
    default: break;
    }
    AppSession* s = app.activeSession();
    if (!s || !s->windows) return;
    Session& session = *s->session;
    ScriptRunner& runner = *session.runner;
    ScriptEditor* editor = s->windows->editor;
    switch (id) {
    case Command::Save:
    case Command::SaveScript:
        // saveScript may ask a second question, before it overwrites an existing file.
        if (Ask(app, "Save script file?")) app.saveScript(*s);
        break;
    case Command::Undo:
    case Command::Redo: {
        QTextDocument* doc = editor->document();
        const bool undo = id == Command::Undo;
        // Checked before setBusy(true), so leaving early cannot strand the editor in the busy
        // state.
        if (undo ? !doc->isUndoAvailable() : !doc->isRedoAvailable()) break;
        editor->setBusy(true);
        undo ? editor->undo() : editor->redo();
        editor->setBusy(false);
        break;
    }
    case Command::Search: OpenDialog<SearchDialog>(app, *s); break;
    case Command::MaterialLibrary: OpenDialog<MaterialLibraryDialog>(app, *s); break;
    case Command::RenderOptions: OpenDialog<RenderControlDialog>(app, *s); break;
    case Command::SolvingOptions: OpenDialog<SolvingOptionsDialog>(app, *s); break;
    case Command::SessionInformation: ShowSessionInformation(app, *s); break;
    case Command::CompiledScript: OpenDialog<ScriptDialog>(*s); break;
    case Command::BreakMeshGeneration:
        // Only asks the generation to break off; the box appears without waiting for it to end.
        // runScript sets the flag again for the next run.
        session.mesh->continueFlag = false;
        app.host().message("Mesh generation aborted", "Fluxwise", Icon::Information, Buttons::Ok);
        break;
    case Command::BreakFemSolution:
        session.solver->continueFlag = false;
        app.host().message("FEM calculation aborted", "Fluxwise", Icon::Information, Buttons::Ok);
        break;
    case Command::ImportWrml: OpenDialog<VrmlImportDialog>(app, *s); break;
    case Command::RunScript: app.runScript(*s); break;
    case Command::PauseScript: PauseScript(runner); break;
    case Command::StopScript:
        if (runner.running) StopSession(session);
        break;
    case Command::ShowMesh:
        // Tested before the toggle, so with a failure text showMesh keeps its value, even when it
        // is on.
        if (const std::string_view failure = MeshFailure(*session.mesh); !failure.empty()) {
            app.host().message(failure, "Fluxwise", Icon::Information, Buttons::Ok);
            break;
        }
        Toggle(*s, &RenderSettings::showMesh);
        DrawFrame(*s);
        break;
    case Command::UseFieldSlice:
        // The flag flips at once, but the rebuild and the frame wait for a quiet point while a
        // worker lives.
        Toggle(*s, &RenderSettings::useSlice);
        RebuildField(*s, false);
        break;
    case Command::ShowGrid:
        Toggle(*s, &RenderSettings::showGrid);
        DrawFrame(*s);
        break;
    case Command::ShowStructures:
        Toggle(*s, &RenderSettings::showStructures);
        DrawFrame(*s);
        break;
    case Command::ShowField:
        // Each flag is inverted on its own, so a mixed state stays mixed: vectors on and contours
        // off become vectors off and contours on.
        Toggle(*s, &RenderSettings::showVectors);
        Toggle(*s, &RenderSettings::showMagnitude);
        Toggle(*s, &RenderSettings::showContours);
        DrawFrame(*s);
        break;
    case Command::ShowStructureLabels:
        Toggle(*s, &RenderSettings::showStructureLabels);
        DrawFrame(*s);
        break;
    case Command::RenderingWindow: ShowChild(app, s->windows->renderChild); break;
    case Command::ScriptingWindow: ShowChild(app, s->windows->scriptChild); break;
    case Command::Screenshot: ScreenshotCommand(app); break;
    default: break;
    }
}

void ConnectCommands(Application& app) {
    RootWindow* root = app.rootWindow();
    QObject::connect(root, &RootWindow::command, &app, [&app](Command id) { ExecuteCommand(app, id); });
    const struct {
        Command id;
        const char* keys;
    } shortcuts[] = {{Command::NewSession, "Ctrl+N"}, {Command::Open, "Ctrl+O"},
                     {Command::Save, "Ctrl+S"},       {Command::Undo, "Ctrl+Z"},
                     {Command::Redo, "Ctrl+Shift+Z"}, {Command::Search, "Ctrl+F"},
                     {Command::RunScript, "F5"}};
    // Actions are found by object name, the identifier in decimal, such as "901" for NewSession;
    // one that is not found is skipped. Open and Save use the menu identifiers, so their toolbar
    // twins get no second, ambiguous shortcut.
    for (const auto& s : shortcuts)
        if (QAction* a = root->findChild<QAction*>(QString::number(IdOf(s.id))))
            a->setShortcut(QKeySequence(QString::fromLatin1(s.keys)));
}

} // namespace fw

namespace fw {

QString RememberFileForm(AppSession& s, std::string_view bytes) {
    CommandState& c = s.commands;
    c.bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (c.bom) bytes.remove_prefix(3);
    const size_t lf = bytes.find('\n');
    // The first line feed decides for the whole file: "a\r\nb\n" has it at index 2 after a '\r',
    // so saving writes both endings as "\r\n". The test lf > 0 keeps the index valid when the file
    // starts with a line feed.
    c.crlf = lf != std::string_view::npos && lf > 0 && bytes[lf - 1] == '\r';
    QString text = FromScriptBytes(bytes);
    // Pairs go first; otherwise each "\r\n" would turn into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Undoes RememberFileForm and expects bare "\n" endings, since an existing "\r\n" would become
// "\r\r\n". With both flags set, "a\nb" becomes the three mark bytes followed by "a\r\nb".
QByteArray ScriptFileBytes(const AppSession& s, const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (s.commands.crlf) bytes.replace("\n", "\r\n");
    if (s.commands.bom) bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

} // namespace fw
