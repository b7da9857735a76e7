// The record of one `fluxwise run` that --json writes: the script, its --set values, the exit status,
// the elapsed time, the mesh's size, every output line and every box, as one JSON object.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "host/host.h"

namespace fw {

class BatchHost;
struct Mesh;

// A box as the batch host showed it, with the "[where]" lines that followed it.
struct RecordedBox {
    std::string caption, text;
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    Answer answer = Answer::Ok;
    std::vector<std::string> where;
};

// What the batch host keeps of a run while --json asks for a record (guarded by the host's lock).
struct RunLog {
    std::vector<std::string> output;
    std::vector<RecordedBox> boxes;
};

struct RunRecord {
    std::string script;
    std::vector<ScriptSetting> settings;
    int exitStatus = 0;
    double elapsedSeconds = 0.0;
    std::int64_t vertices = 0, elements = 0;
    RunLog log;
};

// The record as a JSON object (UTF-8; a byte that is not part of a UTF-8 sequence is read as Latin-1).
std::string RunRecordJson(const RunRecord& record);

// Collects the record of one run: made when the options are read, it starts the clock and, when a
// file is asked for, lets the host keep every output line and box; finish writes the file.
class RunRecorder {
  public:
    RunRecorder(BatchHost& host, const RunOptions& options, const std::string& script);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // The mesh's size at the end of the run.
    void noteMesh(const Mesh& mesh);
    // Writes the record with the run's exit status, when one was asked for, and returns the status; a
    // record that cannot be written is an output file that failed (2, after a line on stderr), except
    // after a Ctrl-C, whose 130 stands.
    int finish(int status);

  private:
    BatchHost& host_;
    std::string file_;
    RunRecord record_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace fw
