// fluxwise: the headless command line (run, listing, help).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <pthread.h>
#include <unistd.h>
#include <string>
#include <vector>

#ifdef FLUXWISE_GUI
#include "app/gui.h"
#endif
#include "cli/batch_host.h"
#include "script/help.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/runner.h"
#include "session/session.h"

namespace {

constexpr int kExitOk = 0, kExitTerminated = 1, kExitUsage = 2;

int Usage() {
    std::fputs("usage: fluxwise run [--strict] [--status] [--quiet] SCRIPT\n"
               "       fluxwise listing SCRIPT\n"
               "       fluxwise help [NAME]\n"
               "       fluxwise [SCRIPT]\n",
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

int Run(const std::vector<std::string>& args) {
    fw::BatchHost host;
    std::string script;
    for (const auto& a : args) {
        if (a == "--strict") host.strict = true;
        else if (a == "--status") host.showStatus = true;
        else if (a == "--quiet") continue;
        else if (!a.empty() && a[0] == '-') return Usage();
        else if (script.empty()) script = a;
        else return Usage();
    }
    if (script.empty()) return Usage();
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    runner.haltResumesAtOnce = true;
    if (!fw::ReadScriptFile(runner, script)) return kExitUsage;
    HandleInterrupts();
    InterruptTarget target(session);
    if (!fw::StartScript(runner)) return kExitUsage;
    fw::WaitForScript(runner);
    std::fflush(stdout);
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
