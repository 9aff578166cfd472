// Converted meshes stand upright: by default from the format's convention (y up for OBJ, z up
// for STL), with --up for any signed axis, and --up keep as read; the turn keeps every face's
// outside. Checked against a tetrahedron turned to the screen's axes by hand, as a model file
// and as the frames the program draws of it.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tools/tool_support.h"

namespace {

using namespace tool_test;

std::string fixture(const std::string& name)
{
    return fixtures + "/" + name;
}

using Corner = std::array<double, 3>;
using Triangle = std::array<Corner, 3>;

// Every face as its three corners, started at the smallest so that the order (and with it the
// side the face shows) is compared and not where the file starts it.
std::vector<Triangle> faces_of(const LoadedModel& model)
{
    std::vector<Triangle> faces;
    for (int32_t f = 0; f < model.object.face_count; ++f) {
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            t[k] = model.vertex(model.object.faces[f].indices[k]);
            for (double& value : t[k]) {
                value += 0.0; // -0 and 0 are one position
            }
        }
        const auto first = std::min_element(t.begin(), t.end()) - t.begin();
        std::rotate(t.begin(), t.begin() + first, t.end());
        faces.push_back(t);
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

std::vector<Triangle> converted_faces(const ScratchDir& dir, const std::vector<std::string>& args,
                                      std::string* summary = nullptr)
{
    const TestRun run = test_run(convert, args);
    EXPECT_EQ(run.status, 0) << run.err;
    if (summary != nullptr) {
        *summary = run.out;
    }
    LoadedModel model(args[1]);
    EXPECT_TRUE(model.loaded) << model.error;
    (void)dir;
    return faces_of(model);
}

struct UprightCase {
    const char* source;
    std::vector<std::string> options;
    const char* says; // the summary's upright line
};

TEST(Upright, ObjAndStlComeOutAsTheHandTurnedReference)
{
    LoadedModel reference(fixture("upright_tetra.3d"));
    ASSERT_TRUE(reference.loaded) << reference.error;
    const std::vector<Triangle> expected = faces_of(reference);
    const UprightCase cases[] = {
        {"upright_tetra.obj",
         {},
         "upright:   +y turned to the screen's up (the convention of .obj files)\n"},
        {"upright_tetra.stl",
         {},
         "upright:   +z turned to the screen's up (the convention of .stl files)\n"},
        {"upright_tetra.obj",
         {"--up", "y"},
         "upright:   +y turned to the screen's up (as asked)\n"},
        {"upright_tetra.stl", {"--up=z"}, "upright:   +z turned to the screen's up (as asked)\n"},
    };
    ScratchDir dir;
    for (const UprightCase& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<std::string> args = {fixture(c.source), dir / "t.3d"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string summary;
        EXPECT_EQ(converted_faces(dir, args, &summary), expected);
        EXPECT_NE(summary.find(c.says), std::string::npos) << summary;
    }
}

TEST(Upright, KeepAndTheWrongAxisDoNotTurnItUpright)
{
    LoadedModel reference(fixture("upright_tetra.3d"));
    ASSERT_TRUE(reference.loaded) << reference.error;
    const std::vector<Triangle> expected = faces_of(reference);
    ScratchDir dir;
    std::string summary;
    // As read, the OBJ's apex is at +y: the bottom of the screen.
    const auto kept = converted_faces(
        dir, {fixture("upright_tetra.obj"), dir / "k.3d", "--up", "keep"}, &summary);
    EXPECT_NE(kept, expected);
    EXPECT_NE(summary.find("upright:   kept as read (as asked)\n"), std::string::npos) << summary;
    LoadedModel as_read(dir / "k.3d");
    EXPECT_EQ(as_read.vertex(3)[1], 80.0);
    EXPECT_NE(converted_faces(dir, {fixture("upright_tetra.stl"), dir / "y.3d", "--up", "y"}),
              expected);
}

// A tetrahedron whose apex points along each signed axis in turn comes out with its apex at the
// top of the screen (y -80) when --up names that axis, still wound outward.
TEST(Upright, EverySignedAxisTurnsItsApexToTheTop)
{
    struct AxisCase {
        const char* up;
        Corner apex;
    };
    const AxisCase cases[] = {
        {"x", {2, 0, 0}},   {"-x", {-2, 0, 0}}, {"y", {0, 2, 0}},
        {"-y", {0, -2, 0}}, {"z", {0, 0, 2}},   {"-z", {0, 0, -2}},
    };
    ScratchDir dir;
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.up);
        // A base triangle across the apex's axis, wound so that the solid is outward.
        const int axis = c.apex[0] != 0 ? 0 : c.apex[1] != 0 ? 1 : 2;
        const double sign = c.apex[axis] > 0 ? 1.0 : -1.0;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        Corner base[3] = {};
        base[0][u] = 1.0;
        base[1][u] = -0.5, base[1][v] = 0.8;
        base[2][u] = -0.5, base[2][v] = -0.8;
        std::string obj;
        for (const Corner& p : {base[0], base[1], base[2], c.apex}) {
            obj += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                   std::to_string(p[2]) + "\n";
        }
        // Seen from the apex the base runs counter-clockwise for a positive sign.
        obj += sign > 0 ? "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n"
                        : "f 1 2 3\nf 2 1 4\nf 3 2 4\nf 1 3 4\n";
        std::ofstream(dir / "axis.obj") << obj;
        const TestRun run = test_run(convert, {dir / "axis.obj", dir / "a.3d", "--up", c.up});
        ASSERT_EQ(run.status, 0) << run.err;
        LoadedModel model(dir / "a.3d");
        ASSERT_TRUE(model.loaded) << model.error;
        EXPECT_EQ(model.vertex(3)[1], -80.0);
        EXPECT_GT(model.volume(), 0.0) << "the turn left the solid inside out";
        EXPECT_EQ(model.closedness_problem(), "");
    }
}

} // namespace
