// The fast frame against the reference frame (tests/support/reference_frame): the same scenes
// and poses drawn both ways must leave the same back buffer, byte for byte, the same sorted face
// list and the same per-vertex arrays. Scenes: the shipped model through the program's own
// frame sequence, a sphere and a torus close enough to be clipped, random meshes with random
// poses and cameras (tiny and huge triangles, faces across every plane, not-a-number and
// infinite poses), and a parent with a child.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "raster/guarded_buffer.h"
#include "raster/raster.h"
#include "scene/scene.h"
#include "scene/test_mesh.h"
#include "support/reference_frame.h"
#include "support/test_support.h"

namespace {

// Both values come from numeric_limits, so they are true IEEE specials; arithmetic on either in a
// pose or a vertex spreads through the depths and view coordinates, which is why the frames are
// later compared by bytes and not with ==.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// One frame's inputs. The angles are the program's own and apply negates them for the setters;
// shift_x, shift_y and depth place the object in the world, while camera is added to z on the way
// to view space. With the defaults the object's origin lies at view z 400 + 256 = 656.
struct Pose {
    float angle_z = 0.0f, angle_y = 0.0f, angle_x = 0.0f;
    float shift_x = 0.0f, shift_y = 0.0f, depth = 400.0f;
    float scale = 2.0f;
    float camera = 256.0f;
    float focal = 256.0f;
    // Any length will do: set_view normalizes its copy, so this one becomes (0, 0, -1), pointing
    // from the scene towards the eye.
    Vector3 light{0.0f, 0.0f, -60.0f};
};

// A latitude-longitude sphere (rings × 2·rings quads, two triangles each, poles as single
// vertices) or a torus (rings × 2·rings quads), wound outwards.
std::unique_ptr<TestMesh> test_mesh_round(bool torus, int rings, float size)
{
    const double pi = std::acos(-1.0);
    const int segments = 2 * rings;
    std::vector<Vector3> v;
    std::vector<Face> f;
    if (torus) {
        // The two radii add up to size, so a torus reaches as far from its axis as a sphere of the
        // same size: for 80 they are 56 and 24.
        const double major = size * 0.7, minor = size * 0.3;
        for (int r = 0; r < rings; ++r) {
            for (int s = 0; s < segments; ++s) {
                const double a = 2 * pi * s / segments, b = 2 * pi * r / rings;
                const double w = major + minor * std::cos(b);
                v.push_back(Vector3{static_cast<float>(w * std::cos(a)),
                                    static_cast<float>(minor * std::sin(b)),
                                    static_cast<float>(w * std::sin(a))});
            }
        }
        for (int r = 0; r < rings; ++r) {
            for (int s = 0; s < segments; ++s) {
                // Both directions wrap round, as a torus has no border. With 30 rings and 60
                // segments the last quad (r 29, s 59) gets p 1799, q 1740, p2 59 and q2 0.
                const int32_t p = r * segments + s, q = r * segments + (s + 1) % segments;
                const int32_t p2 = ((r + 1) % rings) * segments + s;
                const int32_t q2 = ((r + 1) % rings) * segments + (s + 1) % segments;
                // The two triangles share the diagonal p to q2 and run round the quad in the same
                // sense, so both normals point the same way.
                f.push_back(Face{{p, p2, q2}});
                f.push_back(Face{{p, q2, q}});
            }
        }
    } else {
        // The poles frame the vertex list: index 0 here, then rings - 1 circles of segments
        // vertices, then the other pole. For 60 rings that is 1 + 59 * 120 + 1 = 7082 vertices,
        // the last at index 7081.
        v.push_back(Vector3{0.0f, -size, 0.0f});
        for (int r = 1; r < rings; ++r) {
            for (int s = 0; s < segments; ++s) {
                const double phi = pi * r / rings, theta = 2 * pi * s / segments;
                v.push_back(Vector3{static_cast<float>(size * std::sin(phi) * std::cos(theta)),
                                    static_cast<float>(-size * std::cos(phi)),
                                    static_cast<float>(size * std::sin(phi) * std::sin(theta))});
            }
        }
        v.push_back(Vector3{0.0f, size, 0.0f});
        const int32_t last = static_cast<int32_t>(v.size()) - 1;
        // Valid for circles 1 to rings - 1 only, since the poles have no columns. The remainder
        // lets callers pass s + 1 freely: at(1, 120) with 120 segments is index 1 again, which
        // closes the seam.
        const auto at = [segments](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
        for (int s = 0; s < segments; ++s) {
            f.push_back(Face{{0, at(1, s), at(1, s + 1)}});
            // The columns are swapped against the line above because this cap is seen from the
            // opposite side; in the same order its normals would point inwards and the cap would
            // be culled when it faces the eye.
            f.push_back(Face{{last, at(rings - 1, s + 1), at(rings - 1, s)}});
        }
        // Bands between neighbouring circles; the last joins circles rings - 2 and rings - 1, as
        // the caps already cover the poles.
        for (int r = 1; r + 1 < rings; ++r) {
            for (int s = 0; s < segments; ++s) {
                f.push_back(Face{{at(r, s), at(r + 1, s), at(r + 1, s + 1)}});
                f.push_back(Face{{at(r, s), at(r + 1, s + 1), at(r, s + 1)}});
            }
        }
    }
    return std::make_unique<TestMesh>(v, f);
}

// A child's own pose, set again before each of the two frames: a child composes its inverse
// rotation onto the one its setter left.
void pose_child(Object3D* child)
{
    object_set_rotation(child, 0.5f, -0.25f, 1.0f);
    object_set_translation(child, 30.0f, -20.0f, 10.0f);
    object_set_scale(child, 1.5f, 1.5f, 1.5f);
}

// Both renderers share the back buffer, the view globals and the objects' vertex arrays, so
// compare_frame runs them one after the other and copies the first one's results before the second
// overwrites them. A test calls reserve for its tree first, then compare_frame once per pose.
class FastPathTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = face_list;
        // The program's list is a global; starting from an empty one keeps this test's allocations
        // apart from whatever was there before.
        face_list = FaceList{nullptr, 0};
    }
    void TearDown() override
    {
        // Release comes before the restore: the other way round would free the saved list and leak
        // this test's.
        face_list_release(face_list);
        face_list = saved_;
        reference_face_list_release(reference_);
    }

    // Sizes both lists as the program does: every face and the largest object's vertices.
    void reserve(Object3D* root, bool vertex_room = true)
    {
        // The count follows the tree as it is linked now, so children must be attached before this
        // call.
        const int64_t faces = object_tree_face_count(root);
        ASSERT_TRUE(
            face_list_reserve(face_list, faces, vertex_room ? object_tree_vertex_count(root) : 0));
        ASSERT_TRUE(reference_face_list_reserve(reference_, faces));
    }

    static void apply(Object3D* object, const Pose& pose)
    {
        // The setters work on the object's stored state, so this has to run before each of the two
        // renderings, not once per pose.
        object_set_rotation(object, -pose.angle_z, -pose.angle_y, -pose.angle_x);
        object_set_translation(object, pose.shift_x, pose.shift_y, pose.depth);
        object_set_scale(object, pose.scale, pose.scale, pose.scale);
    }

    static void set_view(const Pose& pose)
    {
        camera_distance = pose.camera;
        focal_length = pose.focal;
        // Follows the assignment above because it is given the focal length just set; a changed
        // focal length without this call would leave the old frustum in force.
        frustum_setup(focal_length);
        light_dir = pose.light;
        // Works in place on the global copy, so pose.light keeps its length and the pose can be
        // used again.
        vector_normalize(light_dir);
    }

    // The reference frame, then the program's (collect, clear, sort and draw), from the same
    // pose; every output compared. child, when given, is posed by its own callback first.
    void compare_frame(Object3D* root, const Pose& pose, const std::string& what,
                       void (*pose_child)(Object3D*) = nullptr)
    {
        // Set once for both renderings, as neither the camera nor the light differs between them.
        set_view(pose);
        // Root first, then its first child only; further siblings or grandchildren would keep
        // whatever pose the previous rendering left.
        const auto pose_tree = [&]() {
            apply(root, pose);
            if (pose_child != nullptr && root->first_child != nullptr)
                pose_child(root->first_child);
        };
        pose_tree();
        const int32_t reference_count = reference_draw_frame(root, reference_);
        // Copied at once: the second rendering draws into this same buffer. The reference list
        // needs no copy, since it has storage of its own.
        std::vector<uint8_t> expected(buffer_.data(), buffer_.data() + GuardedBuffer::pixels);
        std::vector<Vector3> expected_view;
        std::vector<int32_t> expected_light;
        snapshot(root, expected_view, expected_light);

        pose_tree();
        int32_t count = 0;
        object_collect_faces(root, face_list, count);
        // The fill makes the program's own clear part of the test: a pixel that back_buffer_clear
        // missed would hold 5Ah, whereas without the fill it could still hold the reference's
        // correct colour and pass.
        buffer_.clear(0x5A);
        back_buffer_clear();
        draw_face_list(count);

        // Checked before the loop, which indexes both lists up to count.
        ASSERT_EQ(count, reference_count) << what;
        // draw_face_list has sorted the list in place by now, so this compares the drawing order,
        // including the order among equal depths.
        for (int32_t k = 0; k < count; ++k) {
            const FaceRef& got = face_list.entries[k];
            const FaceRef& want = reference_.entries[k];
            // The depth is compared by its bytes: two identical not-a-number depths count as
            // equal, which == would deny, and 0.0 and -0.0 count as different.
            ASSERT_TRUE(got.object == want.object && got.face_index == want.face_index &&
                        std::memcmp(&got.depth, &want.depth, sizeof got.depth) == 0 &&
                        got.colour == want.colour)
                << what << ": list entry " << k << " is face " << got.face_index << " depth "
                << got.depth << ", the reference has face " << want.face_index << " depth "
                << want.depth;
        }
        for (size_t i = 0; i < GuardedBuffer::pixels; ++i) {
            ASSERT_EQ(buffer_.data()[i], expected[i])
                << what << ": pixel (" << i % 320 << ", " << i / 320 << ") differs";
        }
        std::vector<Vector3> got_view;
        std::vector<int32_t> got_light;
        snapshot(root, got_view, got_light);
        // By bytes for the same reason as the depths: a non-finite pose leaves not-a-number
        // coordinates that must match too. Both copies come from the same walk over the same tree,
        // so their sizes agree.
        ASSERT_EQ(
            std::memcmp(got_view.data(), expected_view.data(), got_view.size() * sizeof(Vector3)),
            0)
            << what << ": transformed vertices differ";
        ASSERT_EQ(got_light, expected_light) << what << ": vertex intensities differ";
        ASSERT_TRUE(marks_clear(root)) << what << ": vertex marks left set";
        std::ptrdiff_t offset = 0;
        ASSERT_FALSE(buffer_.find_damaged_guard(offset))
            << what << ": guard byte at offset " << offset << " written";
        // A frame counts as drawn when it covers a fair part of the screen.
        int32_t covered = 0;
        // Guards against a hollow pass, where both renderers agree on an empty screen. The limit
        // of 1000 is about 1.6% of the 64000 pixels; faces shaded with colour 0 don't count as
        // cover.
        for (size_t i = 0; i < GuardedBuffer::pixels; ++i)
            covered += buffer_.data()[i] != 0;
        drawn_ += covered > 1000;
    }

    // Appends each object, then its subtree, then its later siblings. This isn't the order of the
    // collecting walk and ignores the active flag, which does no harm as both sides are gathered
    // alike.
    static void snapshot(Object3D* object, std::vector<Vector3>& view, std::vector<int32_t>& light)
    {
        for (; object != nullptr; object = object->next_sibling) {
            view.insert(view.end(), object->transformed_vertices,
                        object->transformed_vertices + object->vertex_count);
            light.insert(light.end(), object->vertex_intensities,
                         object->vertex_intensities + object->vertex_count);
            snapshot(object->first_child, view, light);
        }
    }

    // Looks at every vertex in the tree, also those of culled faces, and stops at the first mark
    // found.
    static bool marks_clear(const Object3D* object)
    {
        for (; object != nullptr; object = object->next_sibling) {
            for (int32_t j = 0; j < object->vertex_count; ++j)
                if (object->vertex_marks[j] != 0)
                    return false;
            if (!marks_clear(object->first_child))
                return false;
        }
        return true;
    }

    GuardedBuffer buffer_;
    ReferenceFaceList reference_;
    // Adds up over one test's frames; gtest builds a new fixture for each test, so it starts at 0
    // every time.
    int drawn_ = 0;

  private:
    FaceList saved_{};
};

// The program's own sequence from the start-up pose: the automatic spin, no input.
TEST_F(FastPathTest, ShippedModelThroughTheProgramsFrames)
{
    Object3D model;
    ASSERT_TRUE(test_load_model(model, std::string(RAD_MODELS_DIR) + "/rad.3d"));
    model.shade_base = 0;
    // With base 0 and range 255 the shades run from 0 to 254, so no colour wraps round.
    model.shade_range = 255;
    reserve(&model);
    Pose pose;
    for (int frame = 1; frame <= 150; ++frame) {
        // Each sum is formed in double and rounded to float once per frame, so the rounding
        // carries from frame to frame. After 150 frames the angles are near 0.45, -0.75 and 1.05.
        pose.angle_z = static_cast<float>(static_cast<double>(pose.angle_z) + 0.003f);
        pose.angle_y = static_cast<float>(static_cast<double>(pose.angle_y) + -0.005f);
        pose.angle_x = static_cast<float>(static_cast<double>(pose.angle_x) + 0.007f);
        compare_frame(&model, pose, "frame " + std::to_string(frame));
        // A failed ASSERT only leaves compare_frame, so the loop must stop itself. It breaks
        // instead of returning so that the model is still freed below.
        if (HasFatalFailure())
            break;
    }
    EXPECT_EQ(drawn_, 150);
    object_free(&model);
}

// Random poses, lights and cameras over round meshes, near enough to be cut by every plane,
// far enough for sub-pixel triangles, and with the keys' extreme focal lengths.
TEST_F(FastPathTest, RoundMeshesInRandomPoses)
{
    // A fixed seed makes a failing trial repeatable under the same standard library.
    std::mt19937 engine(20261224);
    const auto uniform = [&engine](double lo, double hi) {
        return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(engine));
    };
    const std::unique_ptr<TestMesh> meshes[] = {test_mesh_round(false, 60, 80.0f),
                                                test_mesh_round(true, 30, 80.0f)};
    const float focals[] = {256.0f, 6.0f, 1.0f, 0.0f, -4.0f, -256.0f, 2000.0f, 1.0e-30f};
    const float depths[] = {400.0f, 150.0f, 20.0f, -200.0f, 5000.0f, 1.0e6f};
    for (const auto& mesh : meshes) {
        Object3D* object = &mesh->object;
        reserve(object);
        for (int trial = 0; trial < 120; ++trial) {
            Pose pose;
            pose.angle_z = uniform(-7, 7);
            pose.angle_y = uniform(-7, 7);
            pose.angle_x = uniform(-7, 7);
            pose.shift_x = uniform(-300, 300);
            pose.shift_y = uniform(-300, 300);
            // The choices cycle with different periods so that they combine in changing ways.
            // Trial 20 takes depth 20, a random camera (20 % 5 is 0) and focal length -256 (20 / 4
            // is 5).
            pose.depth = depths[trial % 6];
            pose.scale = trial % 7 == 0 ? uniform(-3, 3) : 2.0f;
            pose.camera = trial % 5 == 0 ? uniform(-100, 600) : 256.0f;
            pose.focal = trial % 4 == 0 ? focals[(trial / 4) % 8] : uniform(50, 600);
            // Braces evaluate their elements left to right, which fixes which random number goes
            // to which coordinate; the arguments of an ordinary call would have no such order.
            pose.light = Vector3{uniform(-500, 500), uniform(-500, 500), -60.0f};
            compare_frame(object, pose, "trial " + std::to_string(trial));
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(drawn_, 60) << "of 240 frames";
}

// Random triangles of every size, degenerate ones included, under poses that are sometimes
// not a number or infinite; a child under a parent; and a list without vertex room, which
// sends every face through the clips.
TEST_F(FastPathTest, RandomMeshesTreesAndNonFinitePoses)
{
    std::mt19937 engine(7);
    const auto uniform = [&engine](double lo, double hi) {
        return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(engine));
    };
    const auto integer = [&engine](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(engine);
    };
    const float odd[] = {nan_value, inf_value, -inf_value, 3.0e38f, 1.0e-38f, 0.0f};
    for (int trial = 0; trial < 400; ++trial) {
        const double scales[] = {1.0, 50.0, 300.0, 5000.0, 1.0e7};
        // Vertices and faces share one scale per mesh. About one z in 51 is replaced by an odd
        // value, and the three indices are drawn independently, so a face may name a vertex twice
        // and have no area.
        const auto random_mesh = [&]() {
            const double scale = scales[integer(0, 4)];
            const int vertex_count = integer(3, 40);
            std::vector<Vector3> v;
            for (int j = 0; j < vertex_count; ++j) {
                v.push_back(
                    Vector3{uniform(-scale, scale), uniform(-scale, scale),
                            integer(0, 50) == 0 ? odd[integer(0, 5)] : uniform(-scale, scale)});
            }
            std::vector<Face> f;
            // The start value is drawn once, giving 1 to 60 faces.
            for (int i = integer(1, 60); i > 0; --i) {
                f.push_back(Face{{integer(0, vertex_count - 1), integer(0, vertex_count - 1),
                                  integer(0, vertex_count - 1)}});
            }
            return std::make_unique<TestMesh>(v, f);
        };
        auto root = random_mesh();
        // Built in even trials too, where it stays unattached, so the random sequence doesn't
        // depend on with_child.
        auto child = random_mesh();
        const bool with_child = trial % 2 == 1;
        if (with_child)
            object_add_child(&root->object, &child->object);
        // A reserve never shrinks a list, so room left from an earlier trial could otherwise hide
        // that this one asked for less.
        face_list_release(face_list);
        // Trials 3, 13, 23 and so on go without vertex room; being odd, they also have a child.
        reserve(&root->object, trial % 10 != 3);
        Pose pose;
        pose.angle_z = uniform(-7, 7);
        pose.angle_y = uniform(-7, 7);
        // Only the first three odd values here, not a number and the two infinities; depth and
        // camera below draw from all six. Trial 0 meets every one of these special cases at once.
        pose.angle_x = trial % 25 == 0 ? odd[integer(0, 2)] : uniform(-7, 7);
        pose.shift_x = uniform(-400, 400);
        pose.shift_y = uniform(-400, 400);
        pose.depth = trial % 30 == 0 ? odd[integer(0, 5)] : uniform(-100, 1000);
        pose.scale = trial % 9 == 0 ? uniform(-5, 5) : 1.0f;
        pose.camera = trial % 20 == 0 ? odd[integer(0, 5)] : uniform(0, 600);
        pose.focal = trial % 8 == 0 ? uniform(-10, 10) : uniform(100, 400);
        pose.light = Vector3{uniform(-100, 100), uniform(-100, 100), -60.0f};
        compare_frame(&root->object, pose, "trial " + std::to_string(trial),
                      with_child ? pose_child : nullptr);
        // Unlinked before the meshes go out of scope, as child is destroyed first and root would
        // still point to it; placed ahead of the failure check so that the early return is covered
        // too.
        if (with_child)
            object_detach(&child->object);
        if (HasFatalFailure())
            return;
    }
    // The limit is low because many random poses put the mesh off the screen, behind the eye or at
    // no finite place; it only shows that some trials really drew.
    EXPECT_GT(drawn_, 20) << "of 400 frames";
}

} // namespace
