// Compile throughput: a 4 MB script of short statements and a 1 MB single statement, compiled in
// process (best of three). Prints one line per input:
//   input=NAME bytes=B statements=S instructions=I seconds=T mb_per_s=R
// With a folder argument it also writes each input there as NAME.txt, and a Lua text of the same
// statements as NAME.lua, so that run.sh can time a peer's compiler on the same work.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "script/compiler.h"
#include "script/program.h"

namespace {

struct Input {
    const char* name;
    std::string text;
    size_t statements;
};

// Short statements that are also Lua statements (Print is then a call of an undefined global).
Input ShortStatements(size_t bytes) {
    static const char* const kCycle[] = {"x=1;\n", "y=x+2;\n", "z=y*x-1;\n", "Print(z);\n", "w=z/2;\n"};
    Input in{"short_statements", std::string(), 0};
    while (in.text.size() < bytes) in.text += kCycle[in.statements++ % 5];
    return in;
}

// One statement: a sum of products and quotients of names and numbers, with parentheses.
Input SingleStatement(size_t bytes) {
    std::mt19937 rng(7);
    static const char* const kOps[] = {"+", "-", "*", "/"};
    Input in{"single_statement", "x=a", 1};
    int open = 0;
    while (in.text.size() < bytes) {
        in.text += kOps[rng() % 4];
        if (rng() % 8 == 0 && open < 50) {
            in.text += "(";
            ++open;
        }
        in.text += (rng() % 2) ? "b" : "2.5";
        if (open > 0 && rng() % 8 == 0) {
            in.text += ")";
            --open;
        }
    }
    in.text += std::string(static_cast<size_t>(open), ')') + ";\n";
    return in;
}

double Seconds(const std::string& text, size_t& instructions) {
    double best = 1e30;
    fw::Reporter quiet;
    for (int run = 0; run < 3; ++run) {
        fw::CompiledScript program;
        auto start = std::chrono::steady_clock::now();
        bool ok = fw::CompileScript(&text, program, quiet);
        auto end = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "bench_compile: the input does not compile\n");
            return -1;
        }
        instructions = program.instructions.size();
        best = std::min(best, std::chrono::duration<double>(end - start).count());
    }
    return best;
}

void WriteLua(const std::string& path, const std::string& text) {
    std::string lua = text;
    for (char& c : lua)
        if (c == ';') c = ' ';
    std::ofstream(path, std::ios::binary) << lua;
}

} // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "";
    for (const Input& in : {ShortStatements(4u << 20), SingleStatement(1u << 20)}) {
        if (!folder.empty()) {
            std::ofstream(folder + "/" + in.name + ".txt", std::ios::binary) << in.text;
            WriteLua(folder + "/" + in.name + ".lua", in.text);
        }
        size_t instructions = 0;
        double s = Seconds(in.text, instructions);
        if (s < 0) return 1;
        std::printf("input=%s bytes=%zu statements=%zu instructions=%zu seconds=%.3f mb_per_s=%.2f\n",
                    in.name, in.text.size(), in.statements, instructions, s, in.text.size() / 1048576.0 / s);
    }
    return 0;
}
