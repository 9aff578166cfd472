// rad-convert run as a user runs it, on small meshes of our own in several formats: counts,
// joined vertices, dropped faces, texture coordinates, fitting, winding, exact numbers, errors,
// the progress line on a terminal, and one frame of a converted mesh drawn by rad-headless.
// The tests only write inside their own scratch directories.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <png.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/tool_support.h"

using namespace tool_test;

namespace {

// Runs the converter as a separate process and checks the result from two sides: the numbers in
// its printed summary, and the written model as the loader reads it back. Most tests convert into
// a fresh scratch directory, assert status 0 before touching the output, then load the model and
// measure it. The expected numbers come from the geometry of the source: volumes scale with the
// cube of the fit, and the sign of the volume tells whether the faces are wound outward. The
// remaining tests cover refused input, the progress line on a terminal, and a rendered frame.
std::string fixture(const std::string& name)
{
    return fixtures + "/" + name;
}

// The summary's numbers, line by line, as the tests read them.
struct Summary {
    // Each list keeps the order of the printed line. Tests that compare a whole list with == also
    // fail when a line gains or loses a number.
    std::vector<double> input, dropped, vertices, output, bounds;
};

Summary summary_of(const TestRun& run)
{
    return {numbers_on_line(run.out, "input:"), numbers_on_line(run.out, "dropped:"),
            numbers_on_line(run.out, "vertices:"), numbers_on_line(run.out, "output:"),
            numbers_on_line(run.out, "bounds:")};
}

bool has_temporary_files(const ScratchDir& dir)
{
    for (const std::string& name : dir.entries()) {
        // Matches the marker anywhere in a name, but only at the top level of the directory.
        if (name.find(".tmp-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) has volume 1/6.
constexpr double tetra_volume = 1.0 / 6.0;

} // namespace

TEST(Convert, ObjQuadsAndAConcavePolygonAreTriangulatedAndMerged)
{
    ScratchDir dir;
    const TestRun run =
        test_run(convert, {fixture("prism_and_tetra.obj"), dir / "m.3d", "--up", "keep"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing but a terminal gets the progress line";
    const Summary summary = summary_of(run);
    // Guards the three lookups below, since a missing summary line would leave the list too short.
    ASSERT_GE(summary.input.size(), 3u);
    EXPECT_EQ(summary.input[0], 12); // faces
    EXPECT_EQ(summary.input[1], 4);  // triangles
    EXPECT_EQ(summary.input[2], 8);  // polygons
    ASSERT_EQ(summary.output.size(), 2u);
    // The 4 triangles stay and the 8 polygons give the other 20: two L-shaped caps of 4 triangles
    // each and six sides of 2 each. The vertices are 12 for the prism and 4 for the tetrahedron,
    // which holds only if equal corners are merged.
    EXPECT_EQ(summary.output[0], 24);
    EXPECT_EQ(summary.output[1], 16);

    LoadedModel model(dir / "m.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.object.face_count, 24);
    ASSERT_EQ(model.object.vertex_count, 16);
    EXPECT_EQ(model.closedness_problem(), "");
    // The source spans 5 x 2 x 1 units, fitted to 160: 32 to the unit, centred on (2.5, 1, 0.5).
    const double k = 32.0;
    EXPECT_NEAR(model.extent(), 160.0, 1e-4);
    // The prism's 3 cubic units and the tetrahedron's 1/6 grow by 32 cubed: 3.1667 * 32768 is
    // about 103765.3.
    EXPECT_NEAR(model.volume(), (3.0 + tetra_volume) * k * k * k, 0.1);
    // A triangulation that folds over the L's inner corner covers some of it twice: the area
    // grows and some cap faces turn their back.
    const double tetra_area = 1.5 + std::sqrt(3.0) / 2.0;
    // The prism has two caps of area 3 and sides of perimeter 8 and height 1, so 2 * 3 + 8 = 14.
    // The tetrahedron has three right triangles of 1/2 and a slanted one of sqrt(3) / 2. Areas
    // grow by k squared. Unlike the signed volume, where a fold cancels itself out, the area shows
    // it.
    EXPECT_NEAR(model.total_area(), (14.0 + tetra_area) * k * k, 1e-2);
    int caps = 0;
    for (int32_t f = 0; f < model.object.face_count; ++f) {
        const auto c = model.centroid(f);
        const auto n = model.normal(f);
        // Source z runs from 0 to 1, so the caps lie at (0 - 0.5) * 32 = -16 and at +16. The
        // tetrahedron's base lies in the lower plane too, but its x starts at 4, which is fitted
        // to 48; asking for a negative x leaves it out.
        if (std::fabs(c[2] - 16.0) < 1e-3) {
            ++caps;
            EXPECT_NEAR(n[2], 1.0, 1e-6) << "top cap face " << f;
        } else if (std::fabs(c[2] + 16.0) < 1e-3 && c[0] < 0.0) {
            ++caps;
            EXPECT_NEAR(n[2], -1.0, 1e-6) << "bottom cap face " << f;
        }
    }
    // A cap with six corners takes 6 - 2 = 4 triangles, and there are two caps.
    EXPECT_EQ(caps, 8);
    // Texture coordinates: u = x / 2, v = y / 2 on the prism, none (0) on the tetrahedron.
    for (int32_t i = 0; i < model.object.vertex_count; ++i) {
        const auto p = model.vertex(i);
        // Undoes the fit to get source units back. The prism ends at x = 2 and the tetrahedron
        // starts at x = 4, so any limit between them tells the two apart.
        const double x = p[0] / k + 2.5, y = p[1] / k + 1.0;
        const bool prism = x < 3.0;
        // The loaded coordinates are integers with 256 to the whole, so u = x / 2 becomes x * 128:
        // x = 1 gives 128 and x = 2 gives 256.
        EXPECT_EQ(model.object.tex_u[i], prism ? static_cast<int32_t>(std::lround(x * 128.0)) : 0)
            << "vertex " << i;
        EXPECT_EQ(model.object.tex_v[i], prism ? static_cast<int32_t>(std::lround(y * 128.0)) : 0)
            << "vertex " << i;
    }
}

TEST(Convert, SizeNoFitAndFlipWinding)
{
    ScratchDir dir;
    const std::string source = fixture("prism_and_tetra.obj");
    {
        const TestRun run =
            test_run(convert, {source, dir / "s.3d", "--size", "10", "--up", "keep"});
        ASSERT_EQ(run.status, 0) << run.err;
        LoadedModel model(dir / "s.3d");
        ASSERT_TRUE(model.loaded) << model.error;
        EXPECT_NEAR(model.extent(), 10.0, 1e-5);
        // Fitting 5 units to 10 doubles every length, so the volume grows by 2 cubed, to about
        // 25.33.
        EXPECT_NEAR(model.volume(), (3.0 + tetra_volume) * 8.0, 1e-5);
    }
    {
        const TestRun run = test_run(convert, {source, dir / "n.3d", "--no-fit", "--up", "keep"});
        ASSERT_EQ(run.status, 0) << run.err;
        // The bounds are pairs of minimum and maximum for x, y and z, here still in source units.
        EXPECT_EQ(summary_of(run).bounds, (std::vector<double>{0, 5, 0, 2, 0, 1}));
        LoadedModel model(dir / "n.3d");
        ASSERT_TRUE(model.loaded) << model.error;
        // These are the coordinates that occur in the source. They are compared exactly, because
        // without a fit no value may be shifted or rounded.
        const std::set<double> source_values{0, 1, 2, 4, 5};
        for (int32_t i = 0; i < model.object.vertex_count; ++i) {
            for (double value : model.vertex(i)) {
                EXPECT_EQ(source_values.count(value), 1u) << value;
            }
        }
        EXPECT_NEAR(model.volume(), 3.0 + tetra_volume, 1e-6);

        // This run also gives the option in its joined form, --up=keep, where the others pass two
        // arguments.
        const TestRun flipped =
            test_run(convert, {source, dir / "f.3d", "--no-fit", "--flip-winding", "--up=keep"});
        ASSERT_EQ(flipped.status, 0) << flipped.err;
        LoadedModel inside_out(dir / "f.3d");
        ASSERT_TRUE(inside_out.loaded) << inside_out.error;
        // Reversing every face changes the sign of the volume and nothing else about its size.
        EXPECT_NEAR(inside_out.volume(), -(3.0 + tetra_volume), 1e-6);
        ASSERT_EQ(inside_out.object.face_count, model.object.face_count);
        for (int32_t f = 0; f < model.object.face_count; ++f) {
            const auto& a = model.object.faces[f].indices;
            const auto& b = inside_out.object.faces[f].indices;
            // Flipping swaps the second and third corners: (a, b, c) becomes (a, c, b). The first
            // corner, the order of the faces and the numbering of the vertices must all stay as
            // they were for this comparison to hold.
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[2] && a[2] == b[1]) << "face " << f;
        }
    }
}

TEST(Convert, EverySizeItAcceptsKeepsEveryFace)
{
    // The loader keeps the cross product of two edges as 32-bit floats, so a fit far past 1e18
    // overflows it and far below 1 lets it sink to zero: sound faces would be dropped as if
    // they had no area. Each size is refused, or the 24 faces of the source all survive it.
    struct SizeCase {
        std::string size;
        bool must_accept;
    };
    const SizeCase cases[] = {
        {"1e18", true}, {"1e-12", true}, {"1e20", false}, {"1e30", false}, {"1e-25", false}};
    ScratchDir dir;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        const TestRun run =
            test_run(convert, {fixture("prism_and_tetra.obj"), dir / "s.3d", "--size", c.size});
        // A size that need not be accepted may still be. Only a refusal with status 2 ends the
        // case here; any other outcome goes through the full checks below.
        if (!c.must_accept && run.status == 2) {
            EXPECT_NE(run.err.find("--size: " + c.size + " is out of range"), std::string::npos)
                << run.err;
            // Relies on the remove at the end of each accepted case, which leaves the directory
            // empty for the next one.
            EXPECT_TRUE(dir.entries().empty());
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(summary_of(run).output, (std::vector<double>{24, 16}));
        LoadedModel model(dir / "s.3d");
        ASSERT_TRUE(model.loaded) << model.error;
        EXPECT_TRUE(model.normals_finite());
        // The tolerance is relative, since the sizes span many powers of ten: for 1e-12 it is
        // 1e-17.
        EXPECT_NEAR(model.extent(), std::stod(c.size), 1e-5 * std::stod(c.size));
        std::filesystem::remove(dir / "s.3d");
    }
}

TEST(Convert, AsciiPlyKeepsItsTextureCoordinatesAndIgnoresItsEdges)
{
    ScratchDir dir;
    const TestRun run =
        test_run(convert, {fixture("octahedron.ply"), dir / "o.3d", "--up", "keep"});
    ASSERT_EQ(run.status, 0) << run.err;
    LoadedModel model(dir / "o.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.object.face_count, 8);
    ASSERT_EQ(model.object.vertex_count, 6);
    EXPECT_EQ(model.closedness_problem(), "");
    // Corner at +x, -x, +y, -y, +z, -z of the unit octahedron, fitted to 80 from the centre.
    struct Corner {
        double x, y, z;
        int32_t u, v;
    };
    const Corner corners[6] = {{80, 0, 0, 192, 128}, {-80, 0, 0, 64, 128}, {0, 80, 0, 128, 256},
                               {0, -80, 0, 128, 0},  {0, 0, 80, 128, 64},  {0, 0, -80, 128, 192}};
    for (const Corner& corner : corners) {
        int found = 0;
        for (int32_t i = 0; i < model.object.vertex_count; ++i) {
            const auto p = model.vertex(i);
            // Exact comparison is sound here, because 80 times 0, 1 or -1 has no rounding as a
            // float.
            if (p[0] == corner.x && p[1] == corner.y && p[2] == corner.z) {
                ++found;
                EXPECT_EQ(model.object.tex_u[i], corner.u);
                EXPECT_EQ(model.object.tex_v[i], corner.v);
            }
        }
        // Zero means a corner was lost or moved, and two means equal corners were not joined.
        EXPECT_EQ(found, 1) << corner.x << " " << corner.y << " " << corner.z;
    }
    for (int32_t f = 0; f < model.object.face_count; ++f) {
        const auto c = model.centroid(f);
        const auto n = model.normal(f);
        // The octahedron is convex and centred on the origin, so a normal points outward exactly
        // when it makes a positive dot product with the centre of its face.
        EXPECT_GT(n[0] * c[0] + n[1] * c[1] + n[2] * c[2], 0.0) << "face " << f << " faces in";
    }
}

TEST(Convert, StlCornersAreJoinedAndDegenerateFacesDropped)
{
    ScratchDir dir;
    const TestRun run = test_run(convert, {fixture("tetra_degenerate.stl"), dir / "t.3d"});
    // The run leaves --up at its default. A turn changes neither the counts nor the volume, so the
    // checks below do not depend on it.
    ASSERT_EQ(run.status, 0) << run.err;
    const Summary summary = summary_of(run);
    // points, lines, repeated vertex, zero area, not finite
    EXPECT_EQ(summary.dropped, (std::vector<double>{0, 0, 1, 1, 0}));
    // read, not finite, joined, unused (the middle of the flat face), written
    EXPECT_EQ(summary.vertices, (std::vector<double>{18, 0, 13, 1, 4}));
    // Six triangles were read, 18 / 3, and two were dropped, which leaves 4. The vertices add up
    // likewise: 18 - 13 joined - 1 unused = 4.
    EXPECT_EQ(summary.output, (std::vector<double>{4, 4}));
    LoadedModel model(dir / "t.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    EXPECT_EQ(model.object.face_count, 4);
    EXPECT_EQ(model.object.vertex_count, 4);
    EXPECT_EQ(model.closedness_problem(), "");
    // The unit tetrahedron is fitted to 160, so its volume is 160 cubed / 6, about 682666.7. The
    // tolerance of 1 allows for coordinates rounded to floats.
    EXPECT_NEAR(model.volume(), 160.0 * 160.0 * 160.0 * tetra_volume, 1.0);
}

TEST(Convert, LinesAndPointsAreDroppedAndTakeNoPartInTheFit)
{
    ScratchDir dir;
    const TestRun run = test_run(convert, {fixture("tetra_line_point.obj"), dir / "t.3d"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Summary summary = summary_of(run);
    // One point and one line are counted as dropped, and the three kinds of bad face stay at zero.
    EXPECT_EQ(summary.dropped, (std::vector<double>{1, 1, 0, 0, 0}));
    EXPECT_EQ(summary.output, (std::vector<double>{4, 4}));
    LoadedModel model(dir / "t.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    // The four corners of the tetrahedron are all that is written. Had the far point counted in
    // the fit, the longest side would be 160 / 3, about 53.3, and the extent check would fail.
    EXPECT_EQ(model.object.vertex_count, 4);
    // The far point at (3, 3, 3) belongs to no face: the tetrahedron alone is fitted.
    EXPECT_NEAR(model.extent(), 160.0, 1e-4);
}

TEST(Convert, FacesWithCoordinatesThatAreNotNumbersAreDropped)
{
    ScratchDir dir;
    const TestRun run = test_run(convert, {fixture("tetra_nan.obj"), dir / "t.3d"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Summary summary = summary_of(run);
    EXPECT_EQ(summary.dropped, (std::vector<double>{0, 0, 0, 0, 1}));
    // Five triangles give 15 corners: 15 - 1 not finite - 10 joined = 4. No vertex is unused,
    // because the two good corners of the dropped face coincide with corners of the tetrahedron.
    EXPECT_EQ(summary.vertices, (std::vector<double>{15, 1, 10, 0, 4}));
    LoadedModel model(dir / "t.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    EXPECT_EQ(model.object.face_count, 4);
    EXPECT_EQ(model.closedness_problem(), "");
    // The bad corner takes no part in the fit.
    EXPECT_NEAR(model.extent(), 160.0, 1e-4);
    EXPECT_TRUE(model.normals_finite());
}

TEST(Convert, RealClosedMeshesFromAModellerComeOutWoundOutward)
{
    // ring.scad made with OpenSCAD: a 24-sided ring (outer radius 10, inner 5, height 4) with
    // a notch cut into its rim, exported as STL (separate corners) and as OFF (shared ones).
    const double outer = 12.0 * 100.0 * std::sin(3.14159265358979323846 / 12.0);
    // The area of a regular polygon with n sides is n / 2 * r * r * sin(2 * pi / n). The factor 12
    // above belongs to 24 sides, and the 8 here to a hole of 16 sides. The areas are about 310.58
    // and 76.54, which at height 4 makes about 936.2 for the ring without its notch.
    const double inner = 8.0 * 25.0 * std::sin(3.14159265358979323846 / 8.0);
    const double annulus_volume = (outer - inner) * 4.0;
    ScratchDir dir;
    double volumes[2] = {0.0, 0.0};
    int k = 0;
    for (const std::string name : {"ring.stl", "ring.off"}) {
        SCOPED_TRACE(name);
        // Both rounds write the same name, so the second one also has to replace an existing
        // model.
        const TestRun run = test_run(convert, {fixture(name), dir / "r.3d", "--no-fit"});
        ASSERT_EQ(run.status, 0) << run.err;
        LoadedModel model(dir / "r.3d");
        ASSERT_TRUE(model.loaded) << model.error;
        EXPECT_EQ(model.closedness_problem(), "");
        // Vertices - edges + faces is 0 for a closed surface with one hole through it. With 88
        // vertices and 176 faces there are 176 * 3 / 2 = 264 edges, and 88 - 264 + 176 = 0.
        EXPECT_EQ(model.euler_characteristic(), 0);
        EXPECT_TRUE(model.normals_finite());
        volumes[k++] = model.volume();
        // The notch takes something away, so the volume must lie below the full ring, and the
        // lower limit of about 749 catches missing parts. A ring wound inward would be negative
        // and fail here too.
        EXPECT_GT(model.volume(), 0.8 * annulus_volume);
        EXPECT_LT(model.volume(), annulus_volume);
    }
    // Joining the separate STL corners must give the same solid as the corners OFF already shares.
    EXPECT_NEAR(volumes[0], volumes[1], 1e-3);
}

TEST(Convert, NodeTransformsAreAppliedAndAMirroredNodeStaysOutward)
{
    ScratchDir dir;
    const TestRun run =
        test_run(convert, {fixture("placed_tetras.dae"), dir / "p.3d", "--no-fit", "--up", "keep"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Plain at 0..1, mirrored at -4..-3, the child of the moved parent at (10, 5, 0).
    EXPECT_EQ(summary_of(run).bounds, (std::vector<double>{-4, 11, 0, 6, 0, 1}));
    LoadedModel model(dir / "p.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    EXPECT_EQ(model.object.face_count, 12);
    EXPECT_EQ(model.object.vertex_count, 12);
    EXPECT_EQ(model.closedness_problem(), "");
    // Volumes carry a sign, so a mirrored tetrahedron left inside out would take 1/6 away instead
    // of adding it, and the sum would be 1/6 instead of 1/2.
    EXPECT_NEAR(model.volume(), 3.0 * tetra_volume, 1e-6);

    // Turned half round the x axis: y and z change sign, the outside stays outside.
    const TestRun up =
        test_run(convert, {fixture("placed_tetras.dae"), dir / "u.3d", "--no-fit", "--up", "y"});
    ASSERT_EQ(up.status, 0) << up.err;
    // Changing the sign of two axes is a rotation, so y from 0 to 6 becomes -6 to 0 and the corner
    // order can stay. Changing only one would be a mirror image.
    EXPECT_EQ(summary_of(up).bounds, (std::vector<double>{-4, 11, -6, 0, -1, 0}));
    LoadedModel turned(dir / "u.3d");
    ASSERT_TRUE(turned.loaded) << turned.error;
    EXPECT_NEAR(turned.volume(), 3.0 * tetra_volume, 1e-6);
}

TEST(Convert, NumbersReadBackAsTheSameFloats)
{
    // A binary PLY tetrahedron whose coordinates and texture coordinates have no short decimal
    // form; without fitting, the loader must get every bit of them back.
    const float p[4][5] = {
        {0.1f, 1.0f / 3.0f, -0.7f, 0.1f, 0.9f},
        {12345.678f, 0.3f, 1e-7f, 1.0f / 3.0f, 0.7f},
        {0.2f, 9876.54321f, std::nextafter(1.0f, 2.0f), 0.123456789f, 2.0f / 3.0f},
        {-3.14159274f, 2.71828175f, 4321.00012f, 1e-30f, 0.999999940f},
    };
    // The edges from corner 0 to the other three, taken in double so that the sign of the
    // determinant does not suffer from float rounding.
    const double e[3][3] = {
        {static_cast<double>(p[1][0]) - p[0][0], static_cast<double>(p[1][1]) - p[0][1],
         static_cast<double>(p[1][2]) - p[0][2]},
        {static_cast<double>(p[2][0]) - p[0][0], static_cast<double>(p[2][1]) - p[0][1],
         static_cast<double>(p[2][2]) - p[0][2]},
        {static_cast<double>(p[3][0]) - p[0][0], static_cast<double>(p[3][1]) - p[0][1],
         static_cast<double>(p[3][2]) - p[0][2]}};
    // Six times the signed volume. For the unit tetrahedron it is 1, and the face table fits as it
    // stands; a negative value means the corners have the opposite handedness.
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                       e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    // The unit tetrahedron's outward faces, mirrored when these corners are the other way round.
    int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    if (det < 0.0) {
        for (auto& face : faces) {
            // Exchanging two corners reverses the winding, so the source is outward either way and
            // the volume check below can ask for a positive value.
            std::swap(face[1], face[2]);
        }
    }
    ScratchDir dir;
    {
        std::ofstream ply(dir / "exact.ply", std::ios::binary);
        ply << "ply\nformat binary_little_endian 1.0\nelement vertex 4\n"
               "property float x\nproperty float y\nproperty float z\n"
               "property float u\nproperty float v\n"
               "element face 4\nproperty list uchar int vertex_indices\nend_header\n";
        // The array is 4 rows of 5 floats without gaps, 80 bytes in the order of the header's
        // properties. The raw write matches the declared format on a little-endian machine only.
        ply.write(reinterpret_cast<const char*>(p), sizeof p);
        for (const auto& face : faces) {
            // A face record is one count byte and three 4-byte indices, 13 bytes. Count and
            // indices are written apart because a struct of both would be padded.
            const unsigned char three = 3;
            const int32_t indices[3] = {face[0], face[1], face[2]};
            ply.write(reinterpret_cast<const char*>(&three), 1);
            ply.write(reinterpret_cast<const char*>(indices), sizeof indices);
        }
    }
    const TestRun run =
        test_run(convert, {dir / "exact.ply", dir / "exact.3d", "--no-fit", "--up", "keep"});
    ASSERT_EQ(run.status, 0) << run.err;

    LoadedModel model(dir / "exact.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.object.vertex_count, 4);
    EXPECT_GT(model.volume(), 0.0);
    // The file's own text: every number read as a float is the source's float, bit for bit.
    std::ifstream text(dir / "exact.3d");
    int vertices = 0, face_count = 0;
    text >> vertices >> face_count;
    ASSERT_EQ(vertices, 4);
    for (int i = 0; i < 4; ++i) {
        float read[5];
        for (float& value : read) {
            std::string word;
            text >> word;
            // strtof rounds the decimal text straight to a float. Going through double would round
            // twice and could miss the last bit.
            value = std::strtof(word.c_str(), nullptr);
        }
        const Vector3& loaded = model.object.vertices[i];
        // Comparing three floats from x on relies on x, y and z lying next to each other in
        // Vector3. Comparing bytes is stricter than ==, which takes 0 and -0 as equal.
        EXPECT_EQ(std::memcmp(&loaded.x, read, 3 * sizeof(float)), 0) << "vertex " << i;
        int matched = 0;
        for (const auto& source : p) {
            // The output may list the vertices in another order, so each row is looked for among
            // all four source rows and must match exactly one.
            matched += std::memcmp(source, read, sizeof read) == 0;
        }
        EXPECT_EQ(matched, 1) << "vertex " << i << " is not one of the source's";
    }
}

TEST(Convert, ManyFacesJoinIntoOneClosedSurface)
{
    // A binary STL torus of 10000 triangles, each with its own three corners.
    const int along = 100, around = 50;
    // The remainder makes index 100 the same angle as index 0, so the corners at the seam are
    // equal bit for bit. Without it, sin(2 * pi) would come out as a tiny number instead of 0, and
    // the seam would stay open.
    auto point = [&](int i, int j, float out[3]) {
        const double a = 2.0 * 3.14159265358979323846 * (i % along) / along;
        const double b = 2.0 * 3.14159265358979323846 * (j % around) / around;
        out[0] = static_cast<float>((3.0 + std::cos(b)) * std::cos(a));
        out[1] = static_cast<float>((3.0 + std::cos(b)) * std::sin(a));
        out[2] = static_cast<float>(std::sin(b));
    };
    ScratchDir dir;
    {
        std::ofstream stl(dir / "torus.stl", std::ios::binary);
        // Binary STL begins with 80 bytes of free text; the array's unused rest is zero. The text
        // must not begin with "solid", the word that opens an ASCII STL.
        const char header[80] = "binary torus";
        const uint32_t count = 2 * along * around;
        stl.write(header, sizeof header);
        stl.write(reinterpret_cast<const char*>(&count), sizeof count);
        for (int i = 0; i < along; ++i) {
            for (int j = 0; j < around; ++j) {
                float corners[4][3];
                point(i, j, corners[0]);
                point(i + 1, j, corners[1]);
                point(i + 1, j + 1, corners[2]);
                point(i, j + 1, corners[3]);
                // Each cell of the grid is cut along the diagonal from corner 0 to corner 2, and
                // both halves run the same way round, so neighbours agree on their winding.
                const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
                for (const auto& t : triangles) {
                    // A zero normal gives no direction, so the order of the corners alone says
                    // which side is out. A record is 12 bytes of normal, 36 of corners and 2 of
                    // attributes, 50 in all.
                    const float normal[3] = {0, 0, 0};
                    stl.write(reinterpret_cast<const char*>(normal), sizeof normal);
                    for (int c : t) {
                        stl.write(reinterpret_cast<const char*>(corners[c]), 12);
                    }
                    const uint16_t attributes = 0;
                    stl.write(reinterpret_cast<const char*>(&attributes), 2);
                }
            }
        }
    }
    const TestRun run = test_run(convert, {dir / "torus.stl", dir / "torus.3d"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Summary summary = summary_of(run);
    // 10000 triangles have 30000 corners, but the grid has only 100 * 50 = 5000 points, so 25000
    // corners are joined.
    EXPECT_EQ(summary.vertices, (std::vector<double>{30000, 0, 25000, 0, 5000}));
    EXPECT_EQ(summary.output, (std::vector<double>{10000, 5000}));
    LoadedModel model(dir / "torus.3d");
    ASSERT_TRUE(model.loaded) << model.error;
    EXPECT_EQ(model.closedness_problem(), "");
    // A torus has 5000 vertices, 15000 edges and 10000 faces: 5000 - 15000 + 10000 = 0.
    EXPECT_EQ(model.euler_characteristic(), 0);
    EXPECT_GT(model.volume(), 0.0);
}

TEST(Convert, BadInputAndOutputAreReportedAndLeaveNoFile)
{
    ScratchDir dir;
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // converter runs.
    std::ofstream(dir / "notes.xyzzy") << "these are not the vertices you are looking for\n";
    std::filesystem::create_directory(dir / "folder");
    struct BadCase {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string out = dir / "out.3d";
    // Status 1 marks input or output that failed, and status 2 a command line that was refused. In
    // the messages / binds tighter than +, so each path is put together before it is joined to the
    // text.
    const std::vector<BadCase> cases = {
        {{dir / "missing.obj", out}, 1, "cannot read " + dir / "missing.obj" + ": No such file"},
        {{fixture("truncated.ply"), out}, 1, "cannot read " + fixture("truncated.ply") + ": "},
        {{dir / "notes.xyzzy", out}, 1, "cannot read " + dir / "notes.xyzzy" + ": "},
        {{dir / "folder", out}, 1, "cannot read " + dir / "folder" + ": it is a directory"},
        {{fixture("lines_only.obj"), out},
         1,
         fixture("lines_only.obj") + ": no faces left to write (1 point, 2 lines"},
        {{fixture("octahedron.ply"), dir / "no/such/out.3d"},
         1,
         "cannot write " + dir / "no/such/out.3d" + ": No such file or directory"},
        {{fixture("octahedron.ply"), dir / "folder"},
         1,
         "cannot write " + dir / "folder" +
             ": it is a directory; name the model file to write, such as " +
             dir / "folder/rad.3d\n"},
        {{fixture("octahedron.ply"), dir / "missing/"},
         1,
         "cannot write " + dir / "missing/" +
             ": it names a directory; name the model file to write, such as " +
             dir / "missing/rad.3d\n"},
        {{fixture("octahedron.ply"), out, "--up", "up"},
         2,
         "--up takes one of x|y|z|-x|-y|-z|keep, not 'up'"},
        {{}, 2, "an input and an output file are needed"},
        {{fixture("octahedron.ply")}, 2, "an input and an output file are needed"},
        {{fixture("octahedron.ply"), out, "extra"}, 2, "unexpected argument 'extra'"},
        {{fixture("octahedron.ply"), out, "--size", "0"}, 2, "--size: 0 is out of range"},
        {{fixture("octahedron.ply"), out, "--size", "big"}, 2, "--size: 'big' is not a number"},
        {{fixture("octahedron.ply"), out, "--size", "5", "--no-fit"}, 2, "exclude each other"},
        {{fixture("octahedron.ply"), out, "--scale", "2"}, 2, "unknown option '--scale'"},
    };
    for (const BadCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += arg + " ";
        }
        SCOPED_TRACE(shown);
        const TestRun run = test_run(convert, c.args);
        EXPECT_EQ(run.status, c.status);
        // rfind from position 0 can match only at the start, so the message must begin with the
        // program's name.
        EXPECT_EQ(run.err.rfind("rad-convert: ", 0), 0u) << run.err;
        // The expected text is a part of the message, which leaves out wording that comes from the
        // import library.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // No case may create the output, so all of them can share one directory. The cases that
        // name another path are judged by their message and status, and by the search for
        // temporary files.
        EXPECT_FALSE(std::filesystem::exists(out)) << "a failed run wrote its output";
        EXPECT_FALSE(has_temporary_files(dir)) << "a failed run left its temporary file";
    }
}

TEST(Convert, ShowsProgressOnATerminalOnly)
{
    ScratchDir dir;
    int terminal = -1;
    // The child gets a new terminal as its standard input, output and error; the parent reads all
    // that is shown there from the other end.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string input = fixture("ring.stl"), output = dir / "r.3d";
        // execl takes a variable number of arguments, so the closing null must be passed as a
        // pointer.
        execl(convert.c_str(), convert.c_str(), input.c_str(), output.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves at once, so this copy of the test program
        // runs no exit handlers and writes no buffered output a second time. 127 is what a shell
        // gives for a command it cannot run.
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    // On Linux the read fails with EIO once the child has closed the terminal, so an error ends
    // the loop just as 0 does. The reading comes before waitpid because a child facing a full
    // terminal buffer would block and never end.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    // The carriage return takes the cursor back to the start of the line, so the progress text is
    // drawn over itself.
    EXPECT_NE(shown.find("\rrad-convert: reading"), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("output:    176 faces, 88 vertices"), std::string::npos) << shown;
}

namespace {

// A palette PNG as rad-headless dumps it: width, height and the palette index of each pixel.
bool read_indexed_png(const std::string& path, int& width, int& height,
                      std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // libpng reports an error by jumping back here with a nonzero value, which skips the block. ok
    // is set after the last libpng call in it, so after a jump it is still false.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        // With 8 bits per palette index a row is exactly width bytes, which is what the buffer
        // provides. Other kinds of PNG are refused, not converted.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
            png_get_bit_depth(png, info) == 8) {
            pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
            for (int y = 0; y < height; ++y) {
                png_read_row(png, pixels.data() + static_cast<size_t>(y) * width, nullptr);
            }
            ok = true;
        }
    }
    // Reached after success, after a refused format and after a jump, so the reader and the file
    // are released on all three ways.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

} // namespace

TEST(Convert, AConvertedMeshIsDrawnByTheProgram)
{
    if (!std::filesystem::exists(headless)) {
        GTEST_SKIP() << headless << " is not built";
    }
    ScratchDir dir;
    // The renderer below is given no model name. It is started in the scratch directory, where the
    // converted mesh lies as rad.3d.
    const TestRun converted = test_run(convert, {fixture("ring.off"), dir / "rad.3d"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    std::filesystem::create_directory(dir / "frames");
    const TestRun drawn =
        test_run(headless, {"--frames", "1", "--dump", dir / "frames"}, dir.path());
    ASSERT_EQ(drawn.status, 0) << drawn.out << drawn.err;
    EXPECT_NE(drawn.out.find("Frames:        1"), std::string::npos) << drawn.out;

    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(read_indexed_png(dir / "frames/frame-000001.png", width, height, pixels));
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 200);
    // The ring faces the viewer at the start: a lit, shaded disc around the projection centre
    // (160, 120), with the hole in the middle left dark.
    std::set<uint8_t> shades;
    // The box starts inside out, with left at the width and right at -1, so the first lit pixel
    // sets all four sides.
    int lit = 0, left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t value = pixels[static_cast<size_t>(y) * width + x];
            // Index 0 counts as unlit; any other palette index belongs to the drawn mesh.
            if (value != 0) {
                ++lit;
                shades.insert(value);
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GT(lit, 5000);
    // A single shade would mean a flat silhouette without lighting.
    EXPECT_GE(shades.size(), 2u);
    // This is the middle of the bounding box, not the average of the lit pixels, so the hole and
    // the distribution of shades do not move it.
    EXPECT_NEAR((left + right) / 2.0, 160.0, 12.0);
    EXPECT_NEAR((top + bottom) / 2.0, 120.0, 12.0);
    // Row 120, column 160 is index 38560. The asserted size of 320 x 200 keeps it inside the
    // buffer.
    EXPECT_EQ(pixels[120 * 320 + 160], 0) << "the hole of the ring is drawn over";
}
