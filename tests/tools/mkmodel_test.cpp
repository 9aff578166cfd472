// rad-mkmodel run as a user runs it: every shape loads with the real loader, is closed, wound
// outward and sized as asked; bad options are refused; the shipped model is what its README says.
// The tests only write inside their own scratch directories.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tool_support.h"

using namespace tool_test;

namespace {

// Each MkModel test runs the tool through test_run, which yields an exit status, standard output
// and standard error, and judges the run by those and by the file it wrote. Written models are
// read back through LoadedModel, whose checks of extent, closedness, Euler characteristic, normals
// and volume stand in for comparing files. The DefaultModel tests apply the same checks to the
// model in RAD_MODELS_DIR and rebuild it from its README. An ASSERT inside a table loop ends the
// whole test, so later rows are then not tried; an EXPECT lets them run.
constexpr double pi = 3.14159265358979323846;

// size is the full width, not a radius. The options are passed on as flag and value pairs, and the
// torus checks read options[1] as the ratio, so --ratio has to come first in a torus row.
struct ShapeCase {
    std::string shape;
    std::vector<std::string> options;
    int64_t faces;
    double size;
    int holes; // 0 for cube and sphere, 1 for torus and knot
};

// The face count of the nearest grid, for the shapes whose grid has one size parameter.
int64_t nearest_count(int64_t wanted, int64_t first, int64_t (*count)(int64_t))
{
    // count must grow with n, since the search stops once it passes 4 * wanted + 16. For a cube
    // and 1000 wanted, n = 9 gives 972 and n = 10 gives 1200, so the answer is 972. The strict
    // comparison keeps the smaller count on a tie.
    int64_t best = count(first);
    for (int64_t n = first; count(n) <= 4 * wanted + 16; ++n) {
        if (std::llabs(count(n) - wanted) < std::llabs(best - wanted)) {
            best = count(n);
        }
    }
    return best;
}

std::string describe(const ShapeCase& c)
{
    std::string text = c.shape + " --faces " + std::to_string(c.faces);
    for (const std::string& option : c.options) {
        text += " " + option;
    }
    return text;
}

} // namespace

TEST(MkModel, EveryShapeLoadsClosedOutwardWithTheAskedSize)
{
    const std::vector<ShapeCase> cases = {
        {"cube", {}, 12, 10.0, 0},
        {"cube", {}, 1000, 160.0, 0},
        {"sphere", {}, 8, 1.0, 0},
        {"sphere", {}, 2000, 160.0, 0},
        {"torus", {}, 1000, 160.0, 1},
        {"torus", {"--ratio", "1.5"}, 600, 75.5, 1},
        {"knot", {}, 2000, 160.0, 1},
        {"knot", {"--p", "3", "--q", "5", "--tube", "0.1"}, 3000, 300.0, 1},
        {"knot", {"--p", "1", "--q", "2"}, 1500, 20.0, 1},
    };
    ScratchDir dir;
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(describe(c));
        // Cases of the same shape share one file name, so each run also replaces the model of the
        // case before it.
        const std::string path = dir / (c.shape + ".3d");
        std::vector<std::string> args{
            c.shape,    "--faces", std::to_string(c.faces), "--size", std::to_string(c.size),
            "--output", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const TestRun run = test_run(mkmodel, args);
        ASSERT_EQ(run.status, 0) << run.err;

        LoadedModel model(path);
        ASSERT_TRUE(model.loaded) << model.error;
        const Object3D& object = model.object;

        // Cube and sphere must hit the nearest possible count exactly. Torus and knot only have to
        // come within 15 percent, so 600 asked allows 510 to 690.
        if (c.shape == "cube") {
            EXPECT_EQ(object.face_count,
                      nearest_count(c.faces, 1, [](int64_t n) { return 12 * n * n; }));
        } else if (c.shape == "sphere") {
            EXPECT_EQ(object.face_count,
                      nearest_count(c.faces, 2, [](int64_t n) { return 4 * n * (n - 1); }));
        } else {
            EXPECT_NEAR(static_cast<double>(object.face_count), static_cast<double>(c.faces),
                        0.15 * static_cast<double>(c.faces));
        }

        EXPECT_NEAR(model.extent(), c.size, 1e-5 * c.size);
        for (int axis = 0; axis < 3; ++axis) {
            const float* low = &object.bounds[0].x;
            const float* high = &object.bounds[7].x;
            // Opposite corners of the bounding box cancel out when the model is centred on the
            // origin. The allowance grows with the size: 0.0016 for a model 160 wide.
            EXPECT_NEAR(static_cast<double>(low[axis]) + static_cast<double>(high[axis]), 0.0,
                        1e-5 * c.size)
                << "not centred on axis " << axis;
        }
        EXPECT_EQ(model.closedness_problem(), "");
        // A closed surface with no hole gives 2 and one with a single hole gives 0. The knot
        // counts as one hole because it is a single tube joined end to end, however it winds.
        EXPECT_EQ(model.euler_characteristic(), 2 - 2 * c.holes);
        EXPECT_TRUE(model.normals_finite());
        EXPECT_GT(model.volume(), 0.0) << "faces wound inward";

        // Coordinates that are all zero would pass the range checks below, so at least one must
        // differ from zero.
        bool textured = false;
        for (int32_t i = 0; i < object.vertex_count; ++i) {
            EXPECT_GE(object.tex_u[i], 0);
            EXPECT_LE(object.tex_u[i], 256);
            EXPECT_GE(object.tex_v[i], 0);
            EXPECT_LE(object.tex_v[i], 256);
            textured = textured || object.tex_u[i] != 0 || object.tex_v[i] != 0;
        }
        EXPECT_TRUE(textured);

        const double half = c.size / 2.0;
        if (c.shape == "cube") {
            EXPECT_NEAR(model.volume(), c.size * c.size * c.size, 1e-5 * c.size * c.size * c.size);
        } else if (c.shape == "sphere") {
            // Flat faces between points on a sphere cut inside it, so the mesh must hold less than
            // the ball. The loose lower bound is for the 8-face case: a regular octahedron fills
            // only 1/pi, about 0.32, of its ball.
            const double ball = 4.0 / 3.0 * pi * half * half * half;
            EXPECT_LT(model.volume(), ball);
            EXPECT_GT(model.volume(), (c.faces < 100 ? 0.25 : 0.97) * ball);
        } else if (c.shape == "torus") {
            // 2.5 stands for the ratio the tool uses when no --ratio is given, so it must change
            // together with that default.
            const double ratio = c.options.empty() ? 2.5 : std::stod(c.options[1]);
            // Half the size is the outer radius, major plus minor. Size 75.5 with ratio 1.5 gives
            // half 37.75, minor 15.1 and major 22.65.
            const double minor = half / (ratio + 1.0), major = ratio * minor;
            const double ring = 2.0 * pi * pi * major * minor * minor;
            EXPECT_LT(model.volume(), ring);
            EXPECT_GT(model.volume(), 0.9 * ring);
        }

        // Face by face: on the convex shapes every normal points away from the centre, on the
        // torus away from the nearest point of its core circle.
        if (c.shape == "cube" || c.shape == "sphere" || c.shape == "torus") {
            const double ratio = c.options.empty() ? 2.5 : std::stod(c.options[1]);
            // Zero for cube and sphere leaves the centroid as it is, measured from the centre, and
            // skips the division by rho below.
            const double major = c.shape == "torus" ? half * ratio / (ratio + 1.0) : 0.0;
            int inward = 0;
            for (int32_t f = 0; f < object.face_count; ++f) {
                auto p = model.centroid(f);
                const double rho = std::hypot(p[0], p[1]);
                if (major > 0.0) {
                    // Moves the origin to the nearest point of the core circle, which lies in the
                    // plane z = 0, so p[2] stays. For size 160 and ratio 2.5 the major radius is
                    // about 57.1, and a centroid at rho 80 on the x axis becomes about 22.9
                    // outward.
                    p[0] -= major * p[0] / rho;
                    p[1] -= major * p[1] / rho;
                }
                const auto n = model.normal(f);
                // The comparison is made on the whole sum and adds 0 or 1. A normal at right
                // angles to the outward direction counts as inward too, but one that is not a
                // number compares false, which leaves it to normals_finite above.
                inward += n[0] * p[0] + n[1] * p[1] + n[2] * p[2] <= 0.0;
            }
            EXPECT_EQ(inward, 0);
        }
    }
}

TEST(MkModel, StandardOutputHoldsTheSameModelAsTheOutputFile)
{
    ScratchDir dir;
    const TestRun to_stdout = test_run(mkmodel, {"torus", "--faces", "200"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    const TestRun to_file =
        test_run(mkmodel, {"torus", "--faces", "200", "--output", dir / "t.3d"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    // Compared byte for byte, so two runs with the same options must also agree with each other.
    EXPECT_EQ(to_stdout.out, test_read_file(dir / "t.3d"));
    EXPECT_EQ(to_file.out, "");
    // Two empty outputs would compare equal above; this rules that out.
    EXPECT_NE(to_stdout.out.find("\n"), std::string::npos);
    // The summary goes to standard error, where it cannot spoil the model.
    EXPECT_NE(to_stdout.err.find("faces"), std::string::npos);
}

TEST(MkModel, BadOptionsAreRefusedWithStatus2AndNoFile)
{
    struct BadCase {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is only a part of the expected error text. The twenty-digit face count does not
    // fit in 64 bits and must still be reported as out of range, not as a malformed number.
    const std::vector<BadCase> cases = {
        {{}, "no shape given"},
        {{"blob"}, "unknown shape 'blob'"},
        {{"cube", "sphere"}, "unexpected argument 'sphere'"},
        {{"cube", "--faces", "0"}, "--faces: 0 is out of range"},
        {{"cube", "--faces", "-3"}, "--faces: -3 is out of range"},
        {{"cube", "--faces", "12x"}, "--faces: '12x' is not a whole number"},
        {{"cube", "--faces", "99999999999999999999"}, "--faces: 99999999999999999999 is out"},
        {{"cube", "--faces"}, "--faces needs a value"},
        {{"cube", "--size", "0"}, "--size: 0 is out of range"},
        {{"cube", "--size", "nan"}, "--size: 'nan' is not a number"},
        {{"cube", "--size", "inf"}, "--size: 'inf' is not a number"},
        {{"cube", "--size", " 5"}, "--size: ' 5' is not a number"},
        {{"cube", "--colour", "red"}, "unknown option '--colour'"},
        {{"cube", "--ratio", "2"}, "--ratio applies to the torus only"},
        {{"sphere", "--p", "3"}, "apply to the knot only"},
        {{"torus", "--ratio", "1"}, "--ratio: 1 is out of range"},
        {{"knot", "--p", "2", "--q", "4"}, "common divisor"},
        {{"knot", "--p", "0"}, "--p: 0 is out of range"},
        {{"knot", "--tube", "0.6"}, "--tube 0.6 is too thick"},
        {{"knot", "--tube", "0"}, "--tube: 0 is out of range"},
        {{"knot", "--p", "5", "--q", "8", "--tube", "0.2"}, "is too thick for the (5, 8) knot"},
    };
    ScratchDir dir;
    for (const BadCase& c : cases) {
        // --output goes first so that the row with a bare --faces really ends there; placed after
        // it, --output would follow as its value.
        std::vector<std::string> args{"--output", dir / "bad.3d"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += arg + " ";
        }
        SCOPED_TRACE(shown);
        const TestRun run = test_run(mkmodel, args);
        EXPECT_EQ(run.status, 2);
        // rfind from position 0 can match only at the start, so this asks for the prefix.
        EXPECT_EQ(run.err.rfind("rad-mkmodel: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The directory is shared by all rows, so any file, temporary ones included, fails this
        // check.
        EXPECT_TRUE(dir.entries().empty()) << "a refused run left a file";
    }
}

TEST(MkModel, EverySizeItAcceptsGivesFacesTheLoaderCanOrient)
{
    // The loader keeps the cross product of two edges as 32-bit floats: past about 1.8e19 the
    // largest face's overflows, and far below 1 the smallest faces' sink towards zero, so the
    // normal is not a number and the face is never drawn. Each size is refused, or every face
    // of the mesh it gives has a finite normal; the first ones must be accepted.
    struct SizeCase {
        // Kept as text so that the refusal message can be matched with the very spelling passed
        // in.
        std::string shape, faces, size;
        bool must_accept;
    };
    // Cube edges of 1e18 give a cross product of 1e36, within the float limit of about 3.4e38;
    // edges of 1e20 give 1e40, which is past it.
    const std::vector<SizeCase> cases = {
        {"cube", "12", "1e18", true},        {"sphere", "20000", "1e-12", true},
        {"cube", "12", "1e20", false},       {"cube", "12", "1e30", false},
        {"sphere", "20000", "1e-20", false}, {"sphere", "8", "1e-30", false},
    };
    ScratchDir dir;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.shape + " --faces " + c.faces + " --size " + c.size);
        const std::string path = dir / "m.3d";
        // An accepted row leaves its model here, which would otherwise make a later refusal look
        // as if it had written a file.
        std::filesystem::remove(path);
        const TestRun run =
            test_run(mkmodel, {c.shape, "--faces", c.faces, "--size", c.size, "--output", path});
        // A row that need not be accepted may still be, and then passes through the same checks as
        // the others. Status 2 on a row that must be accepted falls through to the ASSERT and
        // fails.
        if (!c.must_accept && run.status == 2) {
            EXPECT_NE(run.err.find("--size: " + c.size + " is out of range"), std::string::npos)
                << run.err;
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        LoadedModel model(path);
        ASSERT_TRUE(model.loaded) << model.error;
        EXPECT_TRUE(model.normals_finite());
        const double size = std::stod(c.size);
        EXPECT_NEAR(model.extent(), size, 1e-5 * size);
        EXPECT_GT(model.volume(), 0.0);
    }
}

TEST(MkModel, UnwritableOutputIsReportedWithStatus1AndLeavesNothing)
{
    ScratchDir dir;
    // The parent directories do not exist, and the listing at the end shows that the tool did not
    // create them.
    const TestRun missing = test_run(mkmodel, {"cube", "--output", dir / "no/such/m.3d"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot write " + dir / "no/such/m.3d" + ": No such file"),
              std::string::npos)
        << missing.err;

    std::filesystem::create_directory(dir / "taken");
    const TestRun onto_directory = test_run(mkmodel, {"cube", "--output", dir / "taken"});
    EXPECT_EQ(onto_directory.status, 1);
    EXPECT_NE(onto_directory.err.find("cannot write " + dir / "taken"), std::string::npos)
        << onto_directory.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"}) << "a temporary file was left";
}

TEST(DefaultModel, IsAClosedOutwardKnotThatFillsMuchOfTheScreen)
{
    LoadedModel model(RAD_MODELS_DIR "/rad.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    EXPECT_GE(model.object.face_count, 2000);
    EXPECT_LE(model.object.face_count, 6000);
    // About 0.78 pixels per unit at the start-up pose: 150 to 170 units fill much of the
    // 200 rows without leaving them while the object turns.
    EXPECT_GE(model.extent(), 150.0);
    // At 0.78 pixels per unit, 170 units cover about 133 rows.
    EXPECT_LE(model.extent(), 170.0);
    EXPECT_EQ(model.closedness_problem(), "");
    EXPECT_EQ(model.euler_characteristic(), 0);
    EXPECT_TRUE(model.normals_finite());
    EXPECT_GT(model.volume(), 0.0);
}

TEST(DefaultModel, TheCommandInTheModelsReadmeMakesIt)
{
    std::ifstream readme(RAD_MODELS_DIR "/README.md");
    ASSERT_TRUE(readme.good());
    std::string line, command;
    // Both parts must stand on one line of the README; if several lines match, the last one is
    // used.
    while (std::getline(readme, line)) {
        if (line.find("rad-mkmodel ") != std::string::npos &&
            line.find("--output models/rad.3d") != std::string::npos) {
            // 12 is the length of "rad-mkmodel " with its space, so only the arguments remain.
            command = line.substr(line.find("rad-mkmodel ") + 12);
        }
    }
    ASSERT_FALSE(command.empty()) << "models/README.md shows no command that makes rad.3d";
    // Words are split at white space without a shell, so quotes or variables in the README command
    // would reach the tool literally.
    std::istringstream words(command);
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    ScratchDir dir;
    // Sends the output into the scratch directory, so the shipped model is not overwritten by the
    // one it is compared with.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--output") {
            args[i + 1] = dir / "rad.3d";
        }
    }
    const TestRun run = test_run(mkmodel, args);
    ASSERT_EQ(run.status, 0) << run.err;

    LoadedModel made(dir / "rad.3d");
    LoadedModel shipped(RAD_MODELS_DIR "/rad.3d");
    ASSERT_TRUE(made.loaded && shipped.loaded);
    // Equal counts come first because the loops below index both models by the counts of the new
    // one.
    ASSERT_EQ(made.object.face_count, shipped.object.face_count);
    ASSERT_EQ(made.object.vertex_count, shipped.object.vertex_count);
    for (int32_t f = 0; f < made.object.face_count; ++f) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(made.object.faces[f].indices[k], shipped.object.faces[f].indices[k]);
        }
    }
    for (int32_t i = 0; i < made.object.vertex_count; ++i) {
        const auto a = made.vertex(i), b = shipped.vertex(i);
        for (int k = 0; k < 3; ++k) {
            // Positions may differ by up to 1e-4 on each axis, while face indices and texture
            // coordinates must match exactly and in the same order.
            ASSERT_NEAR(a[k], b[k], 1e-4) << "vertex " << i;
        }
        ASSERT_EQ(made.object.tex_u[i], shipped.object.tex_u[i]);
        ASSERT_EQ(made.object.tex_v[i], shipped.object.tex_v[i]);
    }
}
