// The element-count estimate, the element limit and the warnings of the build's bounded loops.
#include "mesh/mesh_bounds.h"

#include <algorithm>
#include <cmath>

#include "mesh/grading.h"

namespace fw {

namespace {

// Elements per largest allowed element volume that Delaunay refinement leaves under a uniform bound
// (measured: 1.87 to 1.89 on the air box with a cube at bounds 1e-4 and 1e-5).
constexpr double kElementsPerBound = 1.9;

// The allowed element size at distance t from the origin, as a fraction of the volume bound.
double Allowed(double t, double R, double k, double q) {
    if (k == 0.0 || t >= R) return 1.0;
    return k + std::pow(t / R, q) * (1.0 - k);
}

// The integral over the air box of 1 / Allowed, in mesh units^3: shells about the origin, each weighted
// by the part of its sphere that lies inside the box (over a fixed set of directions).
double GradedVolume(const Mesh& mesh) {
    const Vec3 h = mesh.meshSize * MeshScale;
    const double box = 8.0 * h.x * h.y * h.z;
    const double k = mesh.anisotropicConstant, q = mesh.anisotropicPower;
    if (k == 0.0 || box == 0.0) return box;
    const double R = MeshScale * std::max({mesh.meshSize.x, mesh.meshSize.y, mesh.meshSize.z});
    constexpr int kDirections = 512;
    std::vector<Vec3> dirs(kDirections);
    for (int i = 0; i < kDirections; ++i) { // a Fibonacci sphere
        const double z = 1.0 - (2.0 * i + 1.0) / kDirections, r = std::sqrt(1.0 - z * z);
        const double phi = i * 2.399963229728653;
        dirs[static_cast<std::size_t>(i)] = {r * std::cos(phi), r * std::sin(phi), z};
    }
    auto inside = [&](double t) {
        int n = 0;
        for (const Vec3& d : dirs)
            n += std::fabs(t * d.x) <= h.x && std::fabs(t * d.y) <= h.y && std::fabs(t * d.z) <= h.z;
        return static_cast<double>(n) / kDirections;
    };
    // Below t0 the allowed size is k to within 1 %; the shells above it are spaced logarithmically.
    const double t0 = std::min(R, R * std::pow(0.01 * k, 1.0 / std::max(q, 1e-3)));
    double sum = (4.0 / 3.0) * M_PI * t0 * t0 * t0 * inside(t0) / Allowed(0.5 * t0, R, k, q);
    const double tMax = Length(h);
    constexpr int kShells = 2000;
    const double ratio = std::pow(tMax / t0, 1.0 / kShells);
    for (int i = 0; i < kShells; ++i) {
        const double a = t0 * std::pow(ratio, i), b = a * ratio, t = std::sqrt(a * b);
        sum += 4.0 * M_PI * t * t * (b - a) * inside(t) / Allowed(t, R, k, q);
    }
    return sum;
}

// The volume a closed structure's polygons enclose (mesh units^3), and its centre.
double EnclosedVolume(const StructureRecord& s, Vec3& centre) {
    double v6 = 0.0;
    Vec3 sum;
    int n = 0;
    for (const std::vector<Vec3>& poly : s.polygons) {
        for (std::size_t i = 1; i + 1 < poly.size(); ++i) v6 += Dot(poly[0], Cross(poly[i], poly[i + 1]));
        for (const Vec3& p : poly) sum += p, ++n;
    }
    centre = n > 0 ? sum / static_cast<double>(n) : Vec3();
    return std::fabs(v6) / 6.0;
}

} // namespace

double EstimateElementCount(const Mesh& mesh, const BreakFractionOf& breakFraction) {
    if (mesh.volumeBound <= 0.0) return 0.0;
    double effective = GradingOn(mesh) ? GradedEffectiveVolume(mesh) : GradedVolume(mesh);
    const double R = MeshScale * std::max({mesh.meshSize.x, mesh.meshSize.y, mesh.meshSize.z});
    for (const StructureRecord& s : mesh.structures) {
        if (!s.closed || !breakFraction) continue;
        const double f = breakFraction(s.material);
        if (!(f > 0.0)) continue; // a fraction of 0 bounds nothing that can be estimated
        Vec3 centre;
        const double v = EnclosedVolume(s, centre);
        const double a = Allowed(Length(centre), R, mesh.anisotropicConstant, mesh.anisotropicPower);
        if (f < a) effective += v * (1.0 / f - 1.0 / a);
    }
    return kElementsPerBound * effective / (mesh.volumeBound / 6.0);
}

std::string PatchDescription(const Mesh& mesh, int boundaryID) {
    std::string text = Format("Patch %d", boundaryID);
    for (const Patch& p : mesh.patches) {
        if (p.id != boundaryID) continue;
        if (p.structure >= 0 && static_cast<std::size_t>(p.structure) < mesh.structures.size()) {
            const StructureRecord& s = mesh.structures[static_cast<std::size_t>(p.structure)];
            text += " (" + s.kind + (s.where.empty() ? "" : ", " + s.where) + ")";
        }
        break;
    }
    return text;
}

void BoundWarning(Mesh& mesh, std::string_view what, int boundaryID) {
    std::string line = "Mesh --> Warning: " + std::string(what) + " stopped at its bound";
    if (boundaryID > 6) line += ", at " + PatchDescription(mesh, boundaryID);
    mesh.reporter.line(line);
}

bool MeshMayGrow(Mesh& mesh) {
    if (!mesh.continueFlag) return false;
    if (mesh.growthStopped) return false;
    if (mesh.elementLimit <= 0 || mesh.elements.size() < mesh.elementLimit) return true;
    mesh.growthStopped = true;
    // The Patch of the split under way, if any: the largest structure BoundaryID it carries.
    int id = 0;
    for (int s : mesh.splitIDs) id = std::max(id, s);
    BoundWarning(mesh, Format("Refinement (%d elements)", static_cast<int>(mesh.elementLimit)), id);
    return false;
}

void RepeatedWarning(Mesh& mesh, std::string_view line) {
    for (auto& [text, count] : mesh.repeatedWarnings)
        if (text == line) {
            ++count;
            return;
        }
    mesh.repeatedWarnings.emplace_back(std::string(line), 0);
    mesh.reporter.line(line);
}

void FlushRepeatedWarnings(Mesh& mesh) {
    for (const auto& [text, count] : mesh.repeatedWarnings)
        if (count > 0)
            mesh.reporter.line(
                Format("%s (repeated %d more time%s)", text.c_str(), count, count == 1 ? "" : "s"));
    mesh.repeatedWarnings.clear();
}

} // namespace fw
