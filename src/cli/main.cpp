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
        "usage: fluxwise run [--strict] [--status] [--quiet] [--mesh-out PREFIX] [--vtu FILE] SCRIPT\n"
        "       fluxwise listing SCRIPT\n"
        "       fluxwise help [NAME]\n"
        "       fluxwise [SCRIPT]\n"
        "  --mesh-out PREFIX  at the end of the run write the mesh as TetGen PREFIX.node, .ele, .face\n"
        "  --vtu FILE         at the end of the run write the mesh as a VTK unstructured grid\n",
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
        std::vector<fw::VtuArray> points;
        if (session.runner->solved) { // B per element and per vertex, as the last solve left them
            cells.push_back(fw::ElementFluxDensityArray(mesh));
            points.push_back(fw::VertexFluxDensityArray(mesh));
        }
        if (!fw::WriteVtu(mesh, vtu, cells, points)) {
            std::fprintf(stderr, "fluxwise: cannot write %s\n", vtu.c_str());
            ok = false;
        }
    }
    return ok;
}

int Run(const std::vector<std::string>& args) {
    fw::BatchHost host;
    std::string script, meshOut, vtu;
    bool quiet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--strict")
            host.strict = true;
        else if (a == "--status")
            host.showStatus = true;
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--mesh-out" || a == "--vtu") {
            if (i + 1 == args.size() || args[i + 1].empty()) return Usage();
            (a == "--vtu" ? vtu : meshOut) = args[++i];
        } else if (!a.empty() && a[0] == '-')
            return Usage();
        else if (script.empty())
            script = a;
        else
            return Usage();
    }
    if (script.empty()) return Usage();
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
    std::fflush(stdout);
    if (!exported) return kExitUsage;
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
