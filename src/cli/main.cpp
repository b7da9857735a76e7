// fluxwise: the headless command line (run, listing, check, help).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef FLUXWISE_GUI
#include "app/gui.h"
#include "app/png_export.h"
#endif
#include "cli/batch_host.h"
#include "cli/checked_stdout.h"
#include "cli/output_files.h"
#include "cli/run_options.h"
#include "cli/run_record.h"
#include "fem/solver_records.h"
#include "linalg/worker_pool.h"
#include "mesh/export.h"
#include "script/check.h"
#include "script/help.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/runner.h"
#include "session/session.h"

namespace {

// Reads the command line, hands it to one subcommand and turns the outcome into the exit status.
// The run, listing and check commands each put a Session on a BatchHost and read the script
// through that Session's runner. Run also starts the script, waits for it and writes the requested
// files while the Session still exists; a separate thread turns Ctrl-C into a stop request. Status
// 1 means a terminated run, a failed result file, a strict error or check warnings, and 2 covers
// wrong usage, a script that cannot be read, compiled or started, and lost output.
constexpr int kExitOk = 0, kExitTerminated = 1, kExitUsage = 2, kExitInterrupted = 130;

// The usage text: on stderr after a wrong command line (status 2), on stdout for --help (status 0).
int Usage(std::FILE* to = stderr) {
    std::fputs(
        "usage: fluxwise run [--strict] [--status] [--quiet] [--mesh-out PREFIX] [--vtu FILE]\n"
        "                    [--png FILE [--view home|x|y|z|fit] [--size WxH]]\n"
        "                    [--set NAME=VALUE]... [--json FILE] [--threads N] SCRIPT\n"
        "       fluxwise listing [--lines] SCRIPT\n"
        "       fluxwise check SCRIPT\n"
        "       fluxwise help [NAME]\n"
        "       fluxwise [SCRIPT]\n"
        "  --mesh-out PREFIX  at the end of the run write the mesh as TetGen PREFIX.node, .ele, .face\n"
        "  --vtu FILE         at the end of the run write the mesh as a VTK unstructured grid\n"
        "  --png FILE         at the end of the run write the view as a PNG picture (default 800x600)\n"
        "  --set NAME=VALUE   NAME is a Float from the first instruction on (String if VALUE is \"quoted\")\n"
        "  --json FILE        at the end of the run write its record (output, boxes, status) as JSON\n"
        "  --threads N        use at most N threads in every parallel stage (default: every core)\n",
        to);
    return to == stdout ? kExitOk : kExitUsage;
}

// A wrong command line that names what is wrong before the usage text.
int UsageError(const char* problem, const std::string& what) {
    std::fprintf(stderr, "fluxwise: %s '%s'\n", problem, what.c_str());
    return Usage();
}

// The "[where]" lines that follow a box raised while the runner compiles or runs.
void ShowWhere(fw::BatchHost& host, const fw::ScriptRunner& runner) {
    // The lambda holds a reference, so the runner must exist whenever host shows a box. It is
    // evaluated per box and so reports the position at that moment.
    host.where = [&runner] {
        std::vector<std::string> lines;
        // The first position is printed plain and the later ones as callers, for example "[where]
        // a.txt:12" and then "[where] called from b.txt:3".
        for (const auto& p : fw::ScriptWhere(runner))
            lines.push_back(fw::Format("[where] %s%s:%d", lines.empty() ? "" : "called from ", p.file.c_str(), p.line));
        return lines;
    };
}

// Ctrl-C acts as the Stop command; a second Ctrl-C ends the process. SIGINT is blocked in every
// thread and taken by one thread of its own, so the worker never sees it.
std::mutex gInterruptMutex;
fw::Session* gInterruptTarget = nullptr; // the Session a Ctrl-C stops, while it exists
// Tells Run afterwards that the script ended through Ctrl-C. Run reads it without the mutex, hence
// the atomic.
std::atomic<bool> gInterrupted{false};

void HandleInterrupts() {
    // Static because the detached thread goes on using the set after this function has returned.
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([] {
        int count = 0, sig = 0;
        while (sigwait(&set, &sig) == 0) {
            if (++count > 1) {
                std::fflush(nullptr); // what the result file and stdout hold so far is kept
                // _exit runs no destructors and flushes no streams, which is why the flush has to
                // come first.
                _exit(130);
            }
            // Held across StopSession, so that the Session cannot be destroyed in the middle of
            // the stop: ~InterruptTarget waits for this lock.
            std::lock_guard lock(gInterruptMutex);
            gInterrupted = true;
            if (gInterruptTarget) fw::StopSession(*gInterruptTarget);
        }
    }).detach();
}

// Registers the Session for Ctrl-C for the length of a scope. It must be declared after the
// Session, so that it is destroyed first; an interrupt that comes later still sets gInterrupted
// but touches no Session.
struct InterruptTarget {
    explicit InterruptTarget(fw::Session& s) {
        std::lock_guard lock(gInterruptMutex);
        gInterruptTarget = &s;
    }
    ~InterruptTarget() {
        std::lock_guard lock(gInterruptMutex);
        gInterruptTarget = nullptr;
    }
};

// Writes the Session's mesh where --mesh-out and --vtu ask; false (after a message) when a file could not
// be written or there is no mesh to write.
bool ExportMesh(fw::Session& session, const std::string& meshOut, const std::string& vtu) {
    if (meshOut.empty() && vtu.empty()) return true;
    const fw::FemMesh& mesh = *session.mesh;
    if (mesh.elements.empty()) {
        std::fputs("fluxwise: the Session has no mesh to write\n", stderr);
        if (!meshOut.empty()) fw::WriteStaged(meshOut, {".node", ".ele", ".face"}, nullptr);
        if (!vtu.empty()) fw::WriteStaged(vtu, {""}, nullptr);
        return false;
    }
    if (const std::string_view failure = fw::MeshFailure(mesh); !failure.empty()) {
        std::fprintf(stderr, "fluxwise: the mesh is not written: %.*s\n", static_cast<int>(failure.size()),
                     failure.data());
        return true;
    }
    // The two exports are independent: when the TetGen files fail, the VTU file is still
    // attempted, and ok remembers the failure.
    bool ok = true;
    if (!meshOut.empty() &&
        !fw::WriteStaged(meshOut, {".node", ".ele", ".face"}, [&](const std::string& staging) {
            // Cleared first so that a failure is not explained by an older error; if the writer
            // fails without setting errno, EIO is reported instead.
            errno = 0;
            if (fw::WriteTetGen(mesh, staging)) return true;
            std::fprintf(stderr, "fluxwise: cannot write the mesh files %s.node, .ele, .face: %s\n",
                         meshOut.c_str(), std::strerror(errno ? errno : EIO));
            return false;
        }))
        ok = false;
    if (!vtu.empty()) {
        std::vector<fw::VtuArray> cells{fw::RegionArray(mesh)};
        if (auto material = fw::MaterialArray(mesh, session.solver->materials)) cells.push_back(*material);
        std::vector<fw::VtuArray> points;
        // The flux density arrays go in only when the field is ready. Otherwise the file is still
        // written with its region and material data, and the note about the missing B appears only
        // if session.solved is set.
        if (fw::FemFieldReady(*session.solver, session.solved)) { // B per element and per vertex
            cells.push_back(fw::ElementFluxDensityArray(mesh));
            points.push_back(fw::VertexFluxDensityArray(mesh));
        } else if (session.solved) {
            std::fprintf(stderr, "fluxwise: the last MeshSolve did not finish; %s holds no B\n", vtu.c_str());
        }
        // The writer gets the staging name, while the messages name the file the user asked for.
        if (!fw::WriteStaged(vtu, {""}, [&](const std::string& staging) {
                errno = 0;
                if (fw::WriteVtu(mesh, staging, cells, points)) return true;
                std::fprintf(stderr, "fluxwise: cannot write %s: %s\n", vtu.c_str(),
                             std::strerror(errno ? errno : EIO));
                return false;
            }))
            ok = false;
    }
    return ok;
}

// The picture of the view that --png asks for at the end of the run.
struct PngOptions {
    std::string file;
    std::string view;
    std::string size;
};

// Writes the --png picture; false (after a line on stderr) when it cannot be made.
bool WritePng(fw::Session& session, const PngOptions& png) {
    return fw::WriteStaged(png.file, {""}, [&](const std::string& staging) {
#ifdef FLUXWISE_GUI
        fw::PngRequest request;
        request.file = staging;
        // The parse results need no test here, because Run has already passed both texts through
        // ValidPngOptions. An option that was not given leaves the request's own default in place.
        if (!png.view.empty()) fw::ParsePngView(png.view, request.view);
        if (!png.size.empty()) fw::ParsePngSize(png.size, request.width, request.height);
        std::string error;
        if (fw::WriteSessionPng(session, request, error)) return true;
        std::fprintf(stderr, "fluxwise: cannot write the picture %s: %s\n", png.file.c_str(), error.c_str());
        return false;
#else
        (void)session;
        // In a build without the graphical part --png is accepted on the command line, but the
        // picture fails here, after the script has run, and the command ends with status 2.
        std::fputs("fluxwise: pictures need the graphical build\n", stderr);
        return false;
#endif
    });
}

// --view and --size make sense only with --png, so "--size 640x480" alone is refused. Run asks
// before the script starts, so a mistyped picture option does not cost a whole run; the parsed
// values are thrown away and read again in WritePng.
bool ValidPngOptions(const PngOptions& png) {
    if (png.file.empty()) return png.view.empty() && png.size.empty();
#ifdef FLUXWISE_GUI
    int command = 0, w = 0, h = 0;
    if (!png.view.empty() && !fw::ParsePngView(png.view, command)) return false;
    if (!png.size.empty() && !fw::ParsePngSize(png.size, w, h)) return false;
#endif
    return true;
}

// Nothing is started until the whole command line has been accepted. From the point where the
// recorder exists, every way out goes through recorder.finish, which supplies the exit status; a
// new early return must do the same.
int Run(const std::vector<std::string>& args) {
    fw::BatchHost host;
    std::string script, meshOut, vtu;
    PngOptions png;
    fw::RunOptions options; // --set, --json, --threads
    bool quiet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--strict")
            host.strict = true;
        else if (a == "--status")
            host.showStatus = true;
        else if (a == "--quiet")
            quiet = true;
        else if (std::string* value = a == "--mesh-out" ? &meshOut
                                      : a == "--vtu"    ? &vtu
                                      : a == "--png"    ? &png.file
                                      : a == "--view"   ? &png.view
                                      : a == "--size"   ? &png.size
                                                        : nullptr) {
            // A missing or empty value is refused, so an option at the very end of the line is an
            // error. Otherwise the index moves past the value, which keeps it from being read as
            // an option or as the script name.
            if (i + 1 == args.size() || args[i + 1].empty()) return UsageError("a value must follow", a);
            *value = args[++i];
        } else if (const int read = fw::ReadRunOption(args, i, options)) {
            // Zero means the argument is not one of these options and falls through to the tests
            // below; a negative result ends the command with the usage status.
            if (read < 0) return kExitUsage;
        } else if (!a.empty() && a[0] == '-')
            return UsageError("unknown option", a);
        else if (script.empty())
            script = a;
        else
            return Usage();
    }
    if (script.empty() || !ValidPngOptions(png)) return Usage();
    // The line is redrawn with terminal control codes, which would only clutter a redirected
    // stderr.
    host.progressLine = !quiet && isatty(STDERR_FILENO);
    fw::SetThreadLimit(options.threads);
    // Lives outside the block below, because finish is also called after the Session is gone.
    fw::RunRecorder recorder(host, options, script);
    int status = kExitOk;
    bool exported = true, pictured = true;
    {
        fw::Session session(host);
        fw::ScriptRunner& runner = *session.runner;
        runner.haltResumesAtOnce = true;
        ShowWhere(host, runner);
        fw::ApplySettings(options, runner);
        if (!fw::ReadScriptFile(runner, script)) return recorder.finish(kExitUsage);
        // Comes before StartScript because a new thread inherits its creator's signal mask: a
        // thread started earlier would still have SIGINT open. Until this call Ctrl-C keeps its
        // default effect and simply ends the process.
        HandleInterrupts();
        InterruptTarget target(session);
        host.onStrictError = [&session] { fw::StopSession(session); }; // --strict: an error box ends the run
        if (!fw::StartScript(runner)) return recorder.finish(kExitUsage);
        fw::WaitForScript(runner);
        // The callback refers to the Session and has nothing left to stop once the script has
        // ended. An error box shown from here on, such as one from closing the result file, still
        // sets strictErrorShown and so counts in the status.
        host.onStrictError = nullptr;
        host.endProgress();
        fw::CloseResultFile(runner); // a failed close is named in its box and counts below
        recorder.noteMesh(*session.mesh);
        // Mesh and picture are written even after a terminated run, and a failed mesh does not
        // keep the picture from being tried. Both need the live Session, so they stay inside this
        // block.
        exported = ExportMesh(session, meshOut, vtu);
        pictured = png.file.empty() || WritePng(session, png);
        // Read only after CloseResultFile, since closing can still set resultFileFailed.
        status = runner.lastRunTerminated || runner.resultFileFailed || host.strictErrorShown() ? kExitTerminated : kExitOk;
    }
    const bool printed = fw::StdoutFlush();
    // An interrupt outranks the other outcomes: a stopped run ends with 130 even if a file could
    // not be written. Next come lost files or output with 2, and last the script's own status.
    if (gInterrupted) {
        std::fputs("[Fluxwise] Stopped\n", stderr);
        return recorder.finish(kExitInterrupted);
    }
    if (!exported || !pictured || !printed) return recorder.finish(kExitUsage);
    return recorder.finish(status);
}

int Listing(const std::vector<std::string>& args) {
    bool withLines = false;
    std::string script;
    for (const auto& a : args) {
        if (a == "--lines") withLines = true;
        else if (!a.empty() && a[0] == '-') return UsageError("unknown option", a);
        else if (a.empty() || !script.empty()) return Usage();
        else script = a;
    }
    if (script.empty()) return Usage();
    fw::BatchHost host;
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    ShowWhere(host, runner);
    // The script is compiled but not run, and the listing is collected before anything is written,
    // so a script that does not compile leaves stdout empty.
    if (!fw::ReadScriptFile(runner, script) || !fw::CompileRunner(runner)) return kExitUsage;
    std::string listing;
    for (const auto& ins : runner.program.instructions) {
        // With --lines, each listing line is led by its source line and a tab.
        if (withLines) listing += fw::Format("%d\t", ins.line);
        listing += fw::ListingLine(ins);
    }
    // The result can be ignored, because a failed write is remembered and makes the flush below
    // return false as well.
    fw::StdoutWrite(listing);
    return fw::StdoutFlush() ? kExitOk : kExitUsage;
}

int Check(const std::vector<std::string>& args) {
    if (args.size() == 1 && !args[0].empty() && args[0][0] == '-') return UsageError("unknown option", args[0]);
    if (args.size() != 1 || args[0].empty()) return Usage();
    fw::BatchHost host;
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    ShowWhere(host, runner);
    std::vector<fw::CheckWarning> warnings;
    if (!fw::ReadScriptFile(runner, args[0]) || !fw::CheckRunner(runner, warnings)) return kExitUsage;
    for (const auto& w : warnings)
        fw::StdoutLine(fw::Format("%s:%d: warning: %s", args[0].c_str(), w.line, w.text.c_str()));
    if (fw::StdoutFailed()) return kExitUsage;
    // Warnings give 1, while a script that could not be read or checked, or output that was lost,
    // gives 2, so a calling script can tell the cases apart.
    return warnings.empty() ? kExitOk : kExitTerminated;
}

int Help(const std::vector<std::string>& args) {
    if (args.empty()) {
        // Each built-in with the first line of its help text, under the heading of its group.
        for (const char* group : fw::HelpGroups()) {
            fw::StdoutWrite(fw::Format("%s\n", group));
            // The table is scanned once per group, which gathers the entries under their heading
            // while keeping table order within it. An entry whose group is not among HelpGroups is
            // not listed.
            for (const auto& e : fw::kHelpTable)
                if (std::strcmp(fw::HelpGroup(e.name), group) == 0)
                    fw::StdoutWrite(fw::Format("  %-22s %s\n", e.name, fw::HelpSummary(e.text).c_str()));
        }
        return fw::StdoutFlush() ? kExitOk : kExitUsage;
    }
    if (args.size() != 1) return Usage();
    const char* text = fw::FindHelp(args[0]);
    // An unknown name writes to stderr only and returns 2, with the nearest names as suggestions
    // when there are some.
    if (!text) {
        std::string near;
        for (const auto& n : fw::NearestHelpNames(args[0])) near += (near.empty() ? "" : ", ") + n;
        if (near.empty()) std::fprintf(stderr, "fluxwise: no help for '%s'\n", args[0].c_str());
        else std::fprintf(stderr, "fluxwise: no help for '%s'; did you mean %s?\n", args[0].c_str(), near.c_str());
        return kExitUsage;
    }
    return fw::StdoutLine(text) ? kExitOk : kExitUsage;
}

// `fluxwise [SCRIPT]`: the desktop shell, which needs a display.
int Gui(int argc, char** argv, const std::vector<std::string>& args) {
    // Checked before the build or the display matters, so a wrong option gets the same message
    // everywhere.
    if (!args.empty() && !args[0].empty() && args[0][0] == '-') return UsageError("unknown option", args[0]);
    if (args.size() > 1 || (!args.empty() && args[0].empty())) return Usage();
#ifdef FLUXWISE_GUI
    if (!fw::DisplayAvailable()) {
        std::fputs("fluxwise: no display for the graphical shell\n", stderr);
        return Usage();
    }
    return fw::GuiMain(argc, argv, args.empty() ? std::string() : args[0]);
#else
    (void)argc, (void)argv;
    std::fputs("fluxwise: the graphical shell is not part of this build\n", stderr);
    return Usage();
#endif
}

} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails (EFBIG) and is reported like a full disk, instead of the
    // signal ending the process with everything unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Gui(argc, argv, args);
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h") return Usage(stdout);
    if (command == "run") return Run(args);
    if (command == "listing") return Listing(args);
    if (command == "check") return Check(args);
    if (command == "help") return Help(args);
    if (!args.empty()) return Usage();
    // A first word that is no command is taken as a script for the graphical shell, but only when
    // it stands alone: "fluxwise coil.txt" opens it, while "fluxwise rnu coil.txt" gets the usage
    // text. An unknown option also arrives here and is refused in Gui.
    return Gui(argc, argv, {command});
}
