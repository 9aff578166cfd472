// rad-bench: the one place where rad's speed is measured. For every scene it runs the program's
// own start-up and frame step from the start-up pose with no input, and reports the whole frame
// and its stages, the frame's memory floor (the clear, the copy to video memory and one byte
// fill per span the frame filled), and Mesa's software OpenGL drawing the same mesh in the same
// poses; then the loading of a million-face file against reading it with strtof and strtol
// alone, and the peak memory of a start-up. It measures and prints, and never judges.
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/peer.h"
#include "display/display.h"
#include "platform/platform.h"
#include "raster/raster.h"
#include "scene/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The values come in by copy, so sorting leaves the caller's list in its measured order. An odd
// count gives the middle value; an even one gives the mean of the two middle ones, so 4, 1, 3, 2
// sorts to 1, 2, 3, 4 and yields 2.5. An empty list gives 0 instead of indexing into nothing.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Empty strings and an empty list carry meaning here: no json_path means no JSON file, no pictures
// means no PNGs, and no scenes means all of them.
struct Options {
    std::string json_path;
    std::string pictures;
    std::vector<std::string> scenes;
    int repetitions = 7;
    // A target, not a limit: run_scene turns it into a frame count of at least 5, so a slow scene
    // can take longer than this per repetition.
    double seconds_per_repetition = 0.15;
    bool peer = true;
    bool load = true;
};

// Does not return, so the callers carry on after it as if the option had been good. Both a bad
// option and --help come through here, print to standard error and exit with status 2.
[[noreturn]] void usage(const std::string& complaint)
{
    std::fprintf(stderr,
                 "rad-bench: %s\n"
                 "usage: rad-bench [--json FILE] [--scenes NAME,...] [--repetitions N] "
                 "[--seconds S] [--pictures DIR] [--no-peer] [--no-load]\n"
                 "scenes: shipped torus sphere knot200k knot1m bunny (default: all)\n",
                 complaint.c_str());
    std::exit(2);
}

Options parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Captures the loop's own i by reference, so taking a value also steps over it. With
        // --json at i = 1 the value is read from argv[2], i stays at 2, and the loop goes on at 3;
        // otherwise the file name would be parsed as an option.
        const auto value = [&]() -> std::string {
            if (i + 1 == argc)
                usage(option + " needs a value");
            return argv[++i];
        };
        if (option == "--json") {
            options.json_path = value();
        } else if (option == "--pictures") {
            options.pictures = value();
        } else if (option == "--scenes") {
            // The added comma ends the last name like the others, so the loop needs no special
            // case for it. "torus,,bunny" becomes "torus,,bunny,": torus is stored, the empty
            // piece is found with its comma at 0 and dropped, then bunny is stored.
            std::string list = value() + ",";
            for (size_t at = list.find(','); at != std::string::npos; at = list.find(',')) {
                if (at > 0)
                    options.scenes.push_back(list.substr(0, at));
                list.erase(0, at + 1);
            }
        } else if (option == "--repetitions") {
            // atoi gives 0 for text that does not start with a number, and the range check below
            // refuses that along with real out-of-range counts.
            options.repetitions = std::atoi(value().c_str());
            if (options.repetitions < 1 || options.repetitions > 101)
                usage("--repetitions needs a whole number from 1 to 101");
        } else if (option == "--seconds") {
            options.seconds_per_repetition = std::atof(value().c_str());
            // Written as a negated range because atof can return NaN, for which each comparison is
            // false; the negation turns that into a refusal.
            if (!(options.seconds_per_repetition > 0.0 && options.seconds_per_repetition <= 60.0))
                usage("--seconds needs a number above 0 and at most 60");
        } else if (option == "--no-peer") {
            options.peer = false;
        } else if (option == "--no-load") {
            options.load = false;
        } else if (option == "--help" || option == "-h") {
            usage("measures rad's frame, its floor, the OpenGL peer and loading");
        } else {
            usage("unknown option '" + option + "'");
        }
    }
    return options;
}

// --- Models ----------------------------------------------------------------------------------

struct Scene {
    // Used to match --scenes, to label the output and as the picture's file name.
    std::string name;
    std::string path;
    // A description of where the model came from, written to the JSON; the loading goes by path.
    std::string origin;
};

// The tools' own messages go to a log in the scratch directory.
std::string tool_log;

// Needs tool_log set first, which main does before making the models. The log is opened for
// appending, so the messages of earlier tools stay in it, and standard error follows standard
// output there. A shell that cannot be started counts as failure just like a non-zero exit of the
// tool.
bool run_tool(const std::string& command)
{
    const int status = std::system((command + " >>" + tool_log + " 2>&1").c_str());
    return status == 0;
}

// Writes the generated and converted models into the directory and returns the scenes in the order
// they will run. A scene that cannot be made is reported and left out, and the rest go on. The
// knot1m file, when made here, is also the one main loads for the loading measurement.
std::vector<Scene> make_scenes(const std::string& directory, const Options& options)
{
    const std::string mkmodel = RAD_MKMODEL;
    struct Made {
        const char* name;
        const char* arguments;
    };
    const Made made[] = {{"torus", "torus --faces 2300"},
                         {"sphere", "sphere --faces 20000"},
                         {"knot200k", "knot --faces 200000"},
                         {"knot1m", "knot --faces 1000000"}};
    // An empty list selects everything, which is how the default of all scenes works.
    const auto wanted = [&options](const std::string& name) {
        return options.scenes.empty() || std::find(options.scenes.begin(), options.scenes.end(),
                                                   name) != options.scenes.end();
    };
    std::vector<Scene> scenes;
    if (wanted("shipped"))
        scenes.push_back({"shipped", std::string(RAD_MODELS_DIR) + "/rad.3d", "models/rad.3d"});
    for (const Made& m : made) {
        if (!wanted(m.name))
            continue;
        const std::string path = directory + "/" + m.name + ".3d";
        if (!run_tool(mkmodel + " " + m.arguments + " --output " + path)) {
            std::printf("rad-bench: rad-mkmodel %s failed; scene %s skipped\n", m.arguments,
                        m.name);
            continue;
        }
        scenes.push_back({m.name, path, std::string("rad-mkmodel ") + m.arguments});
    }
    if (wanted("bunny")) {
        const std::string source = "/usr/share/glmark2/models/bunny.obj";
        const std::string path = directory + "/bunny.3d";
        // Checked before converting, so that a missing package gets a message saying how to
        // install it and not just a failed conversion.
        if (!std::filesystem::exists(source)) {
            std::printf("rad-bench: %s (Debian's glmark2-data) is not installed; bench/setup.sh "
                        "installs it; scene bunny skipped\n",
                        source.c_str());
        } else if (!run_tool(std::string(RAD_CONVERT) + " " + source + " " + path + " --up y")) {
            std::printf("rad-bench: rad-convert %s failed; scene bunny skipped\n", source.c_str());
        } else {
            scenes.push_back({"bunny", path, "glmark2-data's bunny.obj, rad-convert --up y"});
        }
    }
    return scenes;
}

// --- One scene's frames ------------------------------------------------------------------------

double stage_seconds[app_stage_count];
// The moment up to which the frame's time has already been charged to a stage.
Clock::time_point stage_mark;

// Charges the time since the last mark to the stage named in the call, then moves the mark. With
// the mark at 0 µs, a call for stage 0 at 10 µs and one for stage 1 at 25 µs, stage 0 gets 10 and
// stage 1 gets 15.
void stage_hook(int32_t stage)
{
    const Clock::time_point now = Clock::now();
    stage_seconds[stage] += std::chrono::duration<double>(now - stage_mark).count();
    // Reuses the reading taken above instead of asking the clock again, so no time falls between
    // two stages; the hook's own cost lands in the stage that follows.
    stage_mark = now;
}

// The spans of the recorded frames: where each starts in the back buffer, how long it is, its
// colour; frame_ends[f] is one past the last span of frame f.
struct SpanRecord {
    // Counted from the start of back_buffer, so the floor can replay the span with nothing but an
    // addition.
    uint32_t offset;
    // Sixteen bits because a full row of 320 pixels does not fit in eight.
    uint16_t length;
    uint8_t colour;
};
std::vector<SpanRecord> recorded_spans;
std::vector<size_t> frame_ends;
// The sum of the span lengths, so a pixel filled twice in a frame counts twice.
uint64_t recorded_pixels;

// Installed as raster_span_observer during run_scene's recording pass alone. The start must lie
// inside the current back buffer, since only its distance from the beginning is kept.
void record_span(uint8_t* start, int32_t length, uint8_t colour)
{
    recorded_spans.push_back(SpanRecord{static_cast<uint32_t>(start - back_buffer),
                                        static_cast<uint16_t>(length), colour});
    recorded_pixels += static_cast<uint64_t>(length);
}

struct SceneResult {
    std::string name;
    std::string origin;
    int32_t faces = 0;
    int32_t vertices = 0;
    int frames = 0;
    double visible = 0, spans = 0, pixels = 0; // per frame
    double frame_us = 0;
    double stage_us[app_stage_count] = {};
    double floor_us = 0;
    bool peer = false;
    // Meaningful only when peer is true; the printers show a dash or null otherwise.
    double peer_us = 0;
};

// Expects width bytes per row with no padding between rows. If the file cannot be opened, the
// picture is skipped and the measurements go on.
void write_picture(const std::string& path, const std::vector<uint8_t>& grey, int width, int height)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // setjmp returns 0 on the first pass. An error inside libpng jumps back here with another
    // value, which skips the writing and goes on to the clean-up below.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_bytep> rows;
        // libpng takes one pointer per row and wants them non-const, although writing only reads
        // the pixels; hence the cast.
        for (int row = 0; row < height; ++row)
            rows.push_back(const_cast<png_bytep>(grey.data() + static_cast<size_t>(row) * width));
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    }
    // Also reached when one of the structures could not be created; libpng accepts null pointers
    // here.
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The back buffer through the colour table, as the screen would show it, in grey levels.
void back_buffer_grey(std::vector<uint8_t>& grey)
{
    const uint8_t* colours = platform_colour_table();
    grey.resize(static_cast<size_t>(display_buffer_width) * display_buffer_height);
    for (size_t i = 0; i < grey.size(); ++i) {
        // A table entry is three bytes, and display_init's ramp gives red, green and blue the same
        // value, so the first byte stands for the grey level.
        const uint8_t c = colours[back_buffer[i] * 3];
        // Widens a 6-bit level to 8 bits by repeating its top two bits at the bottom, so the full
        // range is reached: 0 stays 0, 32 becomes 128 + 2 = 130, and 63 becomes 252 + 3 = 255.
        grey[i] = static_cast<uint8_t>((c << 2) | (c >> 4));
    }
}

// Runs the same frames in separate passes: a probe to choose their number, one that records spans
// and poses, one for the picture, then the timed repetitions and the peer. Recording stays out of
// the timed passes so that its cost is not measured. Returns false, with only the names filled in,
// when the scene cannot start.
bool run_scene(const Scene& scene, const Options& options, bool peer_ready, SceneResult& result)
{
    result.name = scene.name;
    result.origin = scene.origin;
    AppState state;
    if (!app_startup(state, scene.path.c_str(), ObjectLoadSink{})) {
        std::printf("rad-bench: cannot start on %s; scene %s skipped\n", scene.path.c_str(),
                    scene.name.c_str());
        app_release(state);
        return false;
    }
    result.faces = state.object->face_count;
    result.vertices = state.object->vertex_count;
    // Assigning this copy back before a pass restarts the run from the start-up state without
    // loading the file again.
    const AppState start = state;

    // As many frames per repetition as fill the time asked for, from 5 to 300.
    state = start;
    const Clock::time_point probe = Clock::now();
    for (int i = 0; i < 3; ++i)
        app_frame(state);
    const double probe_frame = seconds_since(probe) / 3;
    // With 0.15 s per repetition, a 1 ms frame gives 150 frames, a 0.1 ms frame would give 1500
    // and is held to 300, and a 50 ms frame would give 3 and is raised to 5.
    const int frames =
        std::clamp(static_cast<int>(options.seconds_per_repetition / probe_frame), 5, 300);
    result.frames = frames;

    // The frames once more with every span recorded, and the poses kept for the peer.
    recorded_spans.clear();
    // The records are globals and still hold the previous scene's frames, whose spans would
    // otherwise be replayed in this scene's floor.
    frame_ends.clear();
    recorded_pixels = 0;
    std::vector<Matrix4> poses;
    state = start;
    // The totals run on from earlier frames, so this pass's share is taken as a difference.
    const int64_t visible_before = faces_visible_total;
    const int64_t culled_before = faces_culled_total;
    raster_span_observer = record_span;
    for (int f = 0; f < frames; ++f) {
        app_frame(state);
        // Read after the frame, so poses[f] belongs to the spans that end at frame_ends[f].
        poses.push_back(state.object->transform);
        frame_ends.push_back(recorded_spans.size());
    }
    raster_span_observer = nullptr;
    // The totals can be halved together when they grow large; the share of visible faces stays.
    const double examined = static_cast<double>(faces_visible_total - visible_before) +
                            static_cast<double>(faces_culled_total - culled_before);
    // Scales the share of visible faces to the whole mesh: 600 visible out of 1000 examined on a
    // 2300-face object gives 1380. The test avoids dividing by zero when no face was examined.
    result.visible = examined > 0 ? static_cast<double>(faces_visible_total - visible_before) /
                                        examined * result.faces
                                  : 0.0;
    result.spans = static_cast<double>(recorded_spans.size()) / frames;
    result.pixels = static_cast<double>(recorded_pixels) / frames;
    std::vector<uint8_t> rad_picture;
    {
        // The first frame again, for the pictures.
        state = start;
        // Matches poses[0], the pose the peer draws for its half of the picture.
        app_frame(state);
        back_buffer_grey(rad_picture);
    }

    std::vector<double> totals, floors, stages[app_stage_count];
    app_stage_hook = stage_hook;
    for (int rep = 0; rep < options.repetitions; ++rep) {
        // Each repetition starts over, so all of them draw the frames whose spans were recorded
        // and their times can be compared.
        state = start;
        std::fill(std::begin(stage_seconds), std::end(stage_seconds), 0.0);
        const Clock::time_point begin = Clock::now();
        for (int f = 0; f < frames; ++f) {
            // Set anew for each frame, so the first stage is not charged for what happened before
            // its frame began.
            stage_mark = Clock::now();
            app_frame(state);
        }
        totals.push_back(seconds_since(begin) / frames);
        for (int s = 0; s < app_stage_count; ++s)
            stages[s].push_back(stage_seconds[s] / frames);

        // The floor: the same frames' unavoidable memory work and nothing else.
        const size_t buffer_bytes =
            static_cast<size_t>(screen_width) * static_cast<size_t>(screen_height);
        // The same byte count as back_buffer_present copies: the visible rows, not the whole back
        // buffer.
        const size_t shown_bytes =
            static_cast<size_t>(display_visible_rows) * back_buffer_row_bytes;
        const Clock::time_point floor_begin = Clock::now();
        // Declared outside the frame loop because frame_ends counts from the start of the
        // recording. With ends 3, 3, 5, frame 0 replays spans 0 to 2, frame 1 none, and frame 2
        // spans 3 and 4.
        size_t span = 0;
        for (int f = 0; f < frames; ++f) {
            std::memset(back_buffer, 0, buffer_bytes);
            for (; span < frame_ends[static_cast<size_t>(f)]; ++span) {
                const SpanRecord& s = recorded_spans[span];
                std::memset(back_buffer + s.offset, s.colour, s.length);
            }
            // Copies straight to video memory without calling platform_video_updated, so the floor
            // holds memory work alone.
            std::memcpy(video_memory, back_buffer, shown_bytes);
        }
        floors.push_back(seconds_since(floor_begin) / frames);
    }
    app_stage_hook = nullptr;
    result.frame_us = median(totals) * 1e6;
    // Each stage gets its own median, possibly from a different repetition than the others, so the
    // stages need not add up exactly to frame_us.
    for (int s = 0; s < app_stage_count; ++s)
        result.stage_us[s] = median(stages[s]) * 1e6;
    result.floor_us = median(floors) * 1e6;

    // Needs the object still loaded, so it comes before app_release. When the peer is not ready or
    // refuses the mesh, the scene keeps rad's figures and its picture shows rad alone.
    if (peer_ready && peer_upload(*state.object)) {
        result.peer = true;
        std::vector<double> peer_totals;
        peer_frame(poses[0], camera_distance, focal_length, light_dir); // warm-up
        for (int rep = 0; rep < options.repetitions; ++rep) {
            const Clock::time_point begin = Clock::now();
            for (const Matrix4& pose : poses)
                peer_frame(pose, camera_distance, focal_length, light_dir);
            peer_totals.push_back(seconds_since(begin) / frames);
        }
        result.peer_us = median(peer_totals) * 1e6;
        if (!options.pictures.empty()) {
            // The timed loop ended on the last pose, so the first one is drawn again to match
            // rad's picture.
            peer_frame(poses[0], camera_distance, focal_length, light_dir);
            std::vector<uint8_t> peer_grey;
            peer_picture(peer_grey);
            // rad on the left, the peer on the right, both 320 × 240.
            std::vector<uint8_t> pair(640 * 240);
            for (int row = 0; row < 240; ++row) {
                // Rows of the pair are 640 bytes apart: for row 1, rad's 320 bytes go to 640 and
                // the peer's to 960.
                std::memcpy(&pair[row * 640], &rad_picture[row * 320], 320);
                std::memcpy(&pair[row * 640 + 320], &peer_grey[row * 320], 320);
            }
            write_picture(options.pictures + "/" + scene.name + ".png", pair, 640, 240);
        }
    } else if (!options.pictures.empty()) {
        write_picture(options.pictures + "/" + scene.name + ".png", rad_picture, 320, 240);
    }

    // Frees the back buffer, so whatever reads or fills it, the floor included, must be finished
    // by now.
    display_shutdown();
    app_release(state);
    return true;
}

// --- Loading ---------------------------------------------------------------------------------

struct LoadResult {
    // Set at the very end of run_load. An early return can leave other fields filled in, so the
    // printers look at this first.
    bool done = false;
    std::string path;
    int32_t faces = 0, vertices = 0;
    // Millions of bytes, while the memory figures below are in units of 1,048,576 bytes.
    double file_mb = 0;
    double load_ms = 0, floor_ms = 0;
    double peak_mib = 0, arrays_mib = 0, list_mib = 0;
};

// Reading the file and converting its numbers with strtol and strtof, nothing more.
bool load_floor(const std::string& path, double& seconds)
{
    // The clock starts before the file is opened, so opening and reading count, as they do in the
    // time taken around object_load.
    const Clock::time_point begin = Clock::now();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<char> text;
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.insert(text.end(), chunk, chunk + got);
    std::fclose(file);
    // The conversions work on a C string, and this terminator is what stops them at the end of the
    // text.
    text.push_back('\0');
    char* at = text.data();
    // Passing the same pointer in and out moves it past each number. The text begins with the
    // vertex count and then the face count.
    const long vertices = std::strtol(at, &at, 0);
    const long faces = std::strtol(at, &at, 0);
    // Writes to volatile variables cannot be dropped, so the compiler has to keep the conversions
    // whose results nobody uses.
    volatile float sink_float = 0;
    volatile long sink_long = 0;
    // Five numbers per vertex, then three per face: 4 vertices and 2 faces mean 20 calls of strtof
    // and 6 of strtol. If the text runs out, the pointer stays put and the calls return 0.
    for (long i = 0; i < vertices * 5; ++i)
        sink_float = std::strtof(at, &at);
    for (long i = 0; i < faces * 3; ++i)
        sink_long = std::strtol(at, &at, 0);
    (void)sink_float;
    (void)sink_long;
    seconds = seconds_since(begin);
    return true;
}

// The context is the FILE pointer that run_load puts into the sink. The text is written as it
// comes, with no line end added.
void write_to_file(void* context, const char* text)
{
    std::fputs(text, static_cast<std::FILE*>(context));
}

// The highest resident size so far, which Linux reports in KiB. It never falls when memory is
// freed, so a difference of two readings shows only growth beyond the earlier peak.
double peak_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The start-up's peak memory first, while the process is still small: the load, the face list
// and a few frames. Then the load against its floor, the messages written to a file.
void run_load(const std::string& path, const std::string& directory, const Options& options,
              LoadResult& result)
{
    result.path = path;
    result.file_mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    const double before = peak_mib();
    AppState state;
    if (!app_startup(state, path.c_str(), ObjectLoadSink{})) {
        app_release(state);
        return;
    }
    for (int f = 0; f < 3; ++f)
        app_frame(state);
    // Read after three frames, so that memory first touched while drawing is included, and before
    // anything else in this function can raise the peak.
    result.peak_mib = peak_mib() - before;
    const Object3D& o = *state.object;
    result.faces = o.face_count;
    result.vertices = o.vertex_count;
    // Added up by hand, array by array, so an array added to the object or taken from it needs the
    // same change here and in vertex_bytes.
    const double face_bytes = sizeof(Face) + sizeof(Vector3) + sizeof(float);
    const double vertex_bytes =
        3 * sizeof(Vector3) + sizeof(uint8_t) + 3 * sizeof(int32_t) + sizeof(Vector3);
    result.arrays_mib = (face_bytes * o.face_count + vertex_bytes * o.vertex_count) / 1048576.0;
    // Goes by capacity and not by the number in use, because the reserved room is what the list
    // asks memory for.
    result.list_mib =
        (static_cast<double>(face_list.capacity) * (2 * sizeof(FaceRef) + 2 * sizeof(uint64_t)) +
         static_cast<double>(face_list.vertex_capacity) * sizeof(RasterVertex)) /
        1048576.0;
    display_shutdown();
    app_release(state);

    const std::string messages = directory + "/load-messages.txt";
    static ObjectLoadResult outcome;
    std::vector<double> loads, floors;
    // Held between 3 and 5 whatever was asked: 1 becomes 3 and the default 7 becomes 5.
    const int repetitions = std::max(3, std::min(options.repetitions, 5));
    for (int rep = 0; rep < repetitions; ++rep) {
        // Opening for writing empties the file, so each load writes its messages from the start.
        std::FILE* file = std::fopen(messages.c_str(), "w");
        if (file == nullptr)
            return;
        Object3D object;
        const Clock::time_point begin = Clock::now();
        const bool loaded =
            object_load(&object, path.c_str(), ObjectLoadSink{write_to_file, file}, outcome);
        // Closed before the time is taken, so flushing the buffered messages counts as part of the
        // load.
        std::fclose(file);
        loads.push_back(seconds_since(begin));
        if (!loaded)
            return;
        // Outside the timed stretch, and done before the floor so that the object's memory is not
        // held while the text is read.
        object_free(&object);
        double floor = 0;
        if (!load_floor(path, floor))
            return;
        floors.push_back(floor);
    }
    result.load_ms = median(loads) * 1e3;
    result.floor_ms = median(floors) * 1e3;
    result.done = true;
}

// --- Output ----------------------------------------------------------------------------------

const char* const stage_names[app_stage_count] = {"pose", "collect", "clear",
                                                  "sort", "draw",    "present"};

void print_table(const std::vector<SceneResult>& results, const LoadResult& load,
                 const std::string& peer_name, bool peer_ready, const Options& options)
{
    std::printf("\nrad-bench: medians of %d repetitions; each repetition runs the program's frames "
                "from the start-up pose, no input\n",
                options.repetitions);
    // peer_name is the renderer when the peer runs and the reason for its absence otherwise. The
    // joined strings live until the end of the statement, which is long enough for printf.
    std::printf("peer: %s\n\n", peer_ready ? ("OSMesa, renderer " + peer_name).c_str()
                                           : ("none (" + peer_name + ")").c_str());
    // The widths here and in the row formats below have to change together, or the columns drift
    // apart.
    std::printf("%-9s %8s %8s %7s %7s %4s | %9s %7s | %7s %7s %7s %7s %7s %7s | %8s %6s | %9s "
                "%7s\n",
                "scene", "faces", "visible", "spans", "pixels", "fr", "frame us", "fps", "pose",
                "collect", "clear", "sort", "draw", "present", "floor us", "xfloor", "peer us",
                "peer/rad");
    for (const SceneResult& r : results) {
        std::printf("%-9s %8d %8.0f %7.0f %7.0f %4d | %9.1f %7.0f |", r.name.c_str(), r.faces,
                    r.visible, r.spans, r.pixels, r.frames, r.frame_us, 1e6 / r.frame_us);
        for (double us : r.stage_us)
            std::printf(" %7.1f", us);
        // With a frame of 500 µs and a floor of 200 µs, xfloor shows 2.50.
        std::printf(" | %8.1f %6.2f |", r.floor_us, r.frame_us / r.floor_us);
        // The peer's time over rad's, so a value above 1 means that rad was faster.
        if (r.peer)
            std::printf(" %9.1f %7.2f\n", r.peer_us, r.peer_us / r.frame_us);
        else
            std::printf(" %9s %7s\n", "-", "-");
    }
    if (load.done) {
        std::printf("\nload %s: %d faces, %d vertices, %.1f MB\n", load.path.c_str(), load.faces,
                    load.vertices, load.file_mb);
        std::printf("  object_load %.1f ms (messages to a file), floor (read + strtof/strtol) "
                    "%.1f ms: %.2f x floor\n",
                    load.load_ms, load.floor_ms, load.load_ms / load.floor_ms);
        std::printf("  peak memory of start-up and 3 frames %.1f MiB; object arrays %.1f MiB + "
                    "face list %.1f MiB = %.1f MiB; peak - both = %.1f MiB\n",
                    load.peak_mib, load.arrays_mib, load.list_mib, load.arrays_mib + load.list_mib,
                    load.peak_mib - load.arrays_mib - load.list_mib);
    }
}

void write_json(const std::string& path, const std::vector<SceneResult>& results,
                const LoadResult& load, const std::string& peer_name, bool peer_ready,
                const Options& options)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "rad-bench: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
    // Makes a JSON string: quotes and backslashes get a backslash in front, and control characters
    // are dropped.
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            // The cast keeps the bytes of UTF-8 text, which are negative where char is signed and
            // would be dropped as control characters.
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
        return out + "\"";
    };
    std::fprintf(file, "{\n  \"repetitions\": %d,\n  \"peer\": %s,\n  \"scenes\": [\n",
                 options.repetitions, peer_ready ? quoted(peer_name).c_str() : "null");
    for (size_t i = 0; i < results.size(); ++i) {
        const SceneResult& r = results[i];
        std::fprintf(file,
                     "    {\"scene\": %s, \"origin\": %s, \"faces\": %d, \"vertices\": %d, "
                     "\"frames_per_repetition\": %d, \"visible_faces\": %.1f, \"spans\": %.1f, "
                     "\"pixels\": %.1f, \"frame_us\": %.2f, \"fps\": %.1f, \"stages_us\": {",
                     quoted(r.name).c_str(), quoted(r.origin).c_str(), r.faces, r.vertices,
                     r.frames, r.visible, r.spans, r.pixels, r.frame_us, 1e6 / r.frame_us);
        for (int s = 0; s < app_stage_count; ++s)
            std::fprintf(file, "%s\"%s\": %.2f", s == 0 ? "" : ", ", stage_names[s], r.stage_us[s]);
        std::fprintf(file, "}, \"floor_us\": %.2f, \"frame_over_floor\": %.3f", r.floor_us,
                     r.frame_us / r.floor_us);
        // Both keys are written either way, with null when there is no peer, so a reader finds the
        // same fields in each scene.
        if (r.peer)
            std::fprintf(file, ", \"peer_us\": %.2f, \"peer_over_rad\": %.3f", r.peer_us,
                         r.peer_us / r.frame_us);
        else
            std::fprintf(file, ", \"peer_us\": null, \"peer_over_rad\": null");
        // JSON allows no comma after the last element, so the last scene gets none.
        std::fprintf(file, "}%s\n", i + 1 < results.size() ? "," : "");
    }
    std::fprintf(file, "  ],\n  \"load\": ");
    if (load.done)
        std::fprintf(file,
                     "{\"file\": %s, \"faces\": %d, \"vertices\": %d, \"file_mb\": %.2f, "
                     "\"load_ms\": %.2f, \"floor_ms\": %.2f, \"load_over_floor\": %.3f, "
                     "\"peak_mib\": %.2f, \"object_arrays_mib\": %.2f, \"face_list_mib\": %.2f}\n",
                     quoted(load.path).c_str(), load.faces, load.vertices, load.file_mb,
                     load.load_ms, load.floor_ms, load.load_ms / load.floor_ms, load.peak_mib,
                     load.arrays_mib, load.list_mib);
    else
        std::fprintf(file, "null\n");
    std::fprintf(file, "}\n");
    std::fclose(file);
}

} // namespace

// Order matters here: the scratch directory and log exist before the tools run, loading comes
// before the scenes so that their memory does not hide its peak, and the directory is removed only
// when all results are written.
int main(int argc, char** argv)
{
    const Options options = parse_options(argc, argv);
    // rad-headless's process set-up (signals, the check of standard output). The shipped model
    // is named so that nothing is looked for in the current folder; each scene below starts a
    // run of its own, so the model found is not used.
    char shipped_model[] = RAD_MODELS_DIR "/rad.3d";
    char* startup_arguments[] = {argv[0], shipped_model};
    platform_startup(2, startup_arguments);
    // The process number keeps two runs at the same time out of each other's files.
    const std::string directory =
        (std::filesystem::temp_directory_path() / ("rad-bench-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(directory);
    tool_log = directory + "/tools.log";
    if (!options.pictures.empty())
        std::filesystem::create_directories(options.pictures);

    std::printf("rad-bench: making the models in %s\n", directory.c_str());
    // Pushes the line out before a long step, so progress is visible even when the output goes to
    // a pipe or file.
    std::fflush(stdout);
    const std::vector<Scene> scenes = make_scenes(directory, options);

    LoadResult load;
    if (options.load) {
        std::string path = directory + "/knot1m.3d";
        // The model is already there when the knot1m scene was made; with --scenes torus, for
        // example, it has to be made now.
        if (!std::filesystem::exists(path)) {
            run_tool(std::string(RAD_MKMODEL) + " knot --faces 1000000 --output " + path);
        }
        std::printf("rad-bench: loading %s\n", path.c_str());
        std::fflush(stdout);
        run_load(path, directory, options, load);
    }

    std::string peer_name;
    bool peer_ready = false;
    if (options.peer)
        peer_ready = peer_start(peer_name);
    else
        peer_name = "--no-peer";

    std::vector<SceneResult> results;
    for (const Scene& scene : scenes) {
        std::printf("rad-bench: scene %s\n", scene.name.c_str());
        std::fflush(stdout);
        SceneResult result;
        // A scene that could not start leaves no row, so the tables hold measured scenes alone.
        if (run_scene(scene, options, peer_ready, result))
            results.push_back(result);
    }
    if (peer_ready)
        peer_stop();

    print_table(results, load, peer_name, peer_ready, options);
    if (!options.json_path.empty())
        write_json(options.json_path, results, load, peer_name, peer_ready, options);
    // Takes the models, the tools' log and the load messages with it.
    std::filesystem::remove_all(directory);
    return 0;
}
