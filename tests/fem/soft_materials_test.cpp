// Soft materials: the magnetic scalar potential solve. Its stages, texts and output line; Break; thread
// and method independence; the field equations across material interfaces; devices with mu 1 everywhere
// solved bit for bit as by the vector-potential stages; and a magnetised sphere of recoil permeability
// mu_r built by script, against its closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "fem/solve_driver.h"
#include "solve_test_host.h"
#include "support/fem_meshes.h"
#include "script/script_fixture.h"
#include "sphere_device.h"

namespace fw {
namespace {

using testing::BreakingHost;
using testing::IsSolvingEndedLine;

// A random box mesh with a magnet cube (region 1), an iron block (2) and a coil block (3).
struct Device {
    // The declaration order matters: the session takes a reference to the host, and the runner and
    // mesh references point into the session. Members are constructed from top to bottom, so
    // moving the host or the session down would use an object that doesn't exist yet.
    BreakingHost host;
    Session session{host};
    ScriptRunner& runner = *session.runner;
    FemMesh& mesh = *session.mesh;

    explicit Device(int points = 1500) {
        mesh.reporter = Reporter{&host, &session};
        test::RandomBoxMesh(mesh, 1.0, points, 7);
        // The returned numbers are indexes into the material list, so they must match the order of
        // the AddMaterial calls in materials(): 0 air, 1 magnet, 2 iron, 3 coil. The tests run top
        // to bottom and the first match decides the region.
        test::PaintByCentroid(mesh, [](const Vec3& c) {
            if (test::InCube(c, 0.3)) return 1;
            if (c.x > 0.4 && std::fabs(c.y) < 0.4 && std::fabs(c.z) < 0.4) return 2;
            return c.x < -0.5 && std::fabs(c.y) < 0.3 && std::fabs(c.z) < 0.3 ? 3 : 0;
        });
        // No script command built this mesh, so the flags are set by hand before any test runs
        // MeshSolve().
        runner.session->meshStarted = runner.session->meshBuilt = true;
    }
    // Materials: air, the magnet (M 1 T times magnetT), the iron and the coil with the given
    // permeabilities and current.
    bool materials(double magnetMu, double ironMu, double coilJ, double magnetT = 1) {
        // The direction (0.6, 0, 0.8) has length 1, so magnetT is the magnitude of M in tesla: 1
        // gives M = (0.6, 0, 0.8), and 0 leaves the magnet region with no magnetisation.
        // ResetMaterials comes first so that the four indexes start again at air.
        return run(Format("ResetMaterials(); AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                          "AddMaterial(\"Magnet\", %g, [0,0,0], [%g,0,%g], [1,0,0]);"
                          "AddMaterial(\"Iron\", %g, [0,0,0], [0,0,0], [0,1,0]);"
                          "AddMaterial(\"Coil\", 1, [0,%g,0], [0,0,0], [0,0,1]);",
                          magnetMu, 0.6 * magnetT, 0.8 * magnetT, ironMu, coilJ));
    }
    // Compiles and runs a script synchronously. False means only that the text did not compile;
    // the outcome of the run itself is not returned, so callers check the session, the host's
    // texts or the fields afterwards.
    bool run(const std::string& text) {
        runner.text = text;
        if (!CompileRunner(runner)) return false;
        runner.running = true;
        RunProgram(runner);
        runner.running = false;
        return true;
    }
    // Copies the session's materials in list order, so region numbers stay valid as indexes. The
    // result is a snapshot: take it again after materials() has changed the list.
    std::vector<FemMaterial> library() const {
        std::vector<FemMaterial> out;
        for (const Material& m : session.solver->materials.materials) out.push_back({m.mu, m.j, m.m});
        return out;
    }
    // Calls the driver directly with the session's current materials, without going through a
    // script. With report false an empty Reporter is passed, so the host receives no texts from
    // this solve. The driver's return value is dropped; callers read completed from the
    // statistics.
    SolveStats solve(SolveSettings settings = {}, bool report = false) {
        SolveStats stats;
        SolveDriver(mesh, library(), settings, session.solver->continueFlag,
                    report ? mesh.reporter : Reporter{}, &stats);
        return stats;
    }
    std::vector<std::string> part2() const {
        std::vector<std::string> out;
        for (const auto& [part, text] : host.statuses())
            if (part == 2) out.push_back(text);
        return out;
    }
    // Both parts keep their storage order, so results of two solves on the same mesh line up index
    // by index and can be compared exactly with ==.
    std::vector<Vec3> fields() const { // element B, then vertex B
        std::vector<Vec3> out;
        for (const ElementFem& r : mesh.solverRecords.records) out.push_back(r.B);
        for (const MeshVertex& v : mesh.vertices) out.push_back(v.nodalValue);
        return out;
    }
};

// The largest difference is divided by the largest length in b, not by each vector's own length,
// so weak-field spots do not dominate: a gap of 1e-9 beside a peak of 1 counts as 1e-9 even where
// the local field is 1e-8. The reference b must be at least as long as a and not zero throughout.
double WorstDifference(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    double worst = 0, scale = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, Length(a[i] - b[i]));
        scale = std::max(scale, Length(b[i]));
    }
    return worst / scale;
}

TEST(SoftMaterials, StagesTextsAndOutputLine) {
    const std::vector<std::string> prepare = {"Preparing FEM..", "Preparing FEM.. Done"};
    // These stages are expected only when the coil carries current: they compute the source field
    // that the reduced potential then builds on.
    const std::vector<std::string> vectorPotential = {"Building Stiffness Matrix..",
                                                      "Building Stiffness Matrix.. Done",
                                                      "Building Preconditioning Matrix.. (Cholesky)",
                                                      "Building Preconditioning Matrix.. Done",
                                                      "Building Forcing Vectors..",
                                                      "Building Forcing Vectors.. Done",
                                                      "Solving Ax (Cholesky)",
                                                      "Solving Ay (Cholesky)",
                                                      "Solving Az (Cholesky)",
                                                      "Calculating Source Field..",
                                                      "Calculating Source Field.. Done"};
    const std::vector<std::string> potential = {"Building Stiffness Matrix (Phi)..",
                                                "Building Stiffness Matrix (Phi).. Done",
                                                "Building Preconditioning Matrix.. (Cholesky)",
                                                "Building Preconditioning Matrix.. Done",
                                                "Building Forcing Vectors (Phi)..",
                                                "Building Forcing Vectors (Phi).. Done",
                                                "Solving Phi (Cholesky)",
                                                "Calculating B..",
                                                "Calculating B.. Done"};
    struct Row {
        double magnetMu, ironMu, coilJ;
        bool currents;
        std::string line;
    };
    // The range in each line includes the air and coil at 1, hence "0.5 to 1" for iron of 0.5 and
    // "1 to 200" for the last row, where the magnet's 1.05 lies in between. The coil current alone
    // decides between the full and the reduced potential.
    const Row rows[] = {
        {1.05, 1000, 0, false, "FEM --> Soft materials: magnetic scalar potential (mu_r 1 to 1000, N = %zu)"},
        {1, 0.5, 0, false, "FEM --> Soft materials: magnetic scalar potential (mu_r 0.5 to 1, N = %zu)"},
        {1.05, 200, 1000000, true,
         "FEM --> Soft materials: reduced magnetic scalar potential with the source field of the currents "
         "(mu_r 1 to 200, N = %zu)"},
    };
    for (const Row& row : rows) {
        Device d;
        ASSERT_TRUE(d.materials(row.magnetMu, row.ironMu, row.coilJ));
        ASSERT_TRUE(d.run("MeshSolve();"));
        // The expected texts are joined in running order: preparation, the currents' stages if
        // there are any, the potential's stages, then the name of the formulation.
        std::vector<std::string> expected = prepare;
        if (row.currents) expected.insert(expected.end(), vectorPotential.begin(), vectorPotential.end());
        expected.insert(expected.end(), potential.begin(), potential.end());
        expected.push_back(row.currents ? "Soft materials: reduced magnetic scalar potential"
                                        : "Soft materials: magnetic scalar potential");
        // The incomplete factor of these unrefined random meshes may need shifted retries (their texts and
        // lines are the preconditioner's own).
        std::vector<std::string> texts = d.part2(), lines;
        // The trailing "0." in the prefix matches only retry texts that carry a shift, so the
        // ordinary "(Cholesky)" stage text stays in the list and is still compared.
        std::erase_if(texts, [](const std::string& t) {
            return t.rfind("Building Preconditioning Matrix.. (Cholesky 0.", 0) == 0;
        });
        for (const std::string& l : d.host.lines())
            if (l.rfind("Matrix --> Re-trying", 0) != 0) lines.push_back(l);
        ASSERT_FALSE(texts.empty());
        // The last status holds the elapsed time, which differs from run to run, so it is taken
        // off the list and only its fixed start and its matrix size are checked.
        const std::string last = texts.back();
        texts.pop_back();
        EXPECT_EQ(texts, expected) << row.line;
        const std::size_t n = d.mesh.vertices.size();
        EXPECT_EQ(last.rfind("Matrix calculation took ", 0), 0u) << last;
        // The potential has one unknown per mesh vertex, so the reported matrix is n by n with n
        // the vertex count, the same N as in the output line.
        EXPECT_NE(last.find(Format("s [Matrix: %zu x %zu]", n, n)), std::string::npos) << last;
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], Format(row.line.c_str(), n));
        EXPECT_TRUE(IsSolvingEndedLine(lines[1])) << lines[1];
        EXPECT_TRUE(d.session.solved);
    }
}

// Where mu is 1 everywhere the solve is the vector-potential one, bit for bit (run on the same mesh with
// the vector potential forced), with no soft-materials line; also after a soft solve on the same mesh.
TEST(SoftMaterials, MuOneEverywhereIsTheVectorPotentialSolveBitForBit) {
    // The second pass runs a soft solve with currents first, so anything it left behind in the
    // mesh or session that changed a later solve would show up as a difference in bits.
    for (bool softFirst : {false, true}) {
        Device d;
        if (softFirst) {
            ASSERT_TRUE(d.materials(1, 1000, 1000000));
            ASSERT_TRUE(d.run("MeshSolve();"));
            ASSERT_EQ(d.solve().formulation, 2);
        }
        ASSERT_TRUE(d.materials(1, 1, 1000000));
        // Clears the texts and lines recorded so far; otherwise those of the earlier soft solve
        // would upset the position and count checks below.
        d.host.reset();
        ASSERT_TRUE(d.run("MeshSolve();"));
        const auto automatic = d.fields();
        const auto texts = d.part2();
        // Position 9 counts from zero: two preparation texts, six for the stiffness matrix,
        // preconditioner and forcing vectors, then Ax at 8 and Ay at 9. An extra stage or a
        // preconditioner retry before it would move the text and fail the check.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "Solving Ay (Cholesky)") - texts.begin(), 9);
        ASSERT_EQ(d.host.lines().size(), 1u);
        EXPECT_TRUE(IsSolvingEndedLine(d.host.lines()[0])) << d.host.lines()[0];
        SolveSettings forced;
        forced.vectorPotentialOnly = true;
        const SolveStats stats = d.solve(forced);
        ASSERT_TRUE(stats.completed);
        EXPECT_EQ(stats.formulation, 0);
        // Exact equality is intended: both runs must take the same arithmetic path, so a tolerance
        // here would hide a change of formulation or of order.
        EXPECT_EQ(d.fields(), automatic) << "soft first " << softFirst;
    }
}

TEST(SoftMaterials, BreakLeavesThePreviousField) {
    struct Row {
        double coilJ;
        std::string breakAt;
        // The counts expected at the break: iterations of the second component (Ay) of the source
        // solve, and iterations of the potential solve. A source count of -1 means it is not
        // checked, because there the Ay solve has already run to its own end.
        int sourceIterations, potentialIterations;
    };
    // Each row breaks in a different phase: in the potential solve without currents, within the
    // vector-potential solve of the currents, and while the source field is being formed from it.
    const Row rows[] = {
        {0, "Solving Phi (Cholesky)", 0, 1},
        {1000000, "Solving Ay (Cholesky)", 1, 0}, // stopped after its first iteration
        {1000000, "Calculating Source Field..", -1, 0},
    };
    for (const Row& row : rows) {
        Device d;
        ASSERT_TRUE(d.materials(1.05, 1000, row.coilJ));
        ASSERT_TRUE(d.run("MeshSolve();"));
        // The snapshot is taken after a complete solve, and the break is armed only afterwards, so
        // that the first MeshSolve runs to its end and leaves a field worth preserving.
        const auto before = d.fields();
        d.host.reset();
        d.host.breakAt = row.breakAt;
        d.host.flag = &d.session.solver->continueFlag;
        // The magnet's M changes: a solve that ran to its end would change B.
        ASSERT_TRUE(d.run("ResetMaterials(); AddMaterial(\"Air\");"
                          "AddMaterial(\"Magnet\", 1.05, [0,0,0], [0,0,1], [1,0,0]);"
                          "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [0,1,0]);" +
                          Format("AddMaterial(\"Coil\", 1, [0,%g,0], [0,0,0], [0,0,1]);", row.coilJ)));
        // Reporting must be on, because the host finds the stage to break at from the status
        // texts.
        SolveStats stats = d.solve({}, true);
        EXPECT_FALSE(stats.completed) << row.breakAt;
        EXPECT_EQ(d.part2().back(), "FEM execution aborted") << row.breakAt;
        if (row.sourceIterations >= 0) {
            EXPECT_EQ(stats.iterations[1], row.sourceIterations) << row.breakAt;
        }
        EXPECT_EQ(stats.potentialIterations, row.potentialIterations) << row.breakAt;
        const auto texts = d.part2();
        // The potential's matrix stage is reached only in the row without currents; in the other
        // two the break comes during the source field, and no later stage may start.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "Building Stiffness Matrix (Phi)..") != texts.end(),
                  row.coilJ == 0)
            << row.breakAt;
        EXPECT_EQ(d.fields(), before) << row.breakAt;
    }
}

TEST(SoftMaterials, SameBitsOnAnyNumberOfThreadsAndMethodsAgree) {
    Device d;
    ASSERT_TRUE(d.materials(1.05, 1000, 1000000));
    // Method 1 is CG with a preconditioner, method 2 plain CG. Each is compared with its own
    // single-thread result bit for bit; agreement between methods is tested further down, to a
    // tolerance only.
    for (int method : {1, 2}) {
        std::vector<std::vector<Vec3>> results;
        for (int threads : {1, 3, 8}) {
            SolveSettings settings;
            settings.method = method;
            settings.threads = threads;
            ASSERT_TRUE(d.solve(settings).completed);
            results.push_back(d.fields());
        }
        EXPECT_EQ(results[1], results[0]) << "method " << method;
        EXPECT_EQ(results[2], results[0]) << "method " << method;
    }
    struct Row {
        int method, preconditioner;
        std::string text;
    };
    const Row rows[] = {{1, 1, "Solving Phi (Cholesky)"},
                        {1, 0, "Solving Phi (Diagonal)"},
                        {2, 1, "Solving Phi (CG)"},
                        {0, 1, "Solving Phi (Direct)"},
                        {1, 3, "Solving Phi (AMG)"}};
    std::vector<Vec3> reference;
    for (const Row& row : rows) {
        SolveSettings settings;
        settings.method = row.method;
        settings.preconditioner = row.preconditioner;
        // Methods stop at different iterates, so the convergence is set far below the 1e-6 allowed
        // between their fields. The first row supplies the reference for the others.
        settings.convergence = 1e-11;
        d.host.reset();
        ASSERT_TRUE(d.solve(settings, true).completed);
        const auto texts = d.part2();
        EXPECT_NE(std::find(texts.begin(), texts.end(), row.text), texts.end()) << row.text;
        if (reference.empty())
            reference = d.fields();
        else
            EXPECT_LT(WorstDifference(d.fields(), reference), 1e-6) << row.text;
    }
}

// The discrete field equations, checked from the element values alone. With H = (B / mu0 - M) / mu and
// Hs the free-space field of the currents (the solve with mu 1 and M 0):
//   div B = 0: every vertex v away from the pinned one balances its flux, sum_e vol B . grad(lambda_v) = 0;
//   curl (H - Hs) = 0: the tangential part of H - Hs is the same on both sides of every face.
// The vector-potential solve meets the first but not the second where mu jumps.
TEST(SoftMaterials, FieldObeysGaussAndAmpereAcrossInterfaces) {
    Device d(1200);
    SolveSettings settings;
    settings.convergence = 1e-10;
    ASSERT_TRUE(d.materials(1, 1, 1000000, 0));
    ASSERT_TRUE(d.solve(settings).completed); // the currents alone in free space
    // Stored by solver record. The mesh is not changed between the solves, so the same index means
    // the same element when the residuals subtract this field later. M is 0 and mu is 1 here, so H
    // is simply B / mu0.
    std::vector<Vec3> hs;
    for (const ElementFem& r : d.mesh.solverRecords.records) hs.push_back(r.B / kMu0);
    ASSERT_TRUE(d.materials(1.05, 1000, 1000000));
    const std::vector<FemMaterial> library = d.library();

    struct Residuals {
        double flux = 0, tangential = 0; // worst, relative to the scale of the terms
    };
    // Reads whatever field the mesh holds at the time of the call, so it must run after each solve
    // and before the next one overwrites the records.
    auto residuals = [&]() {
        const FemMesh& mesh = d.mesh;
        Residuals out;
        std::vector<Vec3> h(mesh.solverRecords.records.size());
        std::map<std::int32_t, double> flux;
        double fluxScale = 0, hScale = 0;
        mesh.elements.forEach([&](ElementId e) {
            const Tetrahedron& t = mesh.elements[e];
            const ElementFem& r = mesh.solverRecords.records[static_cast<std::size_t>(t.solverRecord)];
            // A region number beyond the list falls back to the last material: with four
            // materials, region 7 would use index 3.
            const FemMaterial& m =
                library[static_cast<std::size_t>(std::min<int>(r.material, int(library.size()) - 1))];
            // Solves B = mu0 (mu H + M) for H, with M in A/m as the library holds it.
            h[static_cast<std::size_t>(t.solverRecord)] = (r.B / kMu0 - m.m) / m.mu;
            hScale = std::max(hScale, Length(h[static_cast<std::size_t>(t.solverRecord)]));
            for (int k = 0; k < 4; ++k) {
                // GradientOf carries a factor of six volumes, so dividing by 6 leaves the volume
                // times the gradient. The terms of all elements around a vertex are then summed
                // under its solver index, where they should cancel.
                const double term = Dot(r.B, GradientOf(r, k)) / 6.0; // vol B . grad(lambda_k)
                flux[r.nodes[static_cast<std::size_t>(k)]] += term;
                fluxScale = std::max(fluxScale, std::fabs(term));
            }
        });
        // Takes the first outer boundary vertex in storage order as the pinned one. Its potential
        // is prescribed, so its flux balance is left out of the check.
        const std::int32_t pinned = [&] {
            for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
                if (IsOuterBoundaryVertex(mesh, static_cast<VertexId>(v)))
                    return mesh.vertices[v].solverIndex;
            return 0;
        }();
        for (const auto& [i, f] : flux)
            if (i != pinned) out.flux = std::max(out.flux, std::fabs(f) / fluxScale);
        mesh.elements.forEach([&](ElementId e) {
            const Tetrahedron& t = mesh.elements[e];
            for (int i = 0; i < 4; ++i) {
                const ElementId o = Neighbour(mesh, e, i);
                // Outer faces have no neighbour and are skipped. An inner face is seen from both
                // of its elements; comparing the ids keeps it for the lower one only.
                if (o == kNull || o < e) continue;
                // Face i lies opposite vertex i and is spanned by the other three: for i = 2 these
                // are vertices 3, 0 and 1. The sign of the normal does not matter, since only the
                // length of the cross product is used.
                const Vec3& p0 = mesh.vertices[static_cast<std::size_t>(t.v[(i + 1) % 4])].position;
                const Vec3 n = Normalised(
                    Cross(mesh.vertices[static_cast<std::size_t>(t.v[(i + 2) % 4])].position - p0,
                          mesh.vertices[static_cast<std::size_t>(t.v[(i + 3) % 4])].position - p0));
                const auto a = static_cast<std::size_t>(t.solverRecord);
                const auto b = static_cast<std::size_t>(mesh.elements[o].solverRecord);
                const Vec3 jump = (h[a] - hs[a]) - (h[b] - hs[b]);
                // The cross product with the unit normal drops the normal part of the jump, which
                // may differ across a change of mu, and keeps the length of the tangential part.
                out.tangential = std::max(out.tangential, Length(Cross(jump, n)) / hScale);
            }
        });
        return out;
    };

    ASSERT_EQ(d.solve(settings).formulation, 2);
    const Residuals soft = residuals();
    EXPECT_LT(soft.flux, 1e-6);
    EXPECT_LT(soft.tangential, 1e-9);
    settings.vectorPotentialOnly = true;
    ASSERT_TRUE(d.solve(settings).completed);
    const Residuals nodal = residuals();
    EXPECT_LT(nodal.flux, 1e-6);
    // A lower bound on purpose: it shows that the tangential check does detect a field that breaks
    // the condition, so the tiny value of the scalar potential solve means something.
    EXPECT_GT(nodal.tangential, 0.1);
    std::printf("  flux balance %.1e / %.1e, tangential H jump %.1e / %.1e (scalar / vector potential)\n",
                soft.flux, nodal.flux, soft.tangential, nodal.tangential);
}

// --- The magnetised sphere -----------------------------------------------------------------------------

// B inside within 2 % of the closed form, the dipole outside (1.5 to 3 radii) within 3 %.
void CheckSphere(double mu) {
    // The sphere's radius, which must match the one SphereScript builds. The inside points reach
    // at most 0.03 from the centre, well clear of the curved surface that flat element faces only
    // approximate.
    const double a = 0.05;
    const std::vector<Vec3> inside = {{0, 0, 0}, {0, 0, 0.03}, {0.03, 0, 0}, {0.015, -0.02, 0.015}};
    std::vector<Vec3> outside;
    // Three radii times four directions give twelve points; r = 2 along z, for instance, is (0, 0,
    // 0.1). The diagonal is normalised so that it lies at the same distance as the axes.
    for (double r : {1.5, 2.0, 3.0})
        for (const Vec3& u : {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, -1, 0), Normalised(Vec3(1, 1, 1))})
            outside.push_back(u * (r * a));
    testing::ScriptFixture f;
    // A failed ASSERT in a helper returns from the helper only, not from the calling test; here
    // nothing follows the call in either test.
    ASSERT_TRUE(f.run(test::SphereScript(mu, 3)));
    ASSERT_TRUE(f.session.solved);
    const auto lines = f.lines();
    ASSERT_FALSE(lines.empty());
    // Only the start of the line is compared, since the upper permeability and the vertex count
    // vary with the case.
    EXPECT_EQ(lines.front().rfind("FEM --> Soft materials: magnetic scalar potential (mu_r 1 to ", 0), 0u);
    std::printf(" mu_r %g: %zu elements\n", mu, static_cast<std::size_t>(f.session.mesh->elements.size()));
    for (const auto& [points, tolerance] :
         {std::pair{&inside, 0.02}, std::pair{&std::as_const(outside), 0.03}})
        for (const Vec3& x : *points) {
            const Vec3 B = test::FieldAt(*f.session.mesh, x), ref = test::SphereField(a, 1, mu, x);
            // Relative to the closed form at the same point, so the weaker field at three radii is
            // held to the same percentage as the field at 1.5.
            const double e = Length(B - ref) / Length(ref);
            std::printf("  at (%.4f %.4f %.4f): B (%.6f %.6f %.6f) closed form (%.6f %.6f %.6f) %.2f%%\n",
                        x.x, x.y, x.z, B.x, B.y, B.z, ref.x, ref.y, ref.z, 100 * e);
            EXPECT_LT(e, tolerance) << "mu_r " << mu << " at " << x.x << " " << x.y << " " << x.z;
        }
}

TEST(SoftMaterials, MagnetisedSphereMuTenMatchesTheClosedForm) {
    CheckSphere(10);
}
TEST(SoftMaterials, MagnetisedSphereMuThousandMatchesTheClosedForm) {
    CheckSphere(1000);
}

} // namespace
} // namespace fw
