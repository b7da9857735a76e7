// check_delaunay_mesh PREFIX: reads PREFIX.node and PREFIX.ele (TetGen format, 1-based) and checks that
// they are a Delaunay tetrahedralisation of an axis-parallel box: every element positively oriented, every
// face shared by at most two elements lying on opposite sides, faces with one element on the box, the
// volumes adding up to the box, every vertex used, and every interior face locally Delaunay (exact
// InSphere). Locally Delaunay everywhere in a triangulation of a convex domain means Delaunay.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/predicates.h"

using fw::Vec3;

namespace {

// The ids must run 1, 2, 3 and on, because each point is stored by position while the .ele file
// names it by id: vertex 5 has to land at index 4. A header that is not three-dimensional, a short
// row or an id out of sequence makes the read fail.
bool ReadNode(const std::string& path, std::vector<Vec3>& points) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    long long n = 0;
    int dim = 0, attrs = 0, markers = 0;
    if (std::fscanf(f, "%lld %d %d %d", &n, &dim, &attrs, &markers) != 4 || dim != 3) return false;
    points.resize(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        long long id;
        Vec3 p;
        if (std::fscanf(f, "%lld %lf %lf %lf", &id, &p.x, &p.y, &p.z) != 4 || id != i + 1) return false;
        points[static_cast<std::size_t>(i)] = p;
    }
    std::fclose(f);
    return true;
}

// Element ids are read but not compared, since nothing refers to an element by its id. The vertex
// numbers are only shifted here; main checks their range once the number of points is known.
bool ReadEle(const std::string& path, std::vector<std::array<int, 4>>& tets) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    long long n = 0;
    int per = 0, attrs = 0;
    if (std::fscanf(f, "%lld %d %d", &n, &per, &attrs) != 3 || per != 4) return false;
    tets.resize(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        long long id;
        std::array<int, 4> t;
        if (std::fscanf(f, "%lld %d %d %d %d", &id, &t[0], &t[1], &t[2], &t[3]) != 5) return false;
        // From 1-based to 0-based; a 0 in the file becomes -1, which the range check in main
        // reports.
        for (int& v : t) --v;
        tets[static_cast<std::size_t>(i)] = t;
    }
    std::fclose(f);
    return true;
}

// One element's view of a face. Sorting the key makes the two elements that share a face produce
// equal keys, whatever order each lists its vertices in.
struct FaceRef {
    std::array<int, 3> key; // sorted vertex indices
    int tet;
    int local; // index of the opposite vertex in the tet
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_delaunay_mesh PREFIX\n");
        return 2;
    }
    fw::InitExact();
    std::vector<Vec3> p;
    std::vector<std::array<int, 4>> tets;
    if (!ReadNode(std::string(argv[1]) + ".node", p) || !ReadEle(std::string(argv[1]) + ".ele", tets)) {
        std::fprintf(stderr, "check_delaunay_mesh: cannot read %s.node/.ele\n", argv[1]);
        return 2;
    }
    // The box is the bounding box of the points themselves, so lo and hi are copies of vertex
    // coordinates and the hull test below can compare with ==.
    Vec3 lo = p.empty() ? Vec3() : p[0], hi = lo;
    for (const Vec3& q : p)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
        }
    long long faults = 0;
    auto fault = [&](const char* what, long long at) {
        // Every fault counts towards the result, but only the first ten are printed.
        if (faults++ < 10) std::fprintf(stderr, "fault: %s (%lld)\n", what, at);
    };
    std::vector<char> used(p.size(), 0);
    // Six times the signed volume, summed over the elements; it is compared with box6 at the end.
    double volume6 = 0.0;
    std::vector<FaceRef> faces;
    faces.reserve(tets.size() * 4);
    for (std::size_t t = 0; t < tets.size(); ++t) {
        const auto& v = tets[t];
        for (int k = 0; k < 4; ++k) {
            if (v[k] < 0 || static_cast<std::size_t>(v[k]) >= p.size()) {
                fault("vertex index out of range", static_cast<long long>(t));
                // Stops at once instead of counting on, as the predicates below would index p with
                // this value.
                return 1;
            }
            used[static_cast<std::size_t>(v[k])] = 1;
        }
        // V0 goes last: moving it past three vertices is an odd permutation, so this is positive
        // exactly when Orient3d(V0, V1, V2, V3) is negative. The negated comparison also reports a
        // flat element, where o is 0.
        const double o = fw::Orient3d(p[v[1]], p[v[2]], p[v[3]], p[v[0]]);
        if (!(o > 0.0)) fault("element not positively oriented", static_cast<long long>(t));
        volume6 += o;
        for (int k = 0; k < 4; ++k) {
            std::array<int, 3> key;
            // Collects the three vertices other than k. With v = {7, 2, 9, 4} and k = 1 this gives
            // {7, 9, 4}, sorted to {4, 7, 9}, and vertex 2 is the opposite one.
            for (int j = 0, n = 0; j < 4; ++j)
                if (j != k) key[static_cast<std::size_t>(n++)] = v[j];
            std::sort(key.begin(), key.end());
            faces.push_back({key, static_cast<int>(t), k});
        }
    }
    for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i]) fault("vertex in no element", static_cast<long long>(i));
    // Brings equal keys together, so that each run [i, j) below holds all the elements that have
    // one face.
    std::sort(faces.begin(), faces.end(), [](const FaceRef& a, const FaceRef& b) { return a.key < b.key; });
    long long interior = 0, hull = 0;
    for (std::size_t i = 0; i < faces.size();) {
        std::size_t j = i + 1;
        while (j < faces.size() && faces[j].key == faces[i].key) ++j;
        const auto& key = faces[i].key;
        if (j - i > 2) {
            fault("face shared by more than two elements", static_cast<long long>(i));
        } else if (j - i == 1) {
            ++hull;
            bool onBox = false;
            // All three corners must share the same coordinate on the same side; corners that lie
            // on different sides of the box do not make a hull face.
            for (int k = 0; k < 3; ++k)
                for (double side : {lo[k], hi[k]})
                    onBox = onBox || (p[key[0]][k] == side && p[key[1]][k] == side && p[key[2]][k] == side);
            if (!onBox) fault("face with one element inside the box", static_cast<long long>(i));
        } else {
            ++interior;
            const auto& a = tets[static_cast<std::size_t>(faces[i].tet)];
            const auto& b = tets[static_cast<std::size_t>(faces[i + 1].tet)];
            const Vec3& oppA = p[a[faces[i].local]];
            const Vec3& oppB = p[b[faces[i + 1].local]];
            // Both opposite vertices are tested against the same sorted face, so the signs must
            // differ, but which one is positive depends on the sorting. A zero means a flat
            // element and is a fault too.
            const double sa = fw::Orient3d(p[key[0]], p[key[1]], p[key[2]], oppA);
            const double sb = fw::Orient3d(p[key[0]], p[key[1]], p[key[2]], oppB);
            if (!((sa > 0 && sb < 0) || (sa < 0 && sb > 0))) fault("both elements on one side of a face", 0);
            // Orient3d(V0, V1, V2, V3) < 0 for every element, so "strictly inside" is negative.
            if (fw::InSphere(p[a[0]], p[a[1]], p[a[2]], p[a[3]], oppB) < 0.0)
                fault("vertex strictly inside a neighbour's circumsphere", faces[i].tet);
        }
        i = j;
    }
    const double box6 = 6.0 * (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
    // The tolerance is relative, to allow for rounding in the sum: a box of side 2 has box6 = 48
    // and may differ by 4.8e-8.
    if (std::fabs(volume6 - box6) > 1e-9 * box6) fault("volumes do not add up to the box", 0);
    std::printf("vertices=%zu elements=%zu interior_faces=%lld hull_faces=%lld faults=%lld %s\n", p.size(),
                tets.size(), interior, hull, faults, faults == 0 ? "DELAUNAY" : "NOT_DELAUNAY");
    return faults == 0 ? 0 : 1;
}
