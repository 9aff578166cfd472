// rad-mkmodel: makes closed triangle meshes (cube, sphere, torus, torus knot) in the model file
// format, wound so that every face normal points outward and every vertex is used by a face.
// It never writes a mesh the loader would refuse, and a bad option never produces a file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "tools/model_file.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int64_t faces_max = 4000000;

const char* const usage_text =
    "usage: rad-mkmodel SHAPE [--faces N] [--size S] [--output FILE] [shape options]\n"
    "  SHAPE          cube, sphere, torus or knot (a torus knot)\n"
    "  --faces N      face count wanted; the nearest the shape's grid allows is made "
    "(default 2000)\n"
    "  --size S       largest extent of the mesh (default 160)\n"
    "  --output FILE  write to FILE instead of standard output\n"
    "  --ratio R      torus: major over minor radius, greater than 1 (default 2.5)\n"
    "  --p P --q Q    knot: turns around the axis and through the hole, coprime "
    "(default 2 and 3)\n"
    "  --tube T       knot: tube radius, 0.001 to 1, with the knot's own radius 1 (default 0.18)\n"
    "  --version      print the version\n"
    "  --help         print this text\n";

struct Point {
    double x, y, z;
};

Point operator+(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point operator*(double s, Point a)
{
    return {s * a.x, s * a.y, s * a.z};
}
double dot(Point a, Point b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point cross(Point a, Point b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point unit(Point a)
{
    return (1.0 / std::sqrt(dot(a, a))) * a;
}

// The mesh while it is built: positions in double, scaled to the wanted size only at the end.
struct Shape {
    std::vector<Point> points;
    std::vector<std::pair<double, double>> uvs;
    std::vector<std::array<int32_t, 3>> faces;
};

int32_t shape_add_point(Shape& shape, Point p, double u, double v)
{
    shape.points.push_back(p);
    shape.uvs.emplace_back(u, v);
    return static_cast<int32_t>(shape.points.size() - 1);
}

// A texture coordinate around a closed loop: 0 at the start, 1 half-way, 0 again at the end, so
// that the loop needs no seam of duplicated vertices and the mesh stays closed.
double loop_coordinate(int64_t step, int64_t steps)
{
    return 1.0 - std::fabs(1.0 - 2.0 * static_cast<double>(step) / static_cast<double>(steps));
}

struct Options {
    std::string shape;
    int64_t faces = 2000;
    double size = 160.0;
    std::string output;
    double ratio = 2.5;
    int64_t p = 2;
    int64_t q = 3;
    double tube = 0.18;
};

[[noreturn]] void fail_usage(const std::string& message)
{
    std::fprintf(stderr, "rad-mkmodel: %s\n(rad-mkmodel --help lists the shapes and options)\n",
                 message.c_str());
    std::exit(2);
}

int64_t parse_whole(const std::string& option, const std::string& text, int64_t low, int64_t high)
{
    int64_t value = 0;
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != end) {
        fail_usage(option + ": '" + text + "' is not a whole number");
    }
    if (result.ec == std::errc::result_out_of_range || value < low || value > high) {
        fail_usage(option + ": " + text + " is out of range (" + std::to_string(low) + " to " +
                   std::to_string(high) + ")");
    }
    return value;
}

double parse_real(const std::string& option, const std::string& text, double low, double high,
                  bool low_open)
{
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &stop);
    if (text.empty() || stop != text.c_str() + text.size() || !std::isfinite(value) ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        fail_usage(option + ": '" + text + "' is not a number");
    }
    if ((low_open ? value <= low : value < low) || value > high) {
        char range[128];
        std::snprintf(range, sizeof range, "%s%g to %g", low_open ? "above " : "", low, high);
        fail_usage(option + ": " + text + " is out of range (" + range + ")");
    }
    return value;
}

Options parse_options(int argc, char** argv)
{
    Options options;
    bool seen_ratio = false, seen_knot = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::printf("rad-mkmodel %s\n", platform_version);
            std::exit(0);
        }
        if (arg.rfind("--", 0) != 0) {
            if (!options.shape.empty()) {
                fail_usage("unexpected argument '" + arg + "'");
            }
            options.shape = arg;
            continue;
        }
        std::string value;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else {
            const bool known = arg == "--faces" || arg == "--size" || arg == "--output" ||
                               arg == "--ratio" || arg == "--p" || arg == "--q" || arg == "--tube";
            if (!known) {
                fail_usage("unknown option '" + arg + "'");
            }
            if (i + 1 >= argc) {
                fail_usage(arg + " needs a value");
            }
            value = argv[++i];
        }
        if (arg == "--faces") {
            options.faces = parse_whole(arg, value, 1, faces_max);
        } else if (arg == "--size") {
            // The loader keeps the cross product of two edges as 32-bit floats. The largest
            // one of any shape (the 12-face cube's, size squared) overflows past 1.8e19; the
            // smallest ones of the finest grids (about 3e-9 size squared) sink below the
            // normal floats under about 1e-15. Either way those faces would never be drawn.
            options.size = parse_real(arg, value, 1e-12, 1e18, false);
        } else if (arg == "--output") {
            if (value.empty()) {
                fail_usage("--output needs a file name");
            }
            options.output = value;
        } else if (arg == "--ratio") {
            options.ratio = parse_real(arg, value, 1.0, 1000.0, true);
            seen_ratio = true;
        } else if (arg == "--p") {
            options.p = parse_whole(arg, value, 1, 50);
            seen_knot = true;
        } else if (arg == "--q") {
            options.q = parse_whole(arg, value, 1, 50);
            seen_knot = true;
        } else if (arg == "--tube") {
            options.tube = parse_real(arg, value, 0.001, 1.0, false);
            seen_knot = true;
        } else {
            fail_usage("unknown option '" + arg + "'");
        }
    }
    if (options.shape.empty()) {
        fail_usage("no shape given");
    }
    const std::string& shape = options.shape;
    if (shape != "cube" && shape != "sphere" && shape != "torus" && shape != "knot") {
        fail_usage("unknown shape '" + shape + "' (cube, sphere, torus or knot)");
    }
    if (seen_ratio && shape != "torus") {
        fail_usage("--ratio applies to the torus only");
    }
    if (seen_knot && shape != "knot") {
        fail_usage("--p, --q and --tube apply to the knot only");
    }
    if (shape == "knot" && std::gcd(options.p, options.q) != 1) {
        fail_usage("--p " + std::to_string(options.p) + " and --q " + std::to_string(options.q) +
                   " have a common divisor: the curve would run over itself; choose coprime "
                   "numbers");
    }
    return options;
}

// The grid size n (>= minimum) whose face count count(n) is nearest to wanted; ties go to the
// smaller grid. count grows with n, so the search stops once it has passed wanted.
template <typename Count> int64_t nearest_grid(int64_t wanted, int64_t minimum, Count count)
{
    int64_t best = minimum;
    for (int64_t n = minimum;; ++n) {
        const int64_t c = count(n);
        if (std::llabs(c - wanted) < std::llabs(count(best) - wanted)) {
            best = n;
        }
        if (c >= wanted) {
            return best;
        }
    }
}

// n segments along every edge: 6 sides of n x n squares, 12 n^2 triangles. Points on shared
// edges and corners are one vertex, so the surface is closed.
Shape make_cube(int64_t n)
{
    Shape shape;
    std::map<std::tuple<int64_t, int64_t, int64_t>, int32_t> lattice;
    auto vertex = [&](int64_t i, int64_t j, int64_t k) {
        const auto key = std::make_tuple(i, j, k);
        const auto found = lattice.find(key);
        if (found != lattice.end()) {
            return found->second;
        }
        const double scale = 2.0 / static_cast<double>(n);
        const Point p{static_cast<double>(i) * scale - 1.0, static_cast<double>(j) * scale - 1.0,
                      static_cast<double>(k) * scale - 1.0};
        // Longitude (mirrored, so it has no seam) and latitude of the direction from the
        // centre: one value per point, shared by the sides that meet there.
        const double u = std::fabs(std::atan2(p.z, p.x)) / pi;
        const double v = std::acos(p.y / std::sqrt(dot(p, p))) / pi;
        const int32_t index = shape_add_point(shape, p, u, v);
        lattice.emplace(key, index);
        return index;
    };
    // Each side: the fixed axis and its value, then the two axes a and b that run across it,
    // ordered so that a x b is the outward normal.
    struct Side {
        int axis, a, b;
        int64_t level;
    };
    const Side sides[6] = {{0, 1, 2, n}, {0, 2, 1, 0}, {1, 2, 0, n},
                           {1, 0, 2, 0}, {2, 0, 1, n}, {2, 1, 0, 0}};
    for (const Side& side : sides) {
        auto corner = [&](int64_t s, int64_t t) {
            int64_t c[3];
            c[side.axis] = side.level;
            c[side.a] = s;
            c[side.b] = t;
            return vertex(c[0], c[1], c[2]);
        };
        for (int64_t s = 0; s < n; ++s) {
            for (int64_t t = 0; t < n; ++t) {
                const int32_t p00 = corner(s, t), p10 = corner(s + 1, t);
                const int32_t p11 = corner(s + 1, t + 1), p01 = corner(s, t + 1);
                shape.faces.push_back({p00, p10, p11});
                shape.faces.push_back({p00, p11, p01});
            }
        }
    }
    return shape;
}

// rings latitude bands from the +y pole to the -y pole and 2 * rings segments around:
// 4 rings (rings - 1) triangles, fans at the poles and two triangles per cell between.
Shape make_sphere(int64_t rings)
{
    Shape shape;
    const int64_t segments = 2 * rings;
    const int32_t top = shape_add_point(shape, {0.0, 1.0, 0.0}, 0.5, 0.0);
    std::vector<std::vector<int32_t>> ring(static_cast<size_t>(rings + 1));
    for (int64_t i = 1; i < rings; ++i) {
        const double theta = pi * static_cast<double>(i) / static_cast<double>(rings);
        for (int64_t j = 0; j < segments; ++j) {
            const double phi = 2.0 * pi * static_cast<double>(j) / static_cast<double>(segments);
            const Point p{std::sin(theta) * std::cos(phi), std::cos(theta),
                          std::sin(theta) * std::sin(phi)};
            ring[static_cast<size_t>(i)].push_back(
                shape_add_point(shape, p, loop_coordinate(j, segments),
                                static_cast<double>(i) / static_cast<double>(rings)));
        }
    }
    const int32_t bottom = shape_add_point(shape, {0.0, -1.0, 0.0}, 0.5, 1.0);
    // Moving along j turns towards +z at phi = 0 and moving along i goes down, so (j, then i)
    // is the outward order.
    for (int64_t i = 0; i < rings; ++i) {
        for (int64_t j = 0; j < segments; ++j) {
            const size_t j0 = static_cast<size_t>(j);
            const size_t j1 = static_cast<size_t>((j + 1) % segments);
            if (i == 0) {
                const auto& below = ring[1];
                shape.faces.push_back({top, below[j1], below[j0]});
            } else if (i == rings - 1) {
                const auto& above = ring[static_cast<size_t>(i)];
                shape.faces.push_back({above[j0], above[j1], bottom});
            } else {
                const auto& above = ring[static_cast<size_t>(i)];
                const auto& below = ring[static_cast<size_t>(i + 1)];
                shape.faces.push_back({above[j0], above[j1], below[j1]});
                shape.faces.push_back({above[j0], below[j1], below[j0]});
            }
        }
    }
    return shape;
}

// A point of a closed curve with its unit tangent and a unit normal that turns smoothly and
// comes back to itself after one period.
struct CurveFrame {
    Point centre, tangent, normal;
};

// A tube of the given radius around a closed curve: along segments along the curve (parameter
// 0..1), around segments around it, two triangles per cell.
template <typename Curve>
Shape make_tube(const Curve& curve, double radius, int64_t along, int64_t around)
{
    Shape shape;
    for (int64_t i = 0; i < along; ++i) {
        const CurveFrame frame = curve(static_cast<double>(i) / static_cast<double>(along));
        // (normal, binormal, tangent) is right-handed, so stepping around (towards the
        // binormal) and then along the curve is the outward order.
        const Point binormal = cross(frame.tangent, frame.normal);
        for (int64_t j = 0; j < around; ++j) {
            const double theta = 2.0 * pi * static_cast<double>(j) / static_cast<double>(around);
            const Point p = frame.centre + (radius * std::cos(theta)) * frame.normal +
                            (radius * std::sin(theta)) * binormal;
            shape_add_point(shape, p, loop_coordinate(i, along), loop_coordinate(j, around));
        }
    }
    auto index = [&](int64_t i, int64_t j) {
        return static_cast<int32_t>((i % along) * around + (j % around));
    };
    for (int64_t i = 0; i < along; ++i) {
        for (int64_t j = 0; j < around; ++j) {
            shape.faces.push_back({index(i, j), index(i, j + 1), index(i + 1, j + 1)});
            shape.faces.push_back({index(i, j), index(i + 1, j + 1), index(i + 1, j)});
        }
    }
    return shape;
}

// around segments round the tube and about aspect times as many along it, so the cells come
// out near square; 2 along around triangles.
std::pair<int64_t, int64_t> tube_grid(int64_t wanted, double aspect)
{
    auto along_for = [aspect](int64_t around) {
        return std::max<int64_t>(3, std::llround(aspect * static_cast<double>(around)));
    };
    const int64_t around = nearest_grid(wanted, 3, [&](int64_t n) { return 2 * n * along_for(n); });
    return {along_for(around), around};
}

Shape make_torus(int64_t wanted, double ratio)
{
    const auto [along, around] = tube_grid(wanted, ratio);
    auto circle = [ratio](double t) {
        const double phi = 2.0 * pi * t;
        const Point radial{std::cos(phi), std::sin(phi), 0.0};
        return CurveFrame{ratio * radial, {-std::sin(phi), std::cos(phi), 0.0}, radial};
    };
    return make_tube(circle, 1.0, along, around);
}

// The (p, q) torus knot on a torus of radii 1 and 0.5 in the xy plane.
struct Knot {
    double p, q;
    static constexpr double major = 1.0, minor = 0.5;

    Point at(double t) const
    {
        const double a = 2.0 * pi * t;
        const double r = major + minor * std::cos(q * a);
        return {r * std::cos(p * a), r * std::sin(p * a), -minor * std::sin(q * a)};
    }
    CurveFrame operator()(double t) const
    {
        const double a = 2.0 * pi * t;
        const double r = major + minor * std::cos(q * a);
        const double dr = -minor * q * std::sin(q * a);
        const Point tangent =
            unit({dr * std::cos(p * a) - r * p * std::sin(p * a),
                  dr * std::sin(p * a) + r * p * std::cos(p * a), -minor * q * std::cos(q * a)});
        // The offset from the torus's core circle never runs along the tangent (it has no part
        // along the core's direction, the tangent always has), so it gives a normal without
        // the turning points a Frenet frame would have.
        const Point core{major * std::cos(p * a), major * std::sin(p * a), 0.0};
        const Point offset = at(t) - core;
        const Point normal = unit(offset - dot(offset, tangent) * tangent);
        return {at(t), tangent, normal};
    }
};

// The tube must not bend tighter than its radius nor come within its diameter of another part
// of the curve; returns the reason when it would.
std::string knot_check_tube(const Knot& knot, double tube, double& length)
{
    constexpr int64_t samples = 2048;
    std::vector<Point> points(samples);
    std::vector<double> arc(samples + 1, 0.0);
    for (int64_t i = 0; i < samples; ++i) {
        points[static_cast<size_t>(i)] =
            knot.at(static_cast<double>(i) / static_cast<double>(samples));
    }
    for (int64_t i = 0; i < samples; ++i) {
        const Point d = points[static_cast<size_t>((i + 1) % samples)] - points[size_t(i)];
        arc[static_cast<size_t>(i + 1)] = arc[static_cast<size_t>(i)] + std::sqrt(dot(d, d));
    }
    length = arc[samples];
    double curvature_max = 0.0;
    for (int64_t i = 0; i < samples; ++i) {
        const Point a = points[static_cast<size_t>((i + samples - 1) % samples)];
        const Point b = points[static_cast<size_t>(i)];
        const Point c = points[static_cast<size_t>((i + 1) % samples)];
        // Menger curvature of three neighbouring samples: 4 area / product of the sides.
        const double ab = std::sqrt(dot(b - a, b - a)), bc = std::sqrt(dot(c - b, c - b));
        const double ca = std::sqrt(dot(a - c, a - c));
        const Point n = cross(b - a, c - a);
        curvature_max = std::max(curvature_max, 2.0 * std::sqrt(dot(n, n)) / (ab * bc * ca));
    }
    if (tube * curvature_max >= 0.95) {
        return "the knot bends tighter than the tube is thick";
    }
    for (int64_t i = 0; i < samples; ++i) {
        for (int64_t j = i + 1; j < samples; ++j) {
            const double along = arc[static_cast<size_t>(j)] - arc[static_cast<size_t>(i)];
            if (std::min(along, length - along) <= pi * tube) {
                continue;
            }
            const Point d = points[static_cast<size_t>(j)] - points[static_cast<size_t>(i)];
            if (dot(d, d) < 4.2 * tube * tube) {
                return "two strands of the knot would touch";
            }
        }
    }
    return {};
}

Shape make_knot(int64_t wanted, const Options& options)
{
    const Knot knot{static_cast<double>(options.p), static_cast<double>(options.q)};
    double length = 0.0;
    const std::string trouble = knot_check_tube(knot, options.tube, length);
    if (!trouble.empty()) {
        char tube[32];
        std::snprintf(tube, sizeof tube, "%g", options.tube);
        fail_usage(std::string("--tube ") + tube + " is too thick for the (" +
                   std::to_string(options.p) + ", " + std::to_string(options.q) +
                   ") knot: " + trouble + "; choose a smaller --tube");
    }
    const auto [along, around] = tube_grid(wanted, length / (2.0 * pi * options.tube));
    return make_tube(knot, options.tube, along, around);
}

// Centres the shape on its bounding box and scales it so that its largest extent is size;
// positions are rounded to float only here.
ModelMesh shape_fit(const Shape& shape, double size)
{
    Point low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Point& p : shape.points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const Point centre = 0.5 * (low + high);
    const double extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    const double scale = size / extent;
    ModelMesh mesh;
    mesh.vertices.reserve(shape.points.size());
    for (size_t i = 0; i < shape.points.size(); ++i) {
        const Point p = scale * (shape.points[i] - centre);
        mesh.vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                                 static_cast<float>(p.z), static_cast<float>(shape.uvs[i].first),
                                 static_cast<float>(shape.uvs[i].second)});
    }
    mesh.faces = shape.faces;
    return mesh;
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that went away is a failed write, reported as such, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    const Options options = parse_options(argc, argv);
    Shape shape;
    if (options.shape == "cube") {
        shape = make_cube(nearest_grid(options.faces, 1, [](int64_t n) { return 12 * n * n; }));
    } else if (options.shape == "sphere") {
        shape =
            make_sphere(nearest_grid(options.faces, 2, [](int64_t n) { return 4 * n * (n - 1); }));
    } else if (options.shape == "torus") {
        shape = make_torus(options.faces, options.ratio);
    } else {
        shape = make_knot(options.faces, options);
    }
    const ModelMesh mesh = shape_fit(shape, options.size);

    if (options.output.empty()) {
        if (!model_mesh_write(mesh, stdout, {})) {
            std::fprintf(stderr, "rad-mkmodel: cannot write to standard output: %s\n",
                         std::strerror(errno != 0 ? errno : EIO));
            return 1;
        }
    } else {
        std::string error;
        if (!model_file_write(mesh, options.output, error)) {
            std::fprintf(stderr, "rad-mkmodel: %s\n", error.c_str());
            return 1;
        }
    }
    std::fprintf(stderr,
                 "rad-mkmodel: %s, %zu faces (%lld asked), %zu vertices, largest extent %g%s%s\n",
                 options.shape.c_str(), mesh.faces.size(), static_cast<long long>(options.faces),
                 mesh.vertices.size(), options.size, options.output.empty() ? "" : ", written to ",
                 options.output.c_str());
    return 0;
}
