// The VRML subset reader: text clean-up, words, the vertex and face lists, and the import of the faces as
// Patches.
#include "session/vrml_import.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "mesh/structures.h"
#include "model/material.h"
#include "model/units.h"
#include "script/runner.h"
#include "session/mesh_generation.h"
#include "session/session.h"
#include "session/structure_builtins.h"

namespace fw {

namespace {

// Comments removed, every line end a single '\n', tabs as spaces.
std::string CleanText(std::string_view in) {
    std::string out;
    // Characters are only dropped or replaced one for one, so the result never outgrows the input.
    out.reserve(in.size());
    bool comment = false;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\r') {
            // CR LF must become one line end, not two, because AllowedVertices counts line ends
            // and a doubled one would raise the allowance.
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
            c = '\n';
        }
        // The comment ends before the skip test below, so the line end itself is kept: "0 0 0 #
        // corner" still contributes its line end to the vertex allowance.
        if (c == '\n')
            comment = false;
        else if (c == '#')
            comment = true;
        if (comment) continue;
        out.push_back(c == '\t' ? ' ' : c);
    }
    return out;
}

enum class Tok { Word, OpenList, CloseList, OpenNode, CloseNode };

// The text is a view into the cleaned string, so that string must outlive its tokens.
struct Token {
    Tok kind;
    std::string_view text; // the word (Word only)
    size_t pos;            // offset in the cleaned text
};

// Tabs and carriage returns need no test because CleanText has already replaced them. A comma is
// not a separator here: it stays inside the word, and ListNumbers splits it.
bool IsSeparator(char c) {
    return c == ' ' || c == '\n' || c == ';';
}

// Brackets and braces end a word even without a space, so "point[0 1 2]" gives the word point, an
// OpenList, three words and a CloseList.
std::vector<Token> Words(std::string_view t) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (IsSeparator(c)) {
            ++i;
            continue;
        }
        if (c == '[' || c == ']' || c == '{' || c == '}') {
            const Tok k = c == '['   ? Tok::OpenList
                          : c == ']' ? Tok::CloseList
                          : c == '{' ? Tok::OpenNode
                                     : Tok::CloseNode;
            tokens.push_back({k, {}, i++});
            continue;
        }
        const size_t start = i;
        // Takes at least one character, since the current one is neither a separator nor a
        // bracket; that is what keeps the outer loop moving.
        while (i < t.size() && !IsSeparator(t[i]) && t[i] != '[' && t[i] != ']' && t[i] != '{' && t[i] != '}')
            ++i;
        tokens.push_back({Tok::Word, t.substr(start, i - start), start});
    }
    return tokens;
}

// The numbers of the words of a list. Commas separate numbers too ("0,", "1,2"); a word that is not a
// number fails with the word in bad.
bool ListNumbers(const std::vector<Token>& tokens, size_t first, size_t end, std::vector<double>& out,
                 std::string& bad) {
    for (size_t k = first; k < end; ++k) {
        std::string_view w = tokens[k].text;
        size_t i = 0;
        while (i < w.size()) {
            // Commas are skipped one at a time, so empty places add no number: "1,,2," gives just
            // 1 and 2.
            if (w[i] == ',') {
                ++i;
                continue;
            }
            size_t j = w.find(',', i);
            if (j == std::string_view::npos) j = w.size();
            const std::string piece(w.substr(i, j - i));
            char* stop = nullptr;
            errno = 0;
            const double v = std::strtod(piece.c_str(), &stop);
            // The whole piece must be consumed, so "1.5x" is refused. strtod also accepts "nan"
            // and "inf" and turns 1e999 into infinity; the finiteness test refuses those.
            if (stop != piece.c_str() + piece.size() || !std::isfinite(v)) {
                bad = piece;
                return false;
            }
            out.push_back(v);
            i = j;
        }
    }
    return true;
}

// The vertex count that a list is allowed: its line ends, and its commas that do not stand directly
// before a line end.
int AllowedVertices(std::string_view t, size_t open, size_t close) {
    // This is an upper bound, not a count of vertices. "0,0,0," followed by a line end gives 3:
    // two inner commas plus the line end, with the last comma left out because it stands directly
    // before that line end.
    int n = 0;
    for (size_t i = open + 1; i < close && i < t.size(); ++i) {
        if (t[i] == '\n')
            ++n;
        else if (t[i] == ',' && !(i + 1 < t.size() && t[i + 1] == '\n'))
            ++n;
    }
    return n;
}

// Records where one "point" list landed, so that the face indices, which count from zero within
// their own list, can later be shifted into the joint vertex array.
struct VertexBlock {
    size_t start = 0, count = 0; // in the model's vertex array
    int node = -1;               // the IndexedFaceSet it lies in, or -1
    size_t pos = 0;              // token index of its "point"
};

// Faces keep their list-local indices here; node and pos are what ParseVrml uses afterwards to
// pick the vertex list they refer to.
struct FaceSet {
    std::vector<std::vector<int>> faces;
    int node = -1;
    size_t pos = 0;
};

// The token index of the "]" that closes the list opened at `open` (or the end).
size_t ListEnd(const std::vector<Token>& tokens, size_t open) {
    size_t k = open + 1;
    while (k < tokens.size() && tokens[k].kind == Tok::Word) ++k;
    // An unclosed list yields tokens.size(), so callers must test the result before reading a
    // token there.
    return k;
}

} // namespace

// Works in two stages: one pass over the tokens collects vertex lists and face sets, then each
// face set is matched to its vertex list. The matching has to wait because "coordIndex" may stand
// before the "point" list of the same IndexedFaceSet. Everything is built in a local model that is
// handed over only at the end, so a refusal leaves the caller's model empty.
bool ParseVrml(std::string_view text, VrmlModel& model, std::string& error) {
    model = VrmlModel();
    // Must be a named local: the tokens view its characters until the function returns.
    const std::string t = CleanText(text);
    const std::vector<Token> tokens = Words(t);
    VrmlModel out;
    std::vector<VertexBlock> blocks;
    std::vector<FaceSet> sets;
    std::vector<int> nodes; // per open "{": the IndexedFaceSet number it opens, or -1
    int faceSetNodes = 0;
    // Each flag is armed by its keyword and cleared by the list that uses it, so a "point" or
    // "coordIndex" list without its keyword before it is ignored.
    bool wantPoint = false, wantIndex = false, ifsOpening = false;
    // Finds the innermost open IndexedFaceSet and looks past other braces: with -1, 0, -1 on the
    // stack, as for a Coordinate node inside the first face set, it returns 0.
    auto currentNode = [&] {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            if (*it >= 0) return *it;
        return -1;
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& tok = tokens[k];
        if (tok.kind == Tok::OpenNode) {
            // The first "{" after the word IndexedFaceSet takes the next number, starting from 0;
            // other braces push -1 so that every "}" still has an entry to pop.
            nodes.push_back(ifsOpening ? faceSetNodes++ : -1);
            ifsOpening = false;
            continue;
        }
        if (tok.kind == Tok::CloseNode) {
            // A surplus "}" is ignored rather than popping an empty stack.
            if (!nodes.empty()) nodes.pop_back();
            continue;
        }
        if (tok.kind != Tok::Word) continue;
        const std::string_view w = tok.text;
        const bool listFollows = k + 1 < tokens.size() && tokens[k + 1].kind == Tok::OpenList;
        if (w == "Coordinate" || w == "Coordinate3")
            wantPoint = true;
        else if (w == "IndexedFaceSet")
            wantIndex = ifsOpening = true;
        else if (w == "point" && wantPoint && listFollows) {
            wantPoint = false;
            const size_t close = ListEnd(tokens, k + 1);
            // An unclosed list has no closing token, so the end of the text stands in for its
            // position.
            const size_t closePos = close < tokens.size() ? tokens[close].pos : t.size();
            std::vector<double> numbers;
            std::string bad;
            if (!ListNumbers(tokens, k + 2, close, numbers, bad)) {
                error = "Vertex entry error: Cannot read number '" + bad + "' within [ ]";
                return false;
            }
            if (numbers.size() % 3 != 0) {
                error = "Vertex entry error: Incomplete vertex within [ ]";
                return false;
            }
            const size_t triples = numbers.size() / 3;
            if (triples > static_cast<size_t>(AllowedVertices(t, tokens[k + 1].pos, closePos))) {
                error = "Vertex entry error: Too many vertices within [ ]";
                return false;
            }
            // The block must be recorded before its vertices are appended, because the current
            // array size is its start: after a first list of 8 vertices, the second starts at 8.
            blocks.push_back({out.vertices.size(), triples, currentNode(), k});
            for (size_t i = 0; i < triples; ++i)
                out.vertices.push_back({numbers[3 * i], numbers[3 * i + 1], numbers[3 * i + 2]});
            // Resumes after the list, so its words are not examined as keywords.
            k = close;
        } else if (w == "coordIndex" && wantIndex && listFollows) {
            wantIndex = false;
            const size_t close = ListEnd(tokens, k + 1);
            std::vector<double> numbers;
            std::string bad;
            if (!ListNumbers(tokens, k + 2, close, numbers, bad)) {
                error = "Face entry error: Cannot read index '" + bad + "' within [ ]";
                return false;
            }
            FaceSet set{{}, currentNode(), k};
            std::vector<int> face;
            for (double v : numbers) {
                // Each -1 closes a face: "0 1 2 -1 0 2 3 -1" gives two faces of three. Two -1 in a
                // row store an empty face, which the size check further down refuses.
                if (v == -1.0) {
                    set.faces.push_back(std::move(face));
                    // A moved-from vector has unspecified contents; clearing it gives the next
                    // face an empty start.
                    face.clear();
                } else if (v != std::trunc(v) || v < 0 || v > 2e9) {
                    error = "Face entry error: Vertex index out of range within [ ]";
                    return false;
                } else {
                    // Here v is whole and at most 2e9, below the int maximum of 2147483647, so the
                    // conversion is exact. Whether such a vertex exists is tested later, once the
                    // vertex list is known.
                    face.push_back(static_cast<int>(v));
                }
            }
            // The faces are as many as the "-1" entries: indices after the last one would be one more.
            if (!face.empty()) {
                error = "Face entry error: Too many faces within [ ]";
                return false;
            }
            sets.push_back(std::move(set));
            k = close;
        }
    }
    if (blocks.empty()) {
        error = "WRML Error: Cannot find vertex list 'Coordinate3 { }'";
        return false;
    }
    size_t faceCount = 0;
    for (const FaceSet& s : sets) faceCount += s.faces.size();
    if (faceCount == 0) {
        error = "WRML Error: Cannot find face list 'IndexedFaceSet { }'";
        return false;
    }
    for (const FaceSet& s : sets) {
        // The vertex list of the face set's own IndexedFaceSet, else the last one before it.
        const VertexBlock* block = nullptr;
        for (const VertexBlock& b : blocks)
            if (s.node >= 0 && b.node == s.node) {
                block = &b;
                break;
            }
        // There is no break because the blocks are in text order: the last match is the nearest
        // list before the face set.
        if (!block)
            for (const VertexBlock& b : blocks)
                if (b.pos < s.pos) block = &b;
        if (!block) {
            error = "WRML Error: Cannot find vertex list 'Coordinate3 { }'";
            return false;
        }
        for (const std::vector<int>& f : s.faces) {
            if (f.size() < 3) {
                error = "Face entry error: Face with less than three vertices within [ ]";
                return false;
            }
            std::vector<int> global;
            for (int i : f) {
                // Checked against the list's own count, so an index cannot reach into the next
                // list. With start 8 and count 4, index 3 becomes 11 and index 4 is refused.
                if (static_cast<size_t>(i) >= block->count) {
                    error = "Face entry error: Vertex index out of range within [ ]";
                    return false;
                }
                global.push_back(static_cast<int>(block->start) + i);
            }
            out.faces.push_back(std::move(global));
        }
    }
    model = std::move(out);
    return true;
}

bool ReadVrmlFile(const std::string& path, Reporter reporter, VrmlModel& model) {
    model = VrmlModel();
    std::error_code ec;
    // The file test keeps directories out, which fopen may open on some platforms; passing ec
    // makes it report failure instead of throwing.
    std::FILE* f = std::filesystem::is_regular_file(path, ec) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!f) {
        reporter.message(Format("Cannot Open File %s!", path.c_str()), "Fluxwise", Icon::Error, Buttons::Ok);
        return false;
    }
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        reporter.message(Format("Cannot Get Size of File %s!", path.c_str()), "Fluxwise", Icon::Error,
                         Buttons::Ok);
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    // Cut to the bytes really read, so a short read leaves no zero bytes for the parser. An empty
    // file goes on to the parser, which refuses it for lacking a vertex list.
    text.resize(size > 0 ? std::fread(text.data(), 1, text.size(), f) : 0);
    std::fclose(f);
    std::string error;
    if (!ParseVrml(text, model, error)) {
        reporter.message("SCRIPT: Error\n" + error, "Fluxwise: SCRIPT Error", Icon::Warning, Buttons::Ok);
        return false;
    }
    return true;
}

int ImportVrml(Session& session, const VrmlModel& model, const VrmlImportParameters& p) {
    Mesh& mesh = *session.mesh;
    ScriptRunner& runner = *session.runner;
    if (p.airBoxSize >= 0) mesh.meshSize = Vec3(p.airBoxSize, p.airBoxSize, p.airBoxSize);
    if (p.volumeBound >= 0) mesh.volumeBound = std::fabs(p.volumeBound) * kMeshVolumePerScript;
    // Ratios below 1 are raised to 1: 0.5 becomes 1.0, while 1.4 stays 1.4.
    if (p.angleRatio >= 0) mesh.angleRatio = std::fabs(p.angleRatio) < 1.0 ? 1.0 : std::fabs(p.angleRatio);

    MaterialLibrary& library = session.solver->materials;
    Material m;
    m.name = p.materialName.substr(0, kMaxMaterialName);
    m.mu = p.mu;
    m.m = p.magnetisation * kTeslaToAm;
    m.j = p.current;
    m.colour = std::array<float, 4>{static_cast<float>(p.colour.x), static_cast<float>(p.colour.y),
                                    static_cast<float>(p.colour.z), 1.0f};
    library.materials.push_back(std::move(m));
    // The new material is the last entry, so with four materials before it the index is 4. It
    // stays in the library even if no face can be created.
    const int material = library.count() - 1;

    BindStructureMaterials(mesh, library);
    if (!runner.session->meshStarted) StartMeshGeneration(runner);
    // AddPatch takes its placement from the mesh, so the script's transform is saved here and
    // replaced for the length of the loop.
    const Vec3 translation = mesh.translation, global = mesh.globalRotation, local = mesh.localRotation;
    mesh.translation = p.translation;
    mesh.globalRotation = Vec3();
    mesh.localRotation = p.rotation;
    int created = 0;
    std::vector<Vec3> points;
    for (const std::vector<int>& face : model.faces) {
        points.clear();
        // Indices are used unchecked: ParseVrml has already verified them, and a model built any
        // other way must keep them within vertices. Scaling acts on the raw coordinates, before
        // rotation and translation.
        for (int i : face) points.push_back(model.vertices[static_cast<size_t>(i)] * p.scaling);
        // Leaves the loop with break, not return, so that the saved transform is still put back
        // below.
        if (!AddPatch(mesh, points, material, true)) break;
        ++created;
    }
    mesh.translation = translation;
    mesh.globalRotation = global;
    mesh.localRotation = local;
    return created;
}

} // namespace fw
