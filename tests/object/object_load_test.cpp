// Tests of object_load on small model files: the load messages, the state of a loaded record,
// the "%i"/"%f" conversions under any layout and locale, and every way a file can be refused.
// Files come from the fixtures directory or are written into a scratch directory per test.
#include "load_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Compares the loaded and derived arrays byte by byte, so NaN normals with the same bits match and
// 0 differs from -0. The marks, links, flags and matrices are not compared.
void expect_same_mesh(const Object3D& a, const Object3D& b)
{
    // The counts set the lengths of the comparisons below, so a mismatch has to end the function
    // here. ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(a.vertex_count, b.vertex_count);
    ASSERT_EQ(a.face_count, b.face_count);
    const size_t v = static_cast<size_t>(a.vertex_count), f = static_cast<size_t>(a.face_count);
    EXPECT_EQ(std::memcmp(a.vertices, b.vertices, v * sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(a.tex_u, b.tex_u, v * sizeof(int32_t)), 0);
    EXPECT_EQ(std::memcmp(a.tex_v, b.tex_v, v * sizeof(int32_t)), 0);
    EXPECT_EQ(std::memcmp(a.faces, b.faces, f * sizeof(Face)), 0);
    EXPECT_EQ(std::memcmp(a.vertex_normals, b.vertex_normals, v * sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(a.face_normals, b.face_normals, f * sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(a.plane_distances, b.plane_distances, f * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a.bounds, b.bounds, sizeof a.bounds), 0);
}

// Rebuilds the matrix with the given builder and compares bytes, so even a zero of the other sign
// would be reported.
void expect_matrix_is(const Matrix4& actual, void (*build)(Matrix4&, float, float, float), float a,
                      float b, float c)
{
    Matrix4 expected;
    build(expected, a, b, c);
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof expected), 0);
}

TEST(ObjectLoad, TrianglePrintsMessagesAndYieldsLoadedRecord)
{
    const std::string path = fixture_path("triangle.3d");
    ObjectHolder holder;
    // Overwrites the empty record with junk, so a field the loader forgets to set shows up. It
    // also means that object_load may not read or release pointers it finds in the record. The
    // holder's destructor is still fine afterwards, because both success and failure replace the
    // junk.
    std::memset(static_cast<void*>(&holder.object), 0xCD, sizeof holder.object);
    const LoadOutcome outcome = load_capturing(holder, path);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(outcome.output, load_messages(path, 3, 1));

    const Object3D& o = holder.object;
    // The flag word must equal the active flag exactly, with no other bit set.
    EXPECT_EQ(o.flags, object_flag_active);
    EXPECT_EQ(o.vertex_count, 3);
    EXPECT_EQ(o.face_count, 1);
    EXPECT_EQ(o.first_child, nullptr);
    EXPECT_EQ(o.next_sibling, nullptr);
    EXPECT_EQ(o.parent, nullptr);
    EXPECT_EQ(o.vertices[1].x, 1.0f);
    EXPECT_EQ(o.vertices[2].y, 1.0f);
    EXPECT_EQ(o.faces[0].indices[0], 0);
    EXPECT_EQ(o.faces[0].indices[1], 1);
    EXPECT_EQ(o.faces[0].indices[2], 2);
    // A texture coordinate of 1 in the file is stored as 1 * 256 = 256.
    EXPECT_EQ(o.tex_u[1], 256);
    EXPECT_EQ(o.tex_v[2], 256);
    // The vertex normal pass uses the marks as scratch space, and a loaded record must have them
    // all clear.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o.vertex_marks[i], 0);
    EXPECT_EQ(o.face_normals[0].z, 1.0f);
    EXPECT_EQ(o.plane_distances[0], 0.0f);
    // A fresh object is not rotated, scaled or moved: angles 0, factors 1, offsets 0.
    expect_matrix_is(o.rotation, matrix_rotation, 0, 0, 0);
    expect_matrix_is(o.inverse_rotation, matrix_rotation_inverse, 0, 0, 0);
    expect_matrix_is(o.scale, matrix_scale, 1, 1, 1);
    expect_matrix_is(o.translation, matrix_translation, 0, 0, 0);
}

// Zero counts are a valid model. Only the three opening messages appear, since there is no record
// to report.
TEST(ObjectLoad, EmptyHeaderGivesActiveObjectWithEmptyArrays)
{
    const std::string path = fixture_path("empty.3d");
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, path);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(outcome.output, load_messages(path, 0, 0));
    const Object3D& o = holder.object;
    EXPECT_EQ(o.flags, object_flag_active);
    EXPECT_EQ(o.vertex_count, 0);
    EXPECT_EQ(o.face_count, 0);
    // The arrays are non-null even with no elements, which sets a loaded record without geometry
    // apart from the empty record a failed load leaves.
    EXPECT_NE(o.faces, nullptr);
    EXPECT_NE(o.vertices, nullptr);
    // With no vertex to narrow them, the bounds keep their start values: 1e20 as minimum in corner
    // 0 and -1e20 as maximum in corner 7.
    EXPECT_EQ(o.bounds[0].x, 1e20f);
    EXPECT_EQ(o.bounds[7].z, -1e20f);
}

// The search goes on after the inserted text. Without that, turning "\n" into "\r\n" would find
// the same line end again and never finish. The text to find must not be empty, as it would match
// at every position.
std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(ObjectLoad, LayoutAndLineEndsDoNotMatter)
{
    ScratchDirectory scratch;
    // The variants below are made from this one text, so they differ from it in white space only.
    // Dropping the last byte takes away the final line end, provided the fixture ends in exactly
    // one.
    const std::string customary = test_read_file(fixture_path("triangle.3d"));
    const std::string paths[] = {
        fixture_path("triangle_one_line.3d"),
        fixture_path("triangle_one_per_line.3d"),
        scratch.write("crlf.3d", replace_all(customary, "\n", "\r\n")),
        scratch.write("mixed_space.3d",
                      replace_all(replace_all(customary, " ", " \t\v "), "\n", "\f\r\n\n")),
        scratch.write("no_final_line_end.3d", customary.substr(0, customary.size() - 1)),
        scratch.write("leading_space.3d", "\n\n   \t" + customary),
    };
    // The reference stays loaded for the whole loop, because each variant is compared with its
    // arrays.
    ObjectHolder reference;
    ASSERT_TRUE(load_capturing(reference, fixture_path("triangle.3d")).loaded);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ObjectHolder holder;
        const LoadOutcome outcome = load_capturing(holder, path);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
        // The layout must not show in the messages either; only the path in the first line
        // differs.
        EXPECT_EQ(outcome.output, load_messages(path, 3, 1));
        expect_same_mesh(holder.object, reference.object);
    }
}

// Truncation goes toward zero: -0.3 times 256 is -76.8 and becomes -76, where rounding down would
// give -77.
TEST(ObjectLoad, TextureCoordinatesAreTimes256Truncated)
{
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, fixture_path("texcoords.3d"));
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    const int32_t u[] = {0, 128, 256, -76, 192};
    const int32_t v[] = {0, 256, -76, 192, 128};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(holder.object.tex_u[i], u[i]) << "vertex " << i;
        EXPECT_EQ(holder.object.tex_v[i], v[i]) << "vertex " << i;
    }
}

TEST(ObjectLoad, TextureCoordinateLimitsOfInt32)
{
    // 8388607.5 and -8388608 times 256 are the largest and smallest products that fit.
    ScratchDirectory scratch;
    // The limits differ because int32 reaches one further below zero. Floats just under 2^23 are
    // 0.5 apart, so 8388607.5 is the last one before 8388608, whose product 2^31 is one too large.
    // On the negative side -8388608 * 256 is exactly INT32_MIN.
    const std::string path =
        scratch.write("limits.3d", "3 1\n0 0 0 8388607.5 -8388608\n1 0 0 0 0\n0 1 0 0 0\n0 1 2\n");
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, path);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(holder.object.tex_u[0], 2147483520);
    EXPECT_EQ(holder.object.tex_v[0], INT32_MIN);
}

// A number ends where its own syntax ends, not only at white space, so "1-2+3" is the three
// numbers 1, -2 and 3. Indices take their base from the prefix, so 010 is 8, 0x10 is 16 and 0XA is
// 10.
TEST(ObjectLoad, NumberFormsOfIntAndFloatConversions)
{
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, fixture_path("number_forms.3d"));
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    const Object3D& o = holder.object;
    ASSERT_EQ(o.vertex_count, 17);
    ASSERT_EQ(o.face_count, 9);

    // 1e1 -.5 +2. / 0x1.8p1 1E-1 -0 / 00012 1.5e+2 0X.8P1 / 2.5E-0 0x1P-3 .125 / 1-2+3
    const float expected[][3] = {
        {10, -0.5f, 2}, {3, 0.1f, -0.0f}, {12, 150, 1}, {2.5f, 0.125f, 0.125f}, {1, -2, 3}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(o.vertices[i].x, expected[i][0]) << "vertex " << i;
        EXPECT_EQ(o.vertices[i].y, expected[i][1]) << "vertex " << i;
        EXPECT_EQ(o.vertices[i].z, expected[i][2]) << "vertex " << i;
    }
    // The comparison above takes -0 and 0 as equal, so the sign has to be checked on its own.
    EXPECT_TRUE(std::signbit(o.vertices[1].z));
    // A number split or swallowed anywhere earlier would shift all that follow, so the last vertex
    // is checked as well.
    EXPECT_EQ(o.vertices[16].z, 39.0f);

    // 010 0x10 0XA / +0 -0 1 / .. / 5 6 007 / 08 9 (octal stops at 8) / .. / 0x0f 0 0
    const int32_t faces[][3] = {{8, 16, 10},  {0, 0, 1},   {2, 3, 4},  {5, 6, 7}, {0, 8, 9},
                                {11, 12, 13}, {14, 15, 0}, {15, 0, 0}, {1, 2, 3}};
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(o.faces[i].indices[k], faces[i][k]) << "face " << i << " index " << k;
}

// Decimal texts of many shapes: long mantissas, extreme exponents, subnormals, and the exact
// midpoints between neighbouring floats with their neighbours one digit off.
std::vector<std::string> float_texts()
{
    // The fixed seed keeps the generated texts repeatable with the same library.
    std::mt19937 random(2024);
    std::vector<std::string> texts;
    // These exponents reach beyond the float range at both ends: some texts underflow to zero or a
    // subnormal, and others overflow and are filtered out at the end.
    std::uniform_int_distribution<int> digit(0, 9), length(1, 30), exponent(-50, 40), choice(0, 3);
    for (int i = 0; i < 1500; ++i) {
        std::string text = choice(random) == 0 ? "-" : "";
        const int n = length(random);
        // A position of 0 puts the point before the first digit, as in ".5". A position of n is
        // never reached by the loop, so the text has no point at all.
        const int point = std::uniform_int_distribution<int>(0, n)(random);
        for (int k = 0; k < n; ++k) {
            if (k == point)
                text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        if (choice(random) != 0) {
            text += 'e';
            text += std::to_string(exponent(random));
        }
        texts.push_back(text);
    }
    // The upper limit is one below the bits of the largest finite float, so nextafter below cannot
    // step to infinity.
    std::uniform_int_distribution<uint32_t> bits(0, 0x7f7ffffe);
    for (int i = 0; i < 500; ++i) {
        uint32_t word = bits(random);
        if (i % 5 == 0)
            word &= 0x007fffff; // subnormal
        float low;
        std::memcpy(&low, &word, sizeof low);
        const float high = std::nextafter(low, INFINITY);
        // A double has bits to spare for the sum of two neighbouring floats, so the midpoint is
        // exact. There the choice between the two floats hangs on the last digits of the text,
        // which makes it the hardest place to round.
        const double middle = (static_cast<double>(low) + static_cast<double>(high)) / 2;
        char text[128];
        std::snprintf(text, sizeof text, "%.60e", middle);
        texts.push_back(text);
        // Eighteen significant digits may land just beside the midpoint, so the right answer can
        // be either neighbour.
        std::snprintf(text, sizeof text, "%.17e", middle);
        texts.push_back(text);
        // A hexadecimal text for a point one third of the way up, which has to round down to the
        // lower float.
        std::snprintf(text, sizeof text, "%a", static_cast<double>(low) + (high - low) / 3.0);
        texts.push_back(text);
    }
    // The loader refuses numbers that are not finite as floats, and one such text would end the
    // whole load, so those are dropped here.
    std::vector<std::string> finite;
    for (const std::string& text : texts)
        if (std::isfinite(std::strtof(text.c_str(), nullptr)))
            finite.push_back(text);
    return finite;
}

TEST(ObjectLoad, FloatsEqualStrtofCorrectlyRounded)
{
    const std::vector<std::string> texts = float_texts();
    // Rounds up to whole vertices: 2999 texts give 3001 / 3 = 1000 vertices and leave one
    // coordinate to fill.
    const int vertex_count = static_cast<int>(texts.size() + 2) / 3;
    std::string file = std::to_string(vertex_count) + " " + std::to_string(vertex_count - 2) + "\n";
    // Writes three coordinates to a vertex. Slots beyond the last text get "0", and each third one
    // closes the record with two zero texture coordinates.
    for (int i = 0; i < 3 * vertex_count; ++i) {
        file += i < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(i)] : "0";
        file += i % 3 == 2 ? " 0 0\n" : " ";
    }
    // Every vertex in a face of its neighbours, so the mesh is valid whatever the values.
    for (int i = 0; i + 2 < vertex_count; ++i)
        file +=
            std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    ScratchDirectory scratch;
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, scratch.write("floats.3d", file));
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    // Walks the vertex array as one run of floats, so that value i belongs to text i. This relies
    // on Vector3 being three floats without padding.
    const float* values = &holder.object.vertices[0].x;
    for (size_t i = 0; i < texts.size(); ++i) {
        const float expected = std::strtof(texts[i].c_str(), nullptr);
        // The bits are compared so that -0 and 0 count as different.
        uint32_t want, got;
        std::memcpy(&want, &expected, sizeof want);
        std::memcpy(&got, &values[i], sizeof got);
        EXPECT_EQ(got, want) << texts[i];
    }
}

// A locale whose decimal point is a comma: an installed one, or one built with localedef into
// the scratch directory. Empty when neither can be had.
std::string comma_locale(const ScratchDirectory& scratch)
{
    // A successful setlocale already switches the whole process, so on return the comma locale is
    // in force and the caller has to switch back.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_ALL, name) != nullptr)
            return name;
    // Compiles the locale into the scratch directory and silences the tool. Its exit status is
    // ignored, because the setlocale call below shows whether the result can be used.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + scratch.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    // LOCPATH points the C library at the scratch directory for this one lookup and is removed
    // straight after, so later lookups search the usual places.
    setenv("LOCPATH", scratch.path().c_str(), 1);
    const bool built = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return built ? "de_DE.UTF-8" : "";
}

TEST(ObjectLoad, SameFloatsUnderCommaDecimalLocale)
{
    const std::string path = fixture_path("number_forms.3d");
    // Loaded before comma_locale is called, so that the reference is read while the point is still
    // the decimal mark.
    ObjectHolder reference;
    ASSERT_TRUE(load_capturing(reference, path).loaded);

    ScratchDirectory scratch;
    const std::string locale = comma_locale(scratch);
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (locale.empty())
        GTEST_SKIP() << "no locale with a decimal comma is installed or can be built";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // The locale is in force: the C library itself now stops at the point.
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);

    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, path);
    // Restored before the assertions: a failing ASSERT returns at once and would leave the comma
    // locale in force for the tests that follow.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(outcome.output, load_messages(path, 17, 9));
    // The comparison covers the derived arrays too, so a coordinate cut short at its point would
    // show in the normals and bounds as well.
    expect_same_mesh(holder.object, reference.object);
}

TEST(ObjectLoad, DerivedNormalsPlanesAndBounds)
{
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, fixture_path("normals.3d"));
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    const Object3D& o = holder.object;
    // Their sum (0, 1, 1) has length sqrt(2), so y and z are each 1 / sqrt(2), rounded to float
    // once.
    const float half = static_cast<float>(1.0 / std::sqrt(2.0));
    const float normals[][3] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}};
    const float distances[] = {0, 0, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.face_normals[i].x, normals[i][0]) << "face " << i;
        EXPECT_EQ(o.face_normals[i].y, normals[i][1]) << "face " << i;
        EXPECT_EQ(o.face_normals[i].z, normals[i][2]) << "face " << i;
        EXPECT_EQ(o.plane_distances[i], distances[i]) << "face " << i;
    }
    // Vertices 0 and 1 lie in faces with normals (0, 0, 1) and (0, 1, 0).
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(o.vertex_normals[i].x, 0.0f);
        EXPECT_EQ(o.vertex_normals[i].y, half);
        EXPECT_EQ(o.vertex_normals[i].z, half);
    }
    // Vertices 3 and 6 each take the direction of a single normal: y for vertex 3, z for vertex 6.
    EXPECT_EQ(o.vertex_normals[3].y, 1.0f);
    EXPECT_EQ(o.vertex_normals[6].z, 1.0f);
    // Corner 0 holds the three minima and corner 7 the three maxima. The 5 in z agrees with the
    // third face, whose normal (0, 0, 1) and distance 5 put it in the plane z = 5.
    EXPECT_EQ(o.bounds[0].x, 0.0f);
    EXPECT_EQ(o.bounds[0].z, 0.0f);
    EXPECT_EQ(o.bounds[7].x, 1.0f);
    EXPECT_EQ(o.bounds[7].y, 1.0f);
    EXPECT_EQ(o.bounds[7].z, 5.0f);
}

// A face without area is accepted, unlike a vertex without a face. Its cross product is zero and
// its normal NaN, and the NaN passes to the vertices 0 to 2. Vertices 3 to 5 keep a proper normal,
// so the damage does not spread to the rest of the mesh.
TEST(ObjectLoad, CollinearFaceGivesNotANumberAndStillLoads)
{
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, fixture_path("collinear.3d"));
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    const Object3D& o = holder.object;
    EXPECT_TRUE(std::isnan(o.face_normals[0].x));
    EXPECT_TRUE(std::isnan(o.plane_distances[0]));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isnan(o.vertex_normals[i].z)) << "vertex " << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(o.vertex_normals[i].z, 1.0f) << "vertex " << i;
}

struct FailureCase {
    const char* file;    // in the fixtures directory
    const char* message; // what() after "<path>: "
    int vertices_read;   // "read vertice" messages before the failure, -1: not even "Get size"
    int faces_read;      // "read face" messages; -2: stopped before "Alloc Object Memory"
    // Most rows are format errors, so only the others name their kind.
    ObjectLoadFailure failure = ObjectLoadFailure::bad_format;
};

// Rebuilds the output up to the point of failure. The record that fails has no message of its own:
// if vertex 1 is bad, vertices_read is 1 and only "read vertice 0" appears. The negative markers
// are tested first, since they must not reach load_messages as counts.
std::string messages_before_failure(const std::string& path, const FailureCase& c)
{
    if (c.vertices_read < 0)
        return "Load Object " + path + "\n";
    if (c.faces_read == -2)
        return "Load Object " + path + "\nGet size\n";
    return load_messages(path, c.vertices_read, c.faces_read);
}

TEST(ObjectLoad, RefusedFilesNameFileAndFaultAndLeaveObjectEmpty)
{
    // The huge counts show the size rule: 5 numbers a vertex and 3 a face, so 2000000000 * 5 +
    // 2000000000 * 3 = 16000000000 bytes. The directory row fails later than the missing file,
    // because a directory can be opened and only reading it fails, after "Get size". The
    // degenerate row has all its records read, since an unused vertex is known only once the faces
    // are in.
    const FailureCase cases[] = {
        {"no_such_file.3d", "cannot open: No such file or directory", -1, 0,
         ObjectLoadFailure::cannot_read},
        {"", "cannot read: Is a directory", 0, -2, ObjectLoadFailure::cannot_read},
        {"bad_empty.3d", "header: vertex count: unexpected end of file", 0, -2},
        {"bad_header_text.3d", "header: face count: expected a number, found \"abc\"", 0, -2},
        {"bad_negative_vertices.3d", "header: vertex count -3 is negative", 0, -2},
        {"bad_negative_faces.3d", "header: face count -1 is negative", 0, -2},
        {"bad_huge_counts.3d",
         "header: 2000000000 vertices and 2000000000 faces need at least 16000000000 more "
         "bytes, the file has 7",
         0, -2},
        {"bad_count_overflow.3d", "header: vertex count: 4294967296 does not fit a 32-bit integer",
         0, -2},
        {"bad_vertex_eof.3d", "vertex 1: u: unexpected end of file", 1, 0},
        {"bad_vertex_text.3d", "vertex 0: z: expected a number, found \"abc\"", 0, 0},
        {"bad_vertex_comma.3d", "vertex 0: y: expected a number, found \",5\"", 0, 0},
        {"bad_vertex_exponent.3d", "vertex 0: x: expected a number, found \"1e+\"", 0, 0},
        {"bad_vertex_nan.3d", "vertex 0: y: nan is not finite as a 32-bit float", 0, 0},
        {"bad_vertex_inf.3d", "vertex 1: z: -Infinity is not finite as a 32-bit float", 1, 0},
        {"bad_vertex_overflow.3d", "vertex 0: x: 1e39 is not finite as a 32-bit float", 0, 0},
        {"bad_tex_u.3d",
         "vertex 0: texture coordinate u 8388608 times 256 does not fit a 32-bit integer", 0, 0},
        {"bad_tex_v.3d",
         "vertex 2: texture coordinate v -8388609 times 256 does not fit a 32-bit integer", 2, 0},
        {"bad_face_eof.3d", "face 0: index 2: unexpected end of file", 3, 0},
        {"bad_face_index.3d", "face 0: vertex index 3 is outside 0..2", 3, 0},
        {"bad_face_negative.3d", "face 1: vertex index -1 is outside 0..2", 3, 1},
        {"bad_face_no_vertices.3d", "face 0: vertex index 0, but the file has no vertices", 0, 0},
        {"bad_face_overflow.3d", "face 0: index 1: 0x100000000 does not fit a 32-bit integer", 3,
         0},
        {"bad_face_float.3d", "face 0: index 1: expected a number, found \".5\"", 3, 0},
        {"bad_face_hex.3d", "face 0: index 1: expected a number, found \"0xg\"", 3, 0},
        {"degenerate.3d", "degenrated vertice found", 4, 1, ObjectLoadFailure::degenerate_vertex},
    };
    for (const FailureCase& c : cases) {
        // An empty name stands for the fixtures directory itself.
        const std::string path = c.file[0] ? fixture_path(c.file) : fixture_path("");
        SCOPED_TRACE(path);
        ObjectHolder holder;
        const LoadOutcome outcome = load_capturing(holder, path);
        EXPECT_FALSE(outcome.loaded);
        // The degenerate-vertex text stands alone, without the path that starts the other
        // messages. Comparing with a std::string compares the characters, not the pointers.
        EXPECT_EQ(outcome.error, c.file == std::string("degenerate.3d") ? std::string(c.message)
                                                                        : path + ": " + c.message);
        EXPECT_EQ(outcome.degenerate, c.file == std::string("degenerate.3d"));
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.output, messages_before_failure(path, c));
        // This also holds for files that fail in a late record: whatever was stored up to then
        // must be released and the counts reset.
        EXPECT_TRUE(object_is_empty(holder.object));
    }
}

TEST(ObjectLoad, CountsAreCheckedAgainstTheBytesLeft)
{
    // Every number needs at least one byte after the header: 2 vertices need 10, 8 are left.
    ScratchDirectory scratch;
    ObjectHolder holder;
    // The 8 bytes left are the line end and "1 2 3 4". Two vertices need 2 * 5 = 10.
    const std::string path = scratch.write("short.3d", "2 0\n1 2 3 4");
    LoadOutcome outcome = load_capturing(holder, path);
    EXPECT_EQ(outcome.error,
              path +
                  ": header: 2 vertices and 0 faces need at least 10 more bytes, the file has 8");
    // The largest counts do not overflow the check.
    const std::string largest = scratch.write("largest.3d", "0x7fffffff 2147483647\n");
    // The record can be used again because the failed load left it empty. The need is 2147483647 *
    // 8 = 17179869176, far beyond 32 bits, so the sum has to be done in a wider type. The one byte
    // left is the line end.
    outcome = load_capturing(holder, largest);
    EXPECT_EQ(outcome.error, largest + ": header: 2147483647 vertices and 2147483647 faces need "
                                       "at least 17179869176 more bytes, the file has 1");
    EXPECT_TRUE(object_is_empty(holder.object));
}

TEST(ObjectLoad, StreamOfUnknownSizeIsReadOnlyToItsLastFace)
{
    // A writer that never stops: the model, then blanks until the reader goes away. The loader
    // must not read such a stream to its end to learn its size.
    ScratchDirectory scratch;
    const std::string path = scratch.file("stream.3d");
    // A pipe has no size to ask for, so the counts in the header cannot be checked against the
    // bytes left.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::string model = test_read_file(fixture_path("triangle.3d"));
    // The writer's last write fails once the reader has closed; it must not end the test.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // Opening a pipe for writing waits until a reader opens it, so the writer needs its own thread
    // beside the load.
    std::thread writer([&path, &model] {
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        // From here on the name is the local flag, not the system call. It turns false on a short
        // or failed write.
        bool open = write(fd, model.data(), model.size()) == static_cast<ssize_t>(model.size());
        const std::string blanks(4096, ' ');
        // Ends only when a write fails, which happens once the loader has closed its end. A loader
        // that read on to the end of the stream would keep both sides going, and the test would
        // hang.
        while (open)
            open = write(fd, blanks.data(), blanks.size()) > 0;
        close(fd);
    });
    ObjectHolder holder;
    const LoadOutcome outcome = load_capturing(holder, path);
    // The writer has to be finished before the old signal handling returns, since its last write
    // may still raise SIGPIPE.
    writer.join();
    std::signal(SIGPIPE, previous);
    EXPECT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(outcome.output, load_messages(path, 3, 1));
    EXPECT_EQ(holder.object.face_count, 1);
}

} // namespace

namespace {

// Sees the sink's calls one by one: the text of each must be whole messages.
void record_call(void* context, const char* text)
{
    // Stores a copy of the text as a string of its own, so the entry does not depend on the
    // loader's buffer after the call.
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}

// A fan of 1200 triangles around one vertex, and the same file cut off in face 1100: the
// per-record messages, many batches of them, are the same bytes in the same order as one
// printf per record, every call to the sink holds only whole messages, and a load that fails
// has handed over the messages of every accepted record before it returns.
TEST(ObjectLoad, ManyRecordMessagesArriveWholeAndInOrder)
{
    ScratchDirectory scratch;
    const int faces = 1200;
    std::string text = std::to_string(faces + 2) + " " + std::to_string(faces) + "\n";
    // The first number of a vertex repeats every 7, the second counts the rows and the third
    // repeats every 3. Only the number of records matters for this test.
    for (int i = 0; i < faces + 2; ++i)
        text += std::to_string(i % 7) + " " + std::to_string(i / 7) + " " + std::to_string(i % 3) +
                " 0 0\n";
    // Copied after the vertices and before the faces, so both files share the header and every
    // vertex.
    std::string cut = text;
    for (int i = 0; i < faces; ++i) {
        // Face i joins vertex 0 with i + 1 and i + 2. The last face uses 1201, the highest index
        // of the 1202 vertices, and no vertex is left without a face.
        const std::string face = "0 " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
        text += face;
        if (i < 1100)
            cut += face;
    }
    // Face 1100 gets two of its three indices. The file still passes the size check of the header:
    // 1202 * 5 + 1200 * 3 = 9610 bytes are needed, and the vertex lines alone hold more than
    // 12000. So the failure comes in the middle of the faces.
    cut += "0 1101";
    for (const bool whole : {true, false}) {
        const std::string path = scratch.write(whole ? "fan.3d" : "cut.3d", whole ? text : cut);
        std::vector<std::string> calls;
        static ObjectLoadResult result;
        // Handed over uninitialised, as the loader sets every field itself. It is freed only after
        // a success, because a failed load leaves no arrays behind.
        Object3D object;
        const bool loaded = object_load(&object, path.c_str(), ObjectLoadSink{record_call, &calls},
                                        result) != nullptr;
        EXPECT_EQ(loaded, whole) << result.text;
        if (loaded)
            object_free(&object);
        std::string output;
        for (const std::string& call : calls) {
            // Has to stop the test, since back() on an empty string is undefined.
            ASSERT_FALSE(call.empty());
            // Progress messages end in a carriage return and the opening ones in a line end, so
            // any other last character means that a message was split between two calls.
            EXPECT_TRUE(call.back() == '\r' || call.back() == '\n') << call;
            output += call;
        }
        // In the cut file faces 0 to 1099 are complete, so exactly 1100 face messages must have
        // arrived although the load failed.
        EXPECT_EQ(output, load_messages(path, faces + 2, whole ? faces : 1100));
        // Batched: far fewer calls than messages.
        EXPECT_LT(calls.size(), static_cast<size_t>(faces) / 10);
    }
}

} // namespace
