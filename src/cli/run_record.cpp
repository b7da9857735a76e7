// The run record of --json: collecting it through the batch host and writing it as JSON.
#include "cli/run_record.h"

#include <cstdio>

#include "cli/batch_host.h"
#include "common/atomic_file.h"
#include "mesh/mesh.h"

namespace fw {

namespace {

// Appends s as a JSON string. Valid UTF-8 sequences are kept; any other byte is taken as the Latin-1
// character of that code (scripts written in a Windows code page keep their degree and micro signs).
void AppendString(std::string& out, std::string_view s) {
    // Each turn of the loop consumes at least one byte, either one ASCII byte, one whole UTF-8
    // sequence or one stray byte, so it ends on any input. An empty s gives just the two quotes.
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    out += u;
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, or 0.
        std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        // The length check comes before the continuation bytes are read. A sequence cut off by the
        // end of s gets n = 0 and is converted byte by byte below.
        if (n && i + n <= s.size()) {
            // Setting n to 0 on a bad continuation byte also ends this loop, since k < n no longer
            // holds.
            for (std::size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 0;
            const auto c1 = n ? static_cast<unsigned char>(s[i + 1]) : 0;
            // No overlong forms, no surrogates, nothing above U+10FFFF.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
                (c == 0xF4 && c1 > 0x8F))
                n = 0;
        } else {
            n = 0;
        }
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            // Splits the byte's eight bits over two UTF-8 bytes: for 0xB0, the degree sign, 0xC0 |
            // 2 gives 0xC2 and 0x80 | 0x30 gives 0xB0. Only one input byte is consumed, so the
            // next one is again tried as the start of a sequence.
            out += static_cast<char>(0xC0 | (c >> 6)); // U+0080 .. U+00FF
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    out += '"';
}

// A number that reads back as the same double.
void AppendNumber(std::string& out, double d) {
    char b[32];
    // Seventeen significant digits are enough to restore any double, at the price of output such
    // as 0.10000000000000001 for 0.1. The value must be finite, because JSON has no inf or nan;
    // ParseNumber refuses both for --set.
    std::snprintf(b, sizeof b, "%.17g", d);
    out += b;
}

const char* IconName(Icon icon) {
    switch (icon) {
    case Icon::Information: return "information";
    case Icon::Warning: return "warning";
    case Icon::Error: return "error";
    case Icon::Question: return "question";
    }
    return "information";
}

const char* AnswerName(Answer answer) {
    switch (answer) {
    case Answer::Ok: return "Ok";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    }
    return "Ok";
}

// A "[where] FILE:LINE" or "[where] called from FILE:LINE" line as {"file": ..., "line": ...}.
void AppendWhere(std::string& out, std::string_view line) {
    for (std::string_view lead : {"[where] ", "called from "})
        if (line.starts_with(lead)) line.remove_prefix(lead.size());
    // The last colon is the one that counts, so a colon inside the file name stays part of it.
    std::size_t colon = line.rfind(':');
    const bool numbered = colon != std::string_view::npos && colon + 1 < line.size() &&
                          line.find_first_not_of("0123456789", colon + 1) == std::string_view::npos;
    // Without a number after the colon the whole rest is taken as the file name, and the line is
    // given as 0.
    if (!numbered) colon = line.size();
    out += "{\"file\": ";
    AppendString(out, line.substr(0, colon));
    out += ", \"line\": ";
    out += numbered ? std::string(line.substr(colon + 1)) : std::string("0");
    out += '}';
}

void AppendBox(std::string& out, const RecordedBox& box) {
    out += "{\"caption\": ";
    AppendString(out, box.caption);
    out += ", \"text\": ";
    AppendString(out, box.text);
    out += ", \"icon\": \"";
    out += IconName(box.icon);
    out += "\", \"buttons\": \"";
    out += box.buttons == Buttons::YesNo ? "YesNo" : "Ok";
    out += "\", \"answer\": \"";
    out += AnswerName(box.answer);
    out += "\", \"where\": [";
    for (std::size_t i = 0; i < box.where.size(); ++i) {
        if (i) out += ", ";
        AppendWhere(out, box.where[i]);
    }
    out += "]}";
}

} // namespace

std::string RunRecordJson(const RunRecord& r) {
    std::string out = "{\n  \"script\": ";
    AppendString(out, r.script);
    out += ",\n  \"set\": {";
    for (std::size_t i = 0; i < r.settings.size(); ++i) {
        const ScriptSetting& s = r.settings[i];
        out += i ? ", " : "";
        AppendString(out, s.name);
        out += ": ";
        if (s.isText)
            AppendString(out, s.text);
        else
            AppendNumber(out, s.number);
    }
    out += "},\n  \"exit_status\": " + std::to_string(r.exitStatus);
    char elapsed[32];
    // Seconds with three decimals, so 1.23456 is written as 1.235.
    std::snprintf(elapsed, sizeof elapsed, "%.3f", r.elapsedSeconds);
    out += ",\n  \"elapsed_seconds\": ";
    out += elapsed;
    out += ",\n  \"mesh\": {\"vertices\": " + std::to_string(r.vertices) +
           ", \"elements\": " + std::to_string(r.elements) + "}";
    out += ",\n  \"output\": [";
    for (std::size_t i = 0; i < r.log.output.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        AppendString(out, r.log.output[i]);
    }
    // An empty list closes on the same line, as [].
    out += r.log.output.empty() ? "]" : "\n  ]";
    out += ",\n  \"messages\": [";
    for (std::size_t i = 0; i < r.log.boxes.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        AppendBox(out, r.log.boxes[i]);
    }
    out += r.log.boxes.empty() ? "]" : "\n  ]";
    out += "\n}\n";
    return out;
}

RunRecorder::RunRecorder(BatchHost& host, const RunOptions& options, const std::string& script)
    : host_(host), file_(options.jsonFile), start_(std::chrono::steady_clock::now()) {
    record_.script = script;
    record_.settings = options.settings;
    // The host is given the address of this object's own log, so the recorder must stay where it
    // is while the log is attached.
    if (!file_.empty()) host_.keepLog(&record_.log);
}

RunRecorder::~RunRecorder() {
    // Detaches the log before record_ is destroyed, also when finish was never called.
    host_.keepLog(nullptr);
}

// Must run before finish, or the record shows a mesh of 0 vertices and 0 elements.
void RunRecorder::noteMesh(const Mesh& mesh) {
    record_.vertices = static_cast<std::int64_t>(mesh.vertices.size());
    record_.elements = mesh.elements.size();
}

int RunRecorder::finish(int status) {
    if (file_.empty()) return status;
    host_.keepLog(nullptr); // nothing is added from here on
    record_.exitStatus = status;
    // Measured before the record is written, so the time for writing it is not included.
    record_.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string error;
    if (WriteFileAtomically(file_, RunRecordJson(record_), error)) return status;
    std::fprintf(stderr, "fluxwise: cannot write the record %s: %s\n", file_.c_str(), error.c_str());
    // A run that had already failed with, say, 1 also returns 2 here.
    return status == 130 ? status : 2;
}

} // namespace fw
