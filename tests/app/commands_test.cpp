// The root window's commands on the active Session, the commands without a Session, Open and Save of
// script files, the questions of Save and Quit, and the Session information box.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QTemporaryDir>

#include "app/commands.h"
#include "app/gui_fixture.h"
#include "fem/field_test_mesh.h"
#include "render/scene.h"

namespace fw {
namespace {

using testing::BoxAnswerer;
using testing::Shell;
using testing::WaitFor;

void Trigger(Shell& shell, int id) {
    QAction* a = shell.root().findChild<QAction*>(QString::number(id));
    ASSERT_NE(a, nullptr) << id;
    a->trigger();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Commands, ToolbarAndMenuCommandsChangeTheActiveSession) {
    Shell shell;
    AppSession& s = shell.first();
    RenderSettings& r = s.session->view->settings;
    r.showContours = false; // "Show Field" flips the three displays one by one
    struct Row {
        int id;
        std::function<bool()> changed;
    };
    const RenderSettings before = r;
    const Row rows[] = {
        {908, [&] { return r.showMesh != before.showMesh; }},
        {909, [&] { return r.useSlice != before.useSlice; }},
        {910, [&] { return r.showGrid != before.showGrid; }},
        {911, [&] { return r.showStructures != before.showStructures; }},
        {912,
         [&] {
             return r.showVectors != before.showVectors && r.showMagnitude != before.showMagnitude &&
                    r.showContours;
         }},
        {913, [&] { return r.showStructureLabels != before.showStructureLabels; }},
    };
    for (const Row& row : rows) {
        Trigger(shell, row.id);
        EXPECT_TRUE(row.changed()) << row.id;
    }

    // The break commands clear their flags and say so, whether or not anything runs.
    BoxAnswerer boxes({QMessageBox::Ok});
    Trigger(shell, 40055);
    EXPECT_FALSE(s.session->mesh->continueFlag);
    Trigger(shell, 40056);
    EXPECT_FALSE(s.session->solver->continueFlag);
    ASSERT_TRUE(boxes.waitFor(2));
    EXPECT_EQ(boxes.seen()[0].text, "Mesh generation aborted");
    EXPECT_EQ(boxes.seen()[1].text, "FEM calculation aborted");
    EXPECT_EQ(boxes.seen()[1].title, "Fluxwise");
    EXPECT_EQ(boxes.seen()[1].icon, QMessageBox::Information);

    // Run sets both flags again and runs the editor's script.
    s.windows->editor->setPlainText("Print(5);");
    Trigger(shell, 905);
    EXPECT_TRUE(s.session->mesh->continueFlag);
    EXPECT_TRUE(s.session->solver->continueFlag);
    ASSERT_TRUE(shell.waitIdle(s));
    EXPECT_TRUE(WaitFor([&] { return shell.output(s) == QStringList{"> (float):5.0000"}; }));

    // Rendering Window and Scripting Window show their child and make it the active one.
    s.windows->renderChild->close();
    Trigger(shell, 915);
    EXPECT_TRUE(s.windows->renderChild->isVisible());
    EXPECT_EQ(shell.root().mdiArea()->activeSubWindow(), s.windows->renderChild);
    Trigger(shell, 916);
    EXPECT_EQ(shell.root().mdiArea()->activeSubWindow(), s.windows->scriptChild);
    Trigger(shell, 40006); // tile: the maximised script child becomes one of two tiles
    EXPECT_FALSE(s.windows->scriptChild->isMaximized());

    // New Session appends a Session, which becomes the active one.
    const size_t n = shell.app.sessions().size();
    Trigger(shell, 901);
    EXPECT_EQ(shell.app.sessions().size(), n + 1);
    EXPECT_EQ(shell.app.activeSession(), shell.app.sessions().back().get());
}

TEST(Commands, PauseAndStopAScript) {
    Shell shell;
    AppSession& s = shell.first();
    ScriptRunner& r = *s.session->runner;
    shell.typeAndRun(s, "for (i = 0; i < 10; i--) { j = 1; }");
    ASSERT_TRUE(WaitFor([&] { return r.running.load(); }));
    Trigger(shell, 906);
    EXPECT_TRUE(r.paused);
    Trigger(shell, 906);
    EXPECT_FALSE(r.paused);
    Trigger(shell, 906);
    // Stop while paused ends the script and breaks off mesh generation and the solution (a loop stopped
    // half way may leave values on the stack, which the end of the run reports).
    BoxAnswerer boxes({QMessageBox::Ok});
    Trigger(shell, 907);
    EXPECT_FALSE(r.running);
    EXPECT_FALSE(s.session->mesh->continueFlag);
    EXPECT_TRUE(shell.waitIdle(s));
    // Stop and Pause do nothing once nothing runs.
    s.session->mesh->continueFlag = true;
    Trigger(shell, 907);
    Trigger(shell, 906);
    EXPECT_TRUE(s.session->mesh->continueFlag);
    EXPECT_FALSE(r.paused);
}

TEST(Commands, WithoutASessionOnlyTheCreatingCommandsAct) {
    Shell shell;
    QTemporaryDir dir;
    const QString path = dir.filePath("script.txt");
    Write(path, "Print(1);\n");
    shell.first().windows->scriptChild->close();
    ASSERT_TRUE(WaitFor([&] { return shell.app.sessions().empty(); }));
    BoxAnswerer boxes({QMessageBox::Yes});
    for (int id :
         {908,   909,   910,   911,   912,   913,   914,   915,   916,   905,   906,   907,   902,  40066,
          40069, 40070, 40064, 40040, 40061, 40060, 40044, 40048, 40055, 40056, 40043, 40042, 40006})
        Trigger(shell, id);
    QTest::qWait(100);
    EXPECT_TRUE(shell.app.sessions().empty());
    EXPECT_TRUE(boxes.seen().empty());
    // Copy creates a Session; Open creates one more and loads the file into it.
    Trigger(shell, 40031);
    ASSERT_EQ(shell.app.sessions().size(), 1u);
    shell.first().windows->scriptChild->close();
    ASSERT_TRUE(WaitFor([&] { return shell.app.sessions().empty(); }));
    shell.app.chooseFile = [&](bool open) { return open ? path : QString(); };
    Trigger(shell, 40029);
    ASSERT_EQ(shell.app.sessions().size(), 1u);
    AppSession& s = shell.first();
    EXPECT_EQ(s.windows->editor->toPlainText(), "Print(1);\n");
    EXPECT_EQ(s.windows->scriptChild->windowTitle(),
              QStringLiteral("Script [Session %1] (script.txt)").arg(s.session->number));
}

TEST(Commands, OpenAndSaveKeepTheFilesBytes) {
    Shell shell;
    AppSession& s = shell.first();
    QTemporaryDir dir;
    const QString path = dir.filePath("crlf.txt");
    const QByteArray bytes = "\xEF\xBB\xBF// Gr\xC3\xBC\xC3\x9F"
                             "e\r\nPrint(1);\r\nPrint(2);\r\n";
    Write(path, bytes);
    shell.app.chooseFile = [&](bool) { return path; };
    Trigger(shell, 903);
    EXPECT_EQ(s.windows->editor->toPlainText(), QString::fromUtf8("// Grüße\nPrint(1);\nPrint(2);\n"));
    // The editor's text compiles and runs as the file's.
    Trigger(shell, 905);
    ASSERT_TRUE(shell.waitIdle(s));
    EXPECT_TRUE(WaitFor([&] { return shell.output(s).size() == 2; }));
    // Save asks first, then whether to overwrite the file it came from.
    BoxAnswerer boxes({QMessageBox::Yes, QMessageBox::Yes});
    Write(path, "changed");
    Trigger(shell, 40066);
    ASSERT_TRUE(boxes.waitFor(2));
    EXPECT_EQ(boxes.seen()[0].text, "Save script file?");
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.seen()[1].text, "File: 'crlf.txt' already exists! Overwrite?");
    EXPECT_EQ(ReadAll(path), bytes);
    // A file with LF line ends and no mark stays so.
    const QString lf = dir.filePath("lf.txt");
    Write(lf, "Print(3);\n");
    shell.app.chooseFile = [&](bool) { return lf; };
    Trigger(shell, 40029);
    s.windows->editor->moveCursor(QTextCursor::End);
    s.windows->editor->insertPlainText("Print(4);");
    boxes.stop();
    BoxAnswerer again({QMessageBox::Yes, QMessageBox::Yes});
    Trigger(shell, 904);
    ASSERT_TRUE(again.waitFor(2));
    EXPECT_EQ(ReadAll(lf), "Print(3);\nPrint(4);");
}

TEST(Commands, SavesQuestionsAndRefusals) {
    Shell shell;
    AppSession& s = shell.first();
    QTemporaryDir dir;
    const QString old = dir.filePath("old.txt"), other = dir.filePath("other.txt");
    Write(old, "Print(1);");
    int dialogs = 0;
    shell.app.chooseFile = [&](bool open) {
        ++dialogs;
        return open ? old : (dialogs == 2 ? other : QString());
    };
    Trigger(shell, 40029);
    s.windows->editor->setPlainText("Print(2);");
    {
        // No to "Save script file?" writes nothing.
        BoxAnswerer boxes({QMessageBox::No});
        Trigger(shell, 40066);
        ASSERT_TRUE(boxes.waitFor(1));
        EXPECT_EQ(ReadAll(old), "Print(1);");
    }
    {
        // No to the overwrite question offers the save dialog, which gives another name.
        BoxAnswerer boxes({QMessageBox::Yes, QMessageBox::No});
        Trigger(shell, 40066);
        ASSERT_TRUE(boxes.waitFor(2));
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(other); }));
        EXPECT_EQ(ReadAll(old), "Print(1);");
        EXPECT_EQ(ReadAll(other), "Print(2);");
        EXPECT_EQ(dialogs, 2);
    }
    {
        // An empty editor is refused and the file is left as it was.
        s.windows->editor->clear();
        BoxAnswerer boxes({QMessageBox::Yes, QMessageBox::Ok});
        Trigger(shell, 40066);
        ASSERT_TRUE(boxes.waitFor(2));
        EXPECT_EQ(boxes.seen()[1].text, "Script document contains no data!");
        EXPECT_EQ(boxes.seen()[1].icon, QMessageBox::Critical);
        EXPECT_EQ(ReadAll(other), "Print(2);");
    }
    {
        // A file that cannot be read leaves the editor's text as it was.
        s.windows->editor->setPlainText("Print(9);");
        shell.app.chooseFile = [&](bool) { return dir.filePath("missing.txt"); };
        BoxAnswerer boxes({QMessageBox::Ok});
        Trigger(shell, 40029);
        ASSERT_TRUE(boxes.waitFor(1));
        EXPECT_TRUE(boxes.seen()[0].text.startsWith("Cannot open file "))
            << boxes.seen()[0].text.toStdString();
        EXPECT_EQ(s.windows->editor->toPlainText(), "Print(9);");
        EXPECT_TRUE(s.session->runner->filePath.empty());
    }
}

// Opening a file over edits that were never saved asks "Save script file?" first: No lets them go,
// Yes saves them (and a save that does not happen keeps them and opens nothing); an editor holding the
// file as it was read or saved is replaced without a question.
TEST(Commands, OpeningOverUnsavedEditsAsksFirst) {
    Shell shell;
    AppSession& s = shell.first();
    ScriptEditor* editor = s.windows->editor;
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
    Write(a, "Print(1);");
    Write(b, "Print(2);");
    QString next = a;
    shell.app.chooseFile = [&](bool open) { return open ? next : QString(); };
    auto edit = [&] {
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, " // edited");
    };
    {
        BoxAnswerer boxes({QMessageBox::Yes});
        Trigger(shell, 40029); // the new Session's empty editor: no question
        next = b;
        Trigger(shell, 903); // a as read: no question
        QTest::qWait(100);
        EXPECT_TRUE(boxes.seen().empty());
        EXPECT_EQ(editor->toPlainText(), "Print(2);");
    }
    {
        edit();
        next = a;
        BoxAnswerer boxes({QMessageBox::No});
        Trigger(shell, 40029);
        ASSERT_TRUE(boxes.waitFor(1));
        EXPECT_EQ(boxes.seen()[0].text, "Save script file?");
        EXPECT_EQ(boxes.seen()[0].title, "Fluxwise");
        EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
        EXPECT_TRUE(WaitFor([&] { return editor->toPlainText() == "Print(1);"; }));
        EXPECT_EQ(ReadAll(b), "Print(2);");
    }
    {
        // Yes, then Yes to overwrite a: saved, then b is opened.
        edit();
        next = b;
        BoxAnswerer boxes({QMessageBox::Yes, QMessageBox::Yes});
        QTest::mouseClick(s.windows->openButton, Qt::LeftButton); // the script window's button asks too
        ASSERT_TRUE(boxes.waitFor(2));
        EXPECT_EQ(boxes.seen()[0].text, "Save script file?");
        EXPECT_TRUE(WaitFor([&] { return editor->toPlainText() == "Print(2);"; }));
        EXPECT_EQ(ReadAll(a), "Print(1); // edited");
    }
    {
        // Yes, then No to overwriting b and no other name: nothing saved, the edits stay, a is not opened.
        edit();
        next = a;
        BoxAnswerer boxes({QMessageBox::Yes, QMessageBox::No});
        Trigger(shell, 40029);
        ASSERT_TRUE(boxes.waitFor(2));
        QTest::qWait(100);
        EXPECT_EQ(boxes.seen().size(), 2u);
        EXPECT_EQ(editor->toPlainText(), "Print(2); // edited");
        EXPECT_EQ(ReadAll(b), "Print(2);");
    }
}

TEST(Commands, QuitAsksFirst) {
    Shell shell;
    int quits = 0;
    auto saved = QuitProgram();
    QuitProgram() = [&] { ++quits; };
    {
        BoxAnswerer boxes({QMessageBox::No});
        Trigger(shell, 40008);
        ASSERT_TRUE(boxes.waitFor(1));
        EXPECT_EQ(boxes.seen()[0].text, "Are you sure you want to exit?");
        EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
        EXPECT_EQ(quits, 0);
    }
    BoxAnswerer boxes({QMessageBox::Yes});
    Trigger(shell, 40008);
    ASSERT_TRUE(boxes.waitFor(1));
    EXPECT_EQ(quits, 1);
    QuitProgram() = saved;
}

TEST(Commands, KeyboardShortcuts) {
    Shell shell;
    const std::pair<int, const char*> rows[] = {{901, "Ctrl+N"},   {40029, "Ctrl+O"},       {40066, "Ctrl+S"},
                                                {40069, "Ctrl+Z"}, {40070, "Ctrl+Shift+Z"}, {40064, "Ctrl+F"},
                                                {905, "F5"}};
    for (const auto& [id, keys] : rows)
        EXPECT_EQ(shell.root().findChild<QAction*>(QString::number(id))->shortcut(), QKeySequence(keys))
            << id;
    // F5 runs the active Session's script.
    AppSession& s = shell.first();
    s.windows->editor->setPlainText("Print(8);");
    QTest::keyClick(&shell.root(), Qt::Key_F5);
    ASSERT_TRUE(shell.waitIdle(s));
    EXPECT_TRUE(WaitFor([&] { return shell.output(s) == QStringList{"> (float):8.0000"}; }));
}

TEST(Commands, UndoAndRedoOfTheEditor) {
    Shell shell;
    ScriptEditor* editor = shell.first().windows->editor;
    editor->setPlainText("");
    QTest::keyClicks(editor, "abc");
    Trigger(shell, 40069);
    EXPECT_EQ(editor->toPlainText(), "");
    EXPECT_FALSE(editor->busy());
    Trigger(shell, 40070);
    EXPECT_EQ(editor->toPlainText(), "abc");
}

TEST(Commands, SessionInformation) {
    Shell shell;
    AppSession& s = shell.first();
    // An empty Session.
    {
        BoxAnswerer boxes({QMessageBox::Ok});
        Trigger(shell, 40044);
        ASSERT_TRUE(boxes.waitFor(1));
        EXPECT_EQ(boxes.seen()[0].text,
                  "Number of Elements: 0;\nNumber of Nodes: 0;\n\nTotal Volume: 0.00000000;\nHard "
                  "Volume: 0.00000000;\nSoft Volume: 0.00000000;\nObservation Volume: "
                  "0.000000000000;\n\nField in observation volume (Tesla):\n<No observation "
                  "volume>");
        EXPECT_EQ(boxes.seen()[0].title, "Fluxwise");
    }
    // A meshed box whose elements are painted: half hard, half an observation region.
    FemMesh& mesh = *s.session->mesh;
    testutil::FieldMesh::Fill(mesh, 40);
    MaterialLibrary& lib = s.session->solver->materials;
    lib.materials.resize(2);
    lib.materials[0].m = Vec3(0, 0, 1e6);
    lib.materials[1].isObservation = true;
    double hard = 0, observed = 0;
    int observedCount = 0;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        Vec3 c[4];
        for (int k = 0; k < 4; ++k) c[k] = mesh.vertices[static_cast<size_t>(t.v[k])].position;
        const double volume = std::fabs(Dot(c[1] - c[0], Cross(c[2] - c[0], c[3] - c[0]))) / 6 * 1e-12;
        const int region = (c[0] + c[1] + c[2] + c[3]).x > 0 ? 1 : 0;
        testutil::FieldMesh::Paint(mesh, e, region);
        (region ? observed : hard) += volume;
        observedCount += region;
    });
    const std::string text = SessionInformationText(*s.session);
    const std::string want = Format(
        "Number of Elements: %d;\nNumber of Nodes: %d;\n\nTotal Volume: %.8f;\nHard Volume: %.8f;\nSoft "
        "Volume: 0.00000000;\nObservation Volume: %.12f;\n\nField in observation volume (Tesla):\nBx: "
        "0.000000; By:0.000000; Bz:0.000000;\n\nRMS in observation volume:\nBx: 0.000000; By:0.000000; "
        "Bz:0.000000;\n\nField Magnitude: 0.000000;\n\nObservation Elements: %d;",
        static_cast<int>(mesh.elements.size()), static_cast<int>(mesh.vertices.size()), hard, hard, observed,
        observedCount);
    EXPECT_EQ(text, want);
    EXPECT_GT(observedCount, 0);
    // After a MeshSolve that did not finish the box shows the volumes but no field.
    s.session->solved = true;
    const std::string unfinished = SessionInformationText(*s.session);
    const std::string volumes = want.substr(0, want.find("\n\nField in observation volume"));
    EXPECT_EQ(unfinished,
              volumes +
                  "\n\nField in observation volume (Tesla):\n<No field: the last MeshSolve did not finish>");
    s.session->solver->solutionFinished = true;
    EXPECT_EQ(SessionInformationText(*s.session), want);
}

TEST(Commands, SessionInformationWaitsForAQuietPoint) {
    Shell shell;
    AppSession& s = shell.first();
    BoxAnswerer boxes({QMessageBox::Ok});
    // The script halts and the box is asked for: it comes once the script writes its next line.
    shell.typeAndRun(s, "14~; Print(1);");
    ASSERT_TRUE(WaitFor([&] { return s.session->runner->paused.load(); }));
    Trigger(shell, 40044);
    QTest::qWait(200);
    EXPECT_TRUE(boxes.seen().empty());
    Trigger(shell, 906);
    ASSERT_TRUE(boxes.waitFor(1));
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Number of Elements: 0;"));
    EXPECT_TRUE(shell.waitIdle(s));
}

} // namespace
} // namespace fw
