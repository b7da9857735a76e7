// fluxwise: the headless command line (run, listing, help).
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
#include "mesh/export.h"
#include "script/help.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/runner.h"
#include "session/session.h"

namespace {

constexpr int kExitOk = 0, kExitTerminated = 1, kExitUsage = 2;

int Usage() {
    std::fputs(
        "usage: fluxwise run [--strict] [--status] [--quiet] [--mesh-out PREFIX] [--vtu FILE]\n"
        "                    [--png FILE [--view home|x|y|z] [--size WxH]] SCRIPT\n"
        "       fluxwise listing SCRIPT\n"
        "       fluxwise help [NAME]\n"
        "       fluxwise [SCRIPT]\n"
        "  --mesh-out PREFIX  at the end of the run write the mesh as TetGen PREFIX.node, .ele, .face\n"
        "  --vtu FILE         at the end of the run write the mesh as a VTK unstructured grid\n"
        "  --png FILE         at the end of the run write the view as a PNG picture (default 800x600)\n",
        stderr);
    return kExitUsage;
}

// Ctrl-C acts as the Stop command; a second Ctrl-C ends the process. SIGINT is blocked in every
// thread and taken by one thread of its own, so the worker never sees it.
std::mutex gInterruptMutex;
fw::Session* gInterruptTarget = nullptr; // the Session a Ctrl-C stops, while it exists

void HandleInterrupts() {
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([] {
        int count = 0, sig = 0;
        while (sigwait(&set, &sig) == 0) {
            if (++count > 1) {
                std::fflush(nullptr); // what the result file and stdout hold so far is kept
                _exit(130);
            }
            std::lock_guard lock(gInterruptMutex);
            if (gInterruptTarget) fw::StopSession(*gInterruptTarget);
        }
    }).detach();
}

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
// be written.
bool ExportMesh(fw::Session& session, const std::string& meshOut, const std::string& vtu) {
    if (meshOut.empty() && vtu.empty()) return true;
    const fw::Mesh& mesh = *session.mesh;
    if (mesh.elements.empty()) {
        std::fputs("fluxwise: the Session has no mesh to write\n", stderr);
        return true;
    }
    bool ok = true;
    if (!meshOut.empty() && !fw::WriteTetGen(mesh, meshOut)) {
        std::fprintf(stderr, "fluxwise: cannot write the mesh files %s.node, .ele, .face\n", meshOut.c_str());
        ok = false;
    }
    if (!vtu.empty()) {
        std::vector<fw::VtuArray> cells{fw::RegionArray(mesh)};
        if (auto material = fw::MaterialArray(mesh, session.solver->materials)) cells.push_back(*material);
        if (!fw::WriteVtu(mesh, vtu, cells, {})) {
            std::fprintf(stderr, "fluxwise: cannot write %s\n", vtu.c_str());
            ok = false;
        }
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
#ifdef FLUXWISE_GUI
    fw::PngRequest request;
    request.file = png.file;
    if (!png.view.empty()) fw::ParsePngView(png.view, request.view);
    if (!png.size.empty()) fw::ParsePngSize(png.size, request.width, request.height);
    std::string error;
    if (fw::WriteSessionPng(session, request, error)) return true;
    std::fprintf(stderr, "fluxwise: cannot write the picture %s: %s\n", png.file.c_str(), error.c_str());
    return false;
#else
    (void)session, (void)png;
    std::fputs("fluxwise: pictures need the graphical build\n", stderr);
    return false;
#endif
}

bool ValidPngOptions(const PngOptions& png) {
    if (png.file.empty()) return png.view.empty() && png.size.empty();
#ifdef FLUXWISE_GUI
    int command = 0, w = 0, h = 0;
    if (!png.view.empty() && !fw::ParsePngView(png.view, command)) return false;
    if (!png.size.empty() && !fw::ParsePngSize(png.size, w, h)) return false;
#endif
    return true;
}

int Run(const std::vector<std::string>& args) {
    fw::BatchHost host;
    std::string script, meshOut, vtu;
    PngOptions png;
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
            if (i + 1 == args.size() || args[i + 1].empty()) return Usage();
            *value = args[++i];
        } else if (!a.empty() && a[0] == '-')
            return Usage();
        else if (script.empty())
            script = a;
        else
            return Usage();
    }
    if (script.empty() || !ValidPngOptions(png)) return Usage();
    host.progressLine = !quiet && isatty(STDERR_FILENO);
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    runner.haltResumesAtOnce = true;
    if (!fw::ReadScriptFile(runner, script)) return kExitUsage;
    HandleInterrupts();
    InterruptTarget target(session);
    if (!fw::StartScript(runner)) return kExitUsage;
    fw::WaitForScript(runner);
    host.endProgress();
    const bool exported = ExportMesh(session, meshOut, vtu);
    const bool pictured = png.file.empty() || WritePng(session, png);
    std::fflush(stdout);
    if (!exported || !pictured) return kExitUsage;
    return runner.lastRunTerminated ? kExitTerminated : kExitOk;
}

int Listing(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return Usage();
    fw::BatchHost host;
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    if (!fw::ReadScriptFile(runner, args[0]) || !fw::CompileRunner(runner)) return kExitUsage;
    std::string listing = fw::Listing(runner.program);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return kExitOk;
}

int Help(const std::vector<std::string>& args) {
    if (args.empty()) {
        for (const auto& e : fw::kHelpTable) std::printf("%s\n", e.name);
        return kExitOk;
    }
    if (args.size() != 1) return Usage();
    const char* text = fw::FindHelp(args[0]);
    if (!text) {
        std::fprintf(stderr, "fluxwise: no help for '%s'\n", args[0].c_str());
        return kExitUsage;
    }
    std::printf("%s\n", text);
    return kExitOk;
}

// `fluxwise [SCRIPT]`: the desktop shell, which needs a display.
int Gui(int argc, char** argv, const std::vector<std::string>& args) {
    if (args.size() > 1 || (!args.empty() && (args[0].empty() || args[0][0] == '-'))) return Usage();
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
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Gui(argc, argv, args);
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "run") return Run(args);
    if (command == "listing") return Listing(args);
    if (command == "help") return Help(args);
    if (!args.empty()) return Usage();
    return Gui(argc, argv, {command});
}
