// The solve driver and MeshSolve: stages and texts, the not-built warning, repeat solves, thread counts,
// Break during a component, the preconditioner setting, the methods, the linear results kept bit for bit,
// and FEM_ORDER.
#include "fem/solve_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/fem_meshes.h"
#include "fem/field_queries.h"
#include "fem/quadratic_solve.h"
#include "linalg/amg.h"
#include "script/script_fixture.h"
#include "solve_test_host.h"

namespace fw {
namespace {

using testing::Warning;

using testing::BreakingHost;
using testing::IsSolvingEndedLine;

// The fixture builds a session on a recording host, with a hand-made mesh in place of a scripted
// one, and the tests then solve on it in two ways. Some run MeshSolve through the script runner,
// which covers the warnings, flags and settings of the session; others call SolveDriver directly
// with library() and their own SolveSettings, which gives them the stats. Both ways write into the
// same mesh, so elementB() and vertexB() read the latest result after either. run() has to come
// before library(), because the materials enter the session only through the script text that
// run() puts in front.
struct Solve {
    // The order of these members matters: the session is constructed from the host and the runner
    // is a reference into the session, so each must be declared after the one it depends on.
    BreakingHost host;
    Session session{host};
    ScriptRunner& runner = *session.runner;

    // Air with a magnet (M 1 T along x and z) and a current-carrying block in a random box mesh, mu 1
    // everywhere (the vector-potential stages; soft materials are solved in soft_materials_test.cpp).
    explicit Solve(int points = 1500) {
        FemMesh& mesh = *session.mesh;
        // Driver calls that pass mesh.reporter post to this host, and part2() and the Break test
        // read what it recorded.
        mesh.reporter = Reporter{&host, &session};
        test::RandomBoxMesh(mesh, 1.0, points, 5);
        // The labels are positions in the material list that run() fills: 0 air, 1 magnet, 2 coil.
        // The comparison with 0.5 is strict, so a centroid at (0.6, 0.1, 0) becomes coil and one
        // at (0.5, 0, 0) does not.
        test::PaintByCentroid(mesh, [](const Vec3& c) {
            if (test::InCube(c, 0.3)) return 1;
            return c.x > 0.5 && std::fabs(c.y) < 0.3 && std::fabs(c.z) < 0.3 ? 2 : 0;
        });
        // The mesh was made without MeshBuild, so the flags are set by hand; otherwise every
        // MeshSolve would stop at the not-built warning.
        runner.session->meshStarted = runner.session->meshBuilt = true;
    }
    bool run(const std::string& text) {
        // The materials go in front of each script, in the order of the painted labels. An empty
        // text therefore still does something: it fills the library for tests that call the driver
        // directly.
        runner.text = "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                      "AddMaterial(\"Magnet\", 1, [0,0,0], [0.6,0,0.8], [1,0,0]);"
                      "AddMaterial(\"Coil\", 1, [0,1000000,0], [0,0,0], [0,0,1]);" +
                      text;
        // False means only that the text did not compile. A script that stops half way, as after
        // the answer No to a warning, still returns true, so tests must check its effects
        // themselves.
        if (!CompileRunner(runner)) return false;
        runner.running = true;
        RunProgram(runner);
        runner.running = false;
        return true;
    }
    // Statuses are pairs of part and text; part 2 carries the stages of the solve, in the order
    // posted. They pile up over several runs until the host is reset.
    std::vector<std::string> part2() const {
        std::vector<std::string> out;
        for (const auto& [part, text] : host.statuses())
            if (part == 2) out.push_back(text);
        return out;
    }
    // Returns copies in record order, so a result taken before a second solve stays comparable
    // with the one after it.
    std::vector<Vec3> elementB() const {
        std::vector<Vec3> out;
        for (const ElementFem& r : session.mesh->solverRecords.records) out.push_back(r.B);
        return out;
    }
    std::vector<Vec3> vertexB() const {
        std::vector<Vec3> out;
        for (const MeshVertex& v : session.mesh->vertices) out.push_back(v.nodalValue);
        return out;
    }
    // A separate copy of mu, j and m for each material: a test can change a mu in it for one
    // driver call without touching the session's materials.
    std::vector<FemMaterial> library() const {
        std::vector<FemMaterial> out;
        for (const Material& m : session.solver->materials.materials) out.push_back({m.mu, m.j, m.m});
        return out;
    }
};

TEST(MeshSolve, PostsItsStagesAndEndLineAndSetsSolved) {
    Solve s;
    ASSERT_TRUE(s.run("MeshSolve();"));
    EXPECT_TRUE(s.session.solved);
    EXPECT_TRUE(s.session.solver->solutionFinished); // the field readers may read it
    EXPECT_TRUE(IsSolvingEndedLine(s.host.lines().back())) << s.host.lines().back();
    const auto st = s.host.statuses();
    EXPECT_EQ(st[0], std::make_pair(0, Format("Session %d; Script: FEM Solving", s.session.number)));
    EXPECT_EQ(st[1], std::make_pair(1, Format("[N = %zu]", s.session.mesh->vertices.size())));
    std::vector<std::string> texts = s.part2();
    ASSERT_FALSE(texts.empty());
    const std::string last = texts.back();
    // The last text contains a measured time, so it is taken off and checked by its fixed parts
    // below, while all the others must match exactly and in order.
    texts.pop_back();
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Preparing FEM..", "Preparing FEM.. Done", "Building Stiffness Matrix..",
                         "Building Stiffness Matrix.. Done", "Building Preconditioning Matrix.. (Cholesky)",
                         "Building Preconditioning Matrix.. Done", "Building Forcing Vectors..",
                         "Building Forcing Vectors.. Done", "Solving Ax (Cholesky)", "Solving Ay (Cholesky)",
                         "Solving Az (Cholesky)", "Calculating B..", "Calculating B.. Done"}));
    // A find result of 0 means the text begins with this prefix; the seconds that follow are left
    // open.
    EXPECT_EQ(last.rfind("Matrix calculation took ", 0), 0u) << last;
    EXPECT_NE(last.find(Format("s [Matrix: %zu x %zu]", s.session.mesh->vertices.size(),
                               s.session.mesh->vertices.size())),
              std::string::npos);
    // B is there, and its vertex values are element means.
    bool any = false;
    // A solve that ends early leaves every element at exactly zero, so one clearly non-zero B is
    // enough to show that the field was computed.
    for (const Vec3& b : s.elementB()) any = any || Length(b) > 0.01;
    EXPECT_TRUE(any);
}

TEST(MeshSolve, BeforeMeshBuildWarnsYesGoesOnNoStops) {
    for (Answer answer : {Answer::Yes, Answer::No}) {
        Solve s(10);
        // Undoes what the constructor set, so that the warning appears.
        s.session.meshStarted = s.session.meshBuilt = false;
        s.session.solver->solutionFinished = true; // left by an earlier solve: not read after a refused one
        // The answer is queued before the run because the warning box asks for it in the middle of
        // the script.
        s.host.queueAnswers({answer});
        ASSERT_TRUE(s.run("MeshSolve(); Print(\"after\");"));
        const auto messages = s.host.messages();
        ASSERT_GE(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, Warning("Cannot call MeshSolve; mesh not constructed"));
        EXPECT_EQ(messages[0].caption, "Fluxwise: COM Warning");
        const auto lines = s.host.lines();
        // Compares two truths: the Print after MeshSolve must show up for Yes and must be absent
        // for No.
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "> (data):after") != lines.end(),
                  answer == Answer::Yes);
        EXPECT_FALSE(s.session.solved);
        EXPECT_FALSE(s.session.solver->solutionFinished);
        EXPECT_TRUE(s.session.meshStarted); // mesh generation was started first
        for (const Vec3& b : s.elementB()) EXPECT_EQ(b, Vec3());
    }
}

TEST(MeshSolve, EmptyMeshPostsOnlyTheStartText) {
    Solve s(10);
    // The vertices stay; a mesh without elements is enough for the solve to end after its first
    // status.
    s.session.mesh->elements.clear();
    ASSERT_TRUE(s.run("MeshSolve();"));
    ASSERT_EQ(s.host.statuses().size(), 1u);
    EXPECT_TRUE(IsSolvingEndedLine(s.host.lines().back())) << s.host.lines().back();
    // The session's solved flag tells that MeshSolve went through, not that there is a field: it
    // is also true after an aborted solve, where solutionFinished is false.
    EXPECT_TRUE(s.session.solved);
}

TEST(MeshSolve, SolvingTwiceGivesTheSameB) {
    Solve s;
    ASSERT_TRUE(s.run("MeshSolve();"));
    const auto e1 = s.elementB(), v1 = s.vertexB();
    // The second solve starts on a mesh that already holds the first one's B. Equality without a
    // tolerance shows that nothing left over, such as an old solution, influences the new one.
    ASSERT_TRUE(s.run("MeshSolve();"));
    EXPECT_EQ(s.elementB(), e1);
    EXPECT_EQ(s.vertexB(), v1);
}

TEST(SolveDriver, SameBitsOnAnyNumberOfThreads) {
    // Method 1 is preconditioned CG and method 2 is CG without a preconditioner, so the second
    // pair's preconditioner has no part in the solve.
    const std::pair<int, int> methods[] = {
        {1, kCholeskyPreconditioner}, {2, kCholeskyPreconditioner}, {1, kAmgPreconditioner}};
    for (const auto& [method, preconditioner] : methods) {
        Solve s;
        ASSERT_TRUE(s.run(""));
        std::vector<std::vector<Vec3>> results;
        // One thread gives the reference. Sums taken in an order that depends on the thread count
        // would round differently and fail the exact comparison below.
        for (int threads : {1, 3, 8}) {
            SolveSettings settings;
            settings.method = method;
            settings.preconditioner = preconditioner;
            settings.threads = threads;
            SolveStats stats;
            SolveDriver(*s.session.mesh, s.library(), settings, s.session.solver->continueFlag, Reporter{},
                        &stats);
            ASSERT_TRUE(stats.completed);
            results.push_back(s.elementB());
            std::vector<Vec3> v = s.vertexB();
            // The vertex values are appended to the element values, so a single comparison covers
            // both.
            results.back().insert(results.back().end(), v.begin(), v.end());
        }
        EXPECT_EQ(results[1], results[0]) << "method " << method << " preconditioner " << preconditioner;
        EXPECT_EQ(results[2], results[0]) << "method " << method << " preconditioner " << preconditioner;
    }
}

TEST(SolveDriver, BreakDuringAyLeavesXSolvedAndZUntouched) {
    const std::pair<int, const char*> preconditioners[] = {{kCholeskyPreconditioner, "Solving Ay (Cholesky)"},
                                                           {kAmgPreconditioner, "Solving Ay (AMG)"}};
    for (const auto& [preconditioner, text] : preconditioners) {
        Solve s;
        ASSERT_TRUE(s.run(""));
        // The host compares the whole text, label included, and clears the flag inside postStatus.
        // The flag is thus already down when the first iteration of Ay begins.
        s.host.breakAt = text;
        s.host.flag = &s.session.solver->continueFlag;
        SolveSettings settings;
        settings.preconditioner = preconditioner;
        SolveStats stats;
        // The mesh's reporter is needed here and not an empty one: the Break is triggered by the
        // status text reaching the host.
        EXPECT_FALSE(SolveDriver(*s.session.mesh, s.library(), settings, s.session.solver->continueFlag,
                                 s.session.mesh->reporter, &stats));
        // More than a handful of iterations shows that Ax was really solved before the Break; a
        // count of 0, as for Az, means that the component was never started.
        EXPECT_GT(stats.iterations[0], 5) << text;
        EXPECT_EQ(stats.iterations[1], 1) << text; // stopped after its first iteration
        EXPECT_EQ(stats.iterations[2], 0) << text;
        EXPECT_FALSE(stats.completed);
        EXPECT_EQ(s.part2().back(), "FEM execution aborted");
        for (const Vec3& b : s.elementB()) EXPECT_EQ(b, Vec3()); // B not computed
        // The flag stays clear: a later MeshSolve of the run ends at once.
        s.host.reset();
        ASSERT_TRUE(s.run("MeshSolve();"));
        EXPECT_EQ(s.part2(), (std::vector<std::string>{"Preparing FEM..", "FEM execution aborted"}));
        EXPECT_TRUE(s.session.solved);
        EXPECT_FALSE(s.session.solver->solutionFinished);
    }
}

// A solve that reaches its iteration bound without converging ends the MeshSolve with a message, as
// unfinished, without B, for either iterative method and either order of the elements.
TEST(SolveDriver, StagnatingSolveStopsAtItsBoundWithAMessage) {
    for (int order : {1, 2})
        for (int method : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " method " << method);
            Solve s;
            ASSERT_TRUE(s.run(""));
            SolveSettings settings;
            settings.method = method;
            settings.order = order;
            // Far too few for this mesh, so the bound is reached before the default convergence of
            // 1e-6, which the message quotes.
            settings.maxIterations = 2;
            SolveStats stats;
            EXPECT_FALSE(SolveDriver(*s.session.mesh, s.library(), settings, s.session.solver->continueFlag,
                                     s.session.mesh->reporter, &stats));
            EXPECT_FALSE(stats.completed);
            EXPECT_EQ(stats.iterations[0], 2);
            EXPECT_EQ(stats.iterations[1], 0); // the next component is not started
            const auto messages = s.host.messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text,
                      "FEM: Solution did not converge in 2 iterations (convergence 1e-06); the "
                      "field is not computed");
            // Nobody pressed Break here: the failed solve clears the flag itself, the same state
            // that a Break leaves behind.
            EXPECT_FALSE(s.session.solver->continueFlag);
            for (const Vec3& b : s.elementB()) EXPECT_EQ(b, Vec3());
        }
}

TEST(MeshSolve, PreconditionerTwoIsCholeskyAndReadsTwoAfterwards) {
    Solve s;
    ASSERT_TRUE(s.run(""));
    // The value 1 also selects Cholesky, so the number must come back as 2 and not be replaced by
    // the equivalent 1.
    s.session.solver->preconditioner = 2;
    ASSERT_TRUE(s.run("MeshSolve();"));
    const auto texts = s.part2();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Solving Ay (Cholesky)"), texts.end());
    EXPECT_EQ(s.session.solver->preconditioner, 2);
}

TEST(MeshSolve, MethodsAgreeAndNameThemselves) {
    struct Row {
        int method, preconditioner;
        std::vector<std::string> solveTexts;
    };
    // The first row supplies the reference for the others. Method 0 posts one text because it
    // handles the three components together, and method 2 names itself CG although its row sets a
    // preconditioner.
    const Row rows[] = {
        {1, 1, {"Solving Ax (Cholesky)", "Solving Ay (Cholesky)", "Solving Az (Cholesky)"}},
        {1, 0, {"Solving Ax (Diagonal)", "Solving Ay (Diagonal)", "Solving Az (Diagonal)"}},
        {2, 1, {"Solving Ax (CG)", "Solving Ay (CG)", "Solving Az (CG)"}},
        {0, 1, {"Solving A (Direct)"}},
    };
    std::vector<Vec3> reference;
    for (const Row& row : rows) {
        Solve s(600);
        ASSERT_TRUE(s.run(""));
        s.session.solver->method = row.method;
        s.session.solver->preconditioner = row.preconditioner;
        // Tighter than the default 1e-6, so that the error left by each iterative solve stays well
        // below the 1e-6 allowed between methods.
        s.session.solver->convergence = 1e-10;
        ASSERT_TRUE(s.run("MeshSolve();"));
        std::vector<std::string> texts = s.part2(), solving;
        for (const auto& t : texts)
            if (t.rfind("Solving", 0) == 0) solving.push_back(t);
        EXPECT_EQ(solving, row.solveTexts) << row.method;
        const bool hasPreconditioner = std::any_of(
            texts.begin(), texts.end(), [](const auto& t) { return t.rfind("Building Precond", 0) == 0; });
        // Only method 1 builds a preconditioner; the setting is ignored by the direct solve and by
        // plain CG.
        EXPECT_EQ(hasPreconditioner, row.method == 1);
        const bool direct =
            std::find(texts.begin(), texts.end(), "Cholesky decomposition.. Done") != texts.end() &&
            std::find(texts.begin(), texts.end(), "Transposing.. Done") != texts.end();
        EXPECT_EQ(direct, row.method == 0);
        const auto b = s.elementB();
        if (reference.empty()) {
            reference = b;
            continue;
        }
        // The largest difference is measured against the largest B of the whole mesh, not element
        // by element, since a relative test would fail where the field is nearly zero. If the
        // largest B were 2, a difference of 2e-6 would be the limit.
        double worst = 0, scale = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            worst = std::max(worst, Length(b[i] - reference[i]));
            scale = std::max(scale, Length(reference[i]));
        }
        EXPECT_LT(worst, 1e-6 * scale) << "method " << row.method << " preconditioner " << row.preconditioner;
    }
}

// Multigrid by setting, and by size under AUTO (which keeps incomplete Cholesky for a system this small):
// the texts name the preconditioner that ran, the solutions agree to the tolerance, AUTO's is the
// incomplete Cholesky solve bit for bit, and the setting reads as it was given afterwards.
TEST(MeshSolve, MultigridAgreesWithIncompleteCholeskyAndNamesItself) {
    struct Row {
        int preconditioner;
        const char* label;
        bool amgLine;
    };
    // Cholesky must come first, because its result is the reference for both the AMG tolerance and
    // the exact AUTO comparison.
    const Row rows[] = {{kCholeskyPreconditioner, "(Cholesky)", false},
                        {kAmgPreconditioner, "(AMG)", true},
                        {kAutoPreconditioner, "(Cholesky)", false}};
    std::vector<Vec3> reference;
    for (const Row& row : rows) {
        Solve s(3000);
        ASSERT_TRUE(s.run(""));
        s.session.solver->preconditioner = row.preconditioner;
        s.session.solver->convergence = 1e-10;
        ASSERT_TRUE(s.run("MeshSolve();"));
        ASSERT_TRUE(s.session.solver->solutionFinished) << row.label;
        std::vector<std::string> solving;
        for (const auto& t : s.part2())
            if (t.rfind("Solving", 0) == 0) solving.push_back(t);
        const std::string l = row.label;
        EXPECT_EQ(solving,
                  (std::vector<std::string>{"Solving Ax " + l, "Solving Ay " + l, "Solving Az " + l}));
        // The AMG line goes to the output list and not to the status parts, so it is searched for
        // here and not in part2().
        const std::vector<std::string> lines = s.host.lines();
        const bool amgLine = std::any_of(lines.begin(), lines.end(), [](const std::string& t) {
            return t.rfind("Matrix --> AMG Preconditioning: ", 0) == 0;
        });
        EXPECT_EQ(amgLine, row.amgLine) << row.preconditioner;
        EXPECT_EQ(s.session.solver->preconditioner, row.preconditioner);
        const auto b = s.elementB();
        if (reference.empty()) {
            reference = b;
            continue;
        }
        // AUTO has to take the very same path as the first row, so no tolerance is granted;
        // agreement to 1e-6 would also accept a run with multigrid.
        if (row.preconditioner == kAutoPreconditioner) {
            EXPECT_EQ(b, reference);
            continue;
        }
        double worst = 0, scale = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            worst = std::max(worst, Length(b[i] - reference[i]));
            scale = std::max(scale, Length(reference[i]));
        }
        EXPECT_LT(worst, 1e-6 * scale) << row.preconditioner;
    }
}

// A matrix the multigrid cannot take (a negative mu makes diagonal entries of the potential's matrix
// negative) gives the reason on the output list and the solve goes on with incomplete Cholesky, here
// through its own fallback to the diagonal; the source field's solve before it (mu 1) used multigrid.
TEST(MeshSolve, FailedMultigridSetUpSaysWhyAndFallsBack) {
    Solve s(600);
    ASSERT_TRUE(s.run(""));
    std::vector<FemMaterial> library = s.library();
    // A magnet with mu other than 1 also changes the formulation: the driver first solves for the
    // source field (Ax and so on) and then for Phi, where the negative entries appear.
    library[1].mu = -1;
    SolveSettings settings;
    settings.preconditioner = kAmgPreconditioner;
    SolveStats stats;
    SolveDriver(*s.session.mesh, library, settings, s.session.solver->continueFlag, s.session.mesh->reporter,
                &stats);
    const std::vector<std::string> lines = s.host.lines();
    const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Matrix --> AMG set-up failed: diagonal entry ", 0) == 0;
    });
    ASSERT_NE(failed, lines.end());
    EXPECT_NE(failed->find(" is -"), std::string::npos) << *failed;
    EXPECT_NE(failed->find("; using Incomplete Cholesky Preconditioning"), std::string::npos) << *failed;
    // Two fallbacks lie behind this value: multigrid gives way to incomplete Cholesky, and that to
    // the diagonal. It describes the Phi solve, since the source solve did use AMG.
    EXPECT_EQ(stats.preconditionerUsed, kDiagonalPreconditioner);
    const auto texts = s.part2();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Solving Ax (AMG)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Solving Phi (Diagonal)"), texts.end());
}

TEST(MeshSolve, MagnetisationAlongZLeavesAzZero) {
    Solve s(600);
    // ResetMaterials discards the three materials that run() put in front, and the coil with its
    // current is not added again. The magnet along z is then the only source.
    ASSERT_TRUE(s.run(
        "ResetMaterials(); AddMaterial(\"Air\"); AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1], [1,0,0]);"));
    SolveStats stats;
    SolveDriver(*s.session.mesh, s.library(), SolveSettings{}, s.session.solver->continueFlag, Reporter{},
                &stats);
    ASSERT_TRUE(stats.completed);
    // Curl M has no z component for M along z, so the right-hand side of Az is zero and the solve
    // ends at once, counted as one iteration.
    EXPECT_EQ(stats.iterations[2], 1);
    bool bx = false, by = false, bz = false;
    for (const Vec3& b : s.elementB()) {
        bx = bx || b.x != 0;
        by = by || b.y != 0;
        bz = bz || b.z != 0;
    }
    // B is the curl of A, so all three components exist without Az: Bx comes from the z slope of
    // Ay, By from that of Ax, and Bz from both.
    EXPECT_TRUE(bx && by && bz);
}

TEST(MeshSolve, ElementWithoutMaterialStopsTheSolve) {
    Solve s(50);
    ASSERT_TRUE(s.run("MeshSolve();"));
    ASSERT_TRUE(s.session.solver->solutionFinished);
    // The materials added in front are removed again before MeshSolve, so the painted labels point
    // to nothing.
    ASSERT_TRUE(s.run("ResetMaterials(); MeshSolve();"));
    EXPECT_FALSE(s.session.solver->solutionFinished); // the first solve's B is not read any more
    const auto messages = s.host.messages();
    ASSERT_FALSE(messages.empty());
    // Only the beginning is compared, because the text goes on with details of the element.
    EXPECT_EQ(messages.back().text.rfind("FEM: Element material error;\nElement: ", 0), 0u);
    EXPECT_EQ(s.part2().back(), "FEM execution aborted");
}

// FNV-1a over the bits of every element's and every vertex's B: any change of the linear solve's
// arithmetic changes it.
std::uint64_t BitsDigest(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto* list : {&a, &b})
        for (const Vec3& v : *list)
            for (double x : {v.x, v.y, v.z}) {
                std::uint64_t bits;
                std::memcpy(&bits, &x, sizeof bits);
                // Bytes are taken from the lowest up by shifting, so the result does not depend on
                // the machine's byte order. The number 1.0, bits 0x3ff0000000000000, feeds six
                // zero bytes, then 0xf0, then 0x3f.
                for (int k = 0; k < 8; ++k) h = (h ^ ((bits >> (8 * k)) & 0xff)) * 1099511628211ull;
            }
    return h;
}

// The linear elements give exactly the B they gave before FEM_ORDER and the formulation units were added:
// the digests were taken from that program on this fixture. A formulation
// (vector potential, magnetic scalar potential, reduced scalar potential with a coil) per row, each with
// the direct solve and with incomplete-Cholesky CG. Rounding changes of the linear path show up here.
TEST(SolveDriver, LinearElementsKeepTheirBitsForBit) {
    struct Row {
        const char* what;
        // These two choose the formulation: both 1 gives the vector potential, a magnet other than
        // 1 the scalar potential, and a permeable coil the reduced one.
        double magnetMu, coilMu;
        int method;
        std::uint64_t digest;
        double bx0; // element 0's Bx, %.17g, to show what changed when the digest does
    };
    // CG stops at a tolerance, so it differs from the direct solve in the later digits
    // (-0.00798588 against -0.00798584 in the first two rows), and each method needs its own
    // digest.
    const Row rows[] = {
        {"vector potential, CG", 1, 1, 1, 0xe9f62e548bfc93f3ull, -0.0079858803219554093},
        {"vector potential, direct", 1, 1, 0, 0xb619ae7ca81b2196ull, -0.0079858421386944552},
        {"scalar potential, CG", 10, 1, 1, 0x9108bb7644ad3880ull, -0.0072623575718093747},
        {"reduced scalar potential, CG", 1, 100, 1, 0x9f885f09d786fbf8ull, -0.022709588224175674},
        {"reduced scalar potential, direct", 1, 100, 0, 0x8a12fbfacd2a77baull, -0.022709607793475729},
    };
    for (const Row& row : rows) {
        Solve s;
        ASSERT_TRUE(s.run(""));
        std::vector<FemMaterial> library = s.library();
        library[1].mu = row.magnetMu;
        library[2].mu = row.coilMu;
        SolveSettings settings;
        settings.method = row.method;
        SolveStats stats;
        SolveDriver(*s.session.mesh, library, settings, s.session.solver->continueFlag, Reporter{}, &stats);
        ASSERT_TRUE(stats.completed) << row.what;
        const std::uint64_t digest = BitsDigest(s.elementB(), s.vertexB());
        // The text takes at most about 60 characters: 16 hex digits, up to 24 for the number, and
        // the words around them.
        char now[96];
        std::snprintf(now, sizeof now, "digest 0x%016llxull, Bx0 %.17g", static_cast<unsigned long long>(digest),
                      s.elementB()[0].x);
        // On failure the message prints the new values in the same notation as the table.
        EXPECT_EQ(digest, row.digest) << row.what << ": " << now;
        // Seventeen significant digits identify a double uniquely, so the literal in the table can
        // be compared exactly.
        EXPECT_EQ(s.elementB()[0].x, row.bx0) << row.what << ": " << now;
    }
}

TEST(MeshSolve, OrderTwoIsReadAsTheElementsOwnFieldAndOrderOneForgetsIt) {
    Solve s;
    ASSERT_TRUE(s.run("MeshSolve();"));
    const auto linearElements = s.elementB(), linearVertices = s.vertexB();
    EXPECT_EQ(s.session.mesh->quadratic, nullptr);

    ASSERT_TRUE(s.run("SetGlobal(\"FEM_ORDER\", 2); MeshSolve();"));
    ASSERT_TRUE(s.session.solver->solutionFinished);
    // A reference to the session's own mesh, not a copy: it also shows the state after the later
    // return to order 1.
    const FemMesh& mesh = *s.session.mesh;
    ASSERT_NE(mesh.quadratic, nullptr);
    EXPECT_NE(s.elementB(), linearElements);

    // The same solve run directly: the Session keeps its solution, and the queries read the element's own
    // field, which is not the vertex values interpolated.
    QuadraticSolution direct;
    FemMesh& m = *s.session.mesh;
    // Default settings match those the script ran with, which the exact comparisons below rely on.
    // The result goes into a separate object, so it can be set against what the session kept.
    ASSERT_TRUE(SolveQuadratic(m, s.library(), SolveSettings{}, s.session.solver->continueFlag, Reporter{},
                               direct));
    // Points from different regions: the third lies in the coil block and the last in air.
    const std::vector<Vec3> points = {{0.1, 0.05, 0.2}, {0.29, 0.1, -0.1}, {0.6, 0.1, 0.1}, {-0.7, 0.4, 0.2}};
    std::vector<Vec3> many(points.size());
    // The batch query must give the same bits as the single-point query, so both are compared with
    // the same value.
    ASSERT_TRUE(TotalFieldMany(mesh, true, points, many));
    int differFromVertexValues = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 want = QuadraticFieldAtPoint(mesh, direct, points[i]);
        EXPECT_EQ(TotalField(mesh, true, points[i]), want) << i;
        EXPECT_EQ(many[i], want) << i;
        // The walk and the interpolation work in mesh units, hence the factor; the field queries
        // above take the point unscaled.
        const ElementId e = WalkToPoint(mesh, points[i] * MeshScale, kNull);
        ASSERT_NE(e, kNull);
        if (Length(InterpolateNodalValues(mesh, e, points[i] * MeshScale) - want) > 1e-6 * Length(want))
            ++differFromVertexValues;
    }
    // One differing point is enough. If none differed, the equalities above would also hold for a
    // query that merely interpolated the vertex values.
    EXPECT_GT(differFromVertexValues, 0);

    // Back to order 1: the quadratic solution is dropped and the linear bits come back.
    ASSERT_TRUE(s.run("SetGlobal(\"FEM_ORDER\", 1); MeshSolve();"));
    EXPECT_EQ(mesh.quadratic, nullptr);
    EXPECT_EQ(s.elementB(), linearElements);
    EXPECT_EQ(s.vertexB(), linearVertices);
}

TEST(SetGlobal, FemOrderTakesOneOrTwoAndResetGoesBackToOne) {
    struct Row {
        const char* value;
        int order;         // after SetGlobal from order 2
        const char* error; // the box's text, or none
    };
    // Each row starts from order 2, so a refused value is seen to leave 2 in place. For the
    // accepted "2" the order cannot show anything, and the absence of a message is the check.
    const Row rows[] = {
        {"1", 1, nullptr},
        {"2", 2, nullptr},
        {"3", 2, "FEM_ORDER takes 1 or 2, not 3"},
        {"1.5", 2, "FEM_ORDER takes 1 or 2, not 1.5"},
        {"0", 2, "FEM_ORDER takes 1 or 2, not 0"},
        {"[2,0,0]", 2, "FEM_ORDER takes 1 or 2, not a vector"},
        {"\"2\"", 2, "Cannot convert param2 ('NewValue') in 'SetGlobal' to double or vector type"},
    };
    for (const Row& row : rows) {
        Solve s(50);
        ASSERT_TRUE(s.run(std::string("SetGlobal(\"FEM_ORDER\", 2); SetGlobal(\"FEM_ORDER\", ") + row.value +
                          ");"));
        EXPECT_EQ(s.session.mesh->order, row.order) << row.value;
        const auto messages = s.host.messages();
        if (row.error) {
            ASSERT_EQ(messages.size(), 1u) << row.value;
            // The table holds only the specific text; the common heading of the error box is added
            // here.
            EXPECT_EQ(messages[0].text, std::string("COM: Error\n") + row.error) << row.value;
        } else {
            EXPECT_TRUE(messages.empty()) << row.value;
        }
    }
    Solve s(50);
    // MeshSolve runs at order 2 first, so that Reset has a quadratic solution to drop as well as
    // an order to put back.
    ASSERT_TRUE(s.run("SetGlobal(\"FEM_ORDER\", 2); MeshSolve(); Reset();"));
    EXPECT_EQ(s.session.mesh->order, 1);
    EXPECT_EQ(s.session.mesh->quadratic, nullptr);
}

} // namespace
} // namespace fw
