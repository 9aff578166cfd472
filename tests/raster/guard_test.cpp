// Randomized safety test: many random meshes, poses, focal lengths and camera distances, and
// random points straight into the fillers, all drawn into a back buffer surrounded by guard
// bytes. Every guard byte must survive; the pixels themselves are not checked here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "raster/guarded_buffer.h"
#include "raster/raster.h"
#include "scene/scene.h"
#include "scene/test_mesh.h"

namespace {

// Feeds seeded random input to the renderer and looks for writes outside the back buffer. One test
// sends pairs of linked random meshes through face collection and drawing; the other calls the two
// fillers directly with points that need not come from any projection. The fixture swaps in a
// private face list, and each test's GuardedBuffer redirects the display globals, so it must exist
// before anything is drawn. Fixed seeds make a failing trial repeatable.
class Random {
  public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    double uniform(double lo, double hi)
    {
        return std::uniform_real_distribution<double>(lo, hi)(engine_);
    }
    int32_t integer(int32_t lo, int32_t hi)
    {
        return std::uniform_int_distribution<int32_t>(lo, hi)(engine_);
    }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    template <typename T> T pick(const std::vector<T>& values)
    {
        // Both ends of integer() are inclusive, hence the - 1; the list must not be empty.
        return values[static_cast<size_t>(integer(0, static_cast<int32_t>(values.size()) - 1))];
    }
    // Mostly ordinary magnitudes, sometimes extreme or not finite.
    float coordinate(double scale)
    {
        // The chance applies per coordinate, so a mesh of 40 vertices, with 120 coordinates, gets
        // 2.4 odd values on average.
        if (chance(0.02)) {
            return pick<float>(
                {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f, 1.0e-38f, 0.0f});
        }
        return static_cast<float>(uniform(-scale, scale));
    }

  private:
    std::mt19937 engine_;
};

std::unique_ptr<TestMesh> random_mesh(Random& random)
{
    // One scale serves the whole mesh. At 1.0e20 the square of a coordinate can exceed the float
    // range, so overflow is exercised even without the special values.
    const double scale = random.pick<double>({1.0, 50.0, 300.0, 5000.0, 1.0e7, 1.0e20});
    const int32_t vertex_count = random.integer(3, 40);
    const int32_t face_count = random.integer(1, 60);
    std::vector<Vector3> vertices;
    for (int32_t j = 0; j < vertex_count; ++j) {
        vertices.push_back(
            Vector3{random.coordinate(scale), random.coordinate(scale), random.coordinate(scale)});
    }
    std::vector<Face> faces;
    for (int32_t i = 0; i < face_count; ++i) {
        // Indices are always in range but may repeat, which yields degenerate faces such as (4, 4,
        // 7).
        faces.push_back(
            Face{{random.integer(0, vertex_count - 1), random.integer(0, vertex_count - 1),
                  random.integer(0, vertex_count - 1)}});
    }
    auto mesh = std::make_unique<TestMesh>(std::move(vertices), std::move(faces));
    Object3D& o = mesh->object;
    object_set_rotation(&o, static_cast<float>(random.uniform(-7, 7)),
                        static_cast<float>(random.uniform(-7, 7)),
                        static_cast<float>(random.uniform(-7, 7)));
    const float s = random.pick<float>({1.0f, 0.5f, 3.0f, -2.0f, 0.0f, 1.0e10f});
    object_set_scale(&o, s, s, s);
    const double reach = random.pick<double>({0.0, 100.0, 1000.0, 1.0e9});
    object_set_translation(&o, static_cast<float>(random.uniform(-reach, reach)),
                           static_cast<float>(random.uniform(-reach, reach)),
                           static_cast<float>(random.uniform(-reach, reach)));
    // Negative values and a range of 1000 go beyond the 0 to 255 that a colour byte holds.
    o.shade_base = random.pick<int32_t>({0, 100, -50});
    o.shade_range = random.pick<int32_t>({255, 1000, -255});
    return mesh;
}

class GuardTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = face_list;
        // Emptied after saving, so that the reserve below works on a fresh list and not on the
        // saved one's storage.
        face_list = FaceList{nullptr, 0};
        ASSERT_TRUE(face_list_reserve(face_list, 0, 64));
    }
    void TearDown() override
    {
        // Release comes before the restore; the other way round would free the saved list and lose
        // the one made here.
        face_list_release(face_list);
        face_list = saved_;
    }

  private:
    FaceList saved_{};
};

TEST_F(GuardTest, RandomMeshesPosesAndCamerasStayInsideTheBuffer)
{
    Random random(20261222);
    GuardedBuffer buffer;
    const std::vector<float> focal_lengths = {
        256.0f,  6.0f,   1.0f,      0.0f,     -4.0f,
        -256.0f, 1.0e6f, -1.0e-30f, 1.0e-30f, std::numeric_limits<float>::quiet_NaN()};
    const std::vector<float> distances = {256.0f, 0.0f, -256.0f, 30.0f, 1.0e9f, 1.0f};
    int drawn_frames = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        auto root = random_mesh(random);
        auto child = random_mesh(random);
        object_add_child(&root->object, &child->object);
        focal_length = random.chance(0.5) ? random.pick(focal_lengths)
                                          : static_cast<float>(random.uniform(-300, 600));
        camera_distance = random.chance(0.5) ? random.pick(distances)
                                             : static_cast<float>(random.uniform(-100, 800));
        // Starts from a known unit vector, so no light from the previous trial can linger,
        // whatever the call below does with a zero or non-finite input.
        light_dir = Vector3{0.0f, 0.0f, -1.0f};
        vector_normalize_copy(light_dir, Vector3{random.coordinate(1.0), random.coordinate(1.0),
                                                 random.coordinate(1.0)});
        // Has to follow the new focal length, since the planes depend on it.
        frustum_setup(focal_length);
        for (int frame = 0; frame < 3; ++frame) {
            int32_t count = 0;
            object_collect_faces(&root->object, face_list, count);
            draw_face_list(count);
            // Turns only the root, for the next frame; the pose set after the third frame is never
            // drawn.
            object_set_rotation(&root->object, static_cast<float>(random.uniform(-7, 7)), 0.5f,
                                0.25f);
        }
        // Adds at most one per trial: the buffer is not cleared between the three frames, so this
        // sees what they left at the centre. A centre pixel of colour 0 does not count.
        drawn_frames += buffer.at(160, 120) != 0;
        std::ptrdiff_t offset = 0;
        // Stops at the first damage, because clear() leaves the guards alone and every later trial
        // would report the same byte.
        ASSERT_FALSE(buffer.find_damaged_guard(offset))
            << "trial " << trial << ": guard byte at offset " << offset << " written";
        buffer.clear(0);
    }
    // The meshes are random but not all off screen: the test really draws.
    EXPECT_GT(drawn_frames, 10);
}

TEST_F(GuardTest, RandomPointsStraightIntoTheFillers)
{
    Random random(7);
    GuardedBuffer buffer;
    // 320 << 16 and 240 << 16 are the first 16.16 positions past the right and bottom edges; one
    // less is the last position inside.
    const std::vector<int32_t> extremes = {
        INT32_MIN,       INT32_MIN + 1, -1,        0,         1,
        INT32_MAX - 1,   INT32_MAX,     320 << 16, 240 << 16, (320 << 16) - 1,
        (240 << 16) - 1, -(1 << 16)};
    for (int trial = 0; trial < 50000; ++trial) {
        ScreenPoint points[3];
        // The kind is drawn per point, so one triangle can mix an extreme corner with ordinary
        // ones.
        for (ScreenPoint& p : points) {
            if (random.chance(0.3)) {
                p = ScreenPoint{random.pick(extremes), random.pick(extremes)};
            } else if (random.chance(0.5)) {
                p = ScreenPoint{random.integer(-400 << 16, 700 << 16),
                                random.integer(-400 << 16, 700 << 16)};
            } else {
                p = ScreenPoint{random.integer(INT32_MIN, INT32_MAX),
                                random.integer(INT32_MIN, INT32_MAX)};
            }
        }
        fill_triangle(3, points, static_cast<uint8_t>(trial));
        // A check scans the whole allocation, so it runs every 1000 trials. Damage persists until
        // then, but the trial reported is that of the check, not necessarily of the write.
        if (trial % 1000 == 0) {
            ASSERT_TRUE(buffer.guards_intact()) << "trial " << trial;
        }
    }
    for (int trial = 0; trial < 5000; ++trial) {
        ScreenVertex vertices[clip_buffer_capacity];
        const int32_t count = random.integer(0, clip_buffer_capacity);
        // Only the first count vertices are set, and count may be anything from 0 to the full
        // capacity.
        for (int32_t i = 0; i < count; ++i) {
            // Positions up to 3.0e9 pass the int32_t limit of about 2.147e9, so some polygons
            // cannot be converted to 16.16.
            vertices[i] = ScreenVertex{random.coordinate(3.0e9), random.coordinate(3.0e9),
                                       random.coordinate(300.0)};
        }
        fill_polygon_fan(vertices, count);
    }
    // Also covers the triangles drawn after the last periodic check, at trial 49000.
    EXPECT_TRUE(buffer.guards_intact());
}

} // namespace
