// The mesh converter both rad-convert and the desktop programs use: reads a mesh in one of the
// formats assimp reads, stands it upright, merges, triangulates, filters and fits it into the
// mesh a model file holds, and reports what it did. It never hands back a face the loader would
// find degenerate or a vertex no face uses; it writes no file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/model_file.h"

// Fills much of the screen at the program's start-up pose (scale 2, 656 units from the eye,
// focal length 256: about 0.78 pixels per model unit), as the shipped model does.
inline constexpr double convert_default_size = 160.0;

// Which way the source's up points. from_file takes the file's own word (its metadata) where
// it has one and else its format's convention; keep leaves the coordinates as they are.
enum class ConvertUp { from_file, keep, x, y, z, minus_x, minus_y, minus_z };

struct ConvertOptions {
    std::string input;
    double size = convert_default_size;
    bool fit = true;
    bool flip_winding = false;
    ConvertUp up = ConvertUp::from_file;
};

// "x", "-z", "keep", ... as --up takes them; false for any other word. Defined here, so that
// a command line can be read without linking the converter.
inline bool convert_parse_up(const std::string& text, ConvertUp& up)
{
    static const struct {
        const char* word;
        ConvertUp up;
    } words[] = {{"x", ConvertUp::x},        {"y", ConvertUp::y},        {"z", ConvertUp::z},
                 {"-x", ConvertUp::minus_x}, {"-y", ConvertUp::minus_y}, {"-z", ConvertUp::minus_z},
                 {"+x", ConvertUp::x},       {"+y", ConvertUp::y},       {"+z", ConvertUp::z},
                 {"keep", ConvertUp::keep}};
    for (const auto& entry : words) {
        if (text == entry.word) {
            up = entry.up;
            return true;
        }
    }
    return false;
}
// The words convert_parse_up takes, for usage texts.
inline constexpr const char convert_up_words[] = "x|y|z|-x|-y|-z|keep";

// What was found and dropped on the way, for the report.
struct ConvertCounts {
    int64_t input_faces = 0, input_triangles = 0, input_polygons = 0, input_vertices = 0;
    int64_t points = 0, lines = 0, triangles = 0;
    int64_t repeated = 0, zero_area = 0, not_finite = 0;
    int64_t vertices_not_finite = 0, vertices_joined = 0, vertices_unused = 0;
    int64_t uv_out_of_range = 0;
    int64_t vertices_read = 0;
};

struct ConvertResult {
    ModelMesh mesh;
    ConvertCounts counts;
    ConvertUp up = ConvertUp::keep; // the axis that was turned to the screen's up
    std::string up_source;          // why that axis: "as asked", "the file says so", ...
};

// Where failures and progress go. Failures are one line, "program: message", on standard
// error, and end the process with status 1. A progress line that rewrites itself shows on
// standard error while it is a terminal.
void convert_set_program_name(const char* name);

// The whole conversion of options.input. On failure the process ends as said above.
ConvertResult convert_mesh(const ConvertOptions& options);

// A rotation that brings the given up axis to the screen's up (-y, since the screen's y runs
// down) and keeps the front towards the viewer; applied to one point.
void convert_turn_upright(ConvertUp up, double& x, double& y, double& z);

// The summary: what was read, dropped, joined and written, and the bounds. output names where
// the mesh went (a file name, or words such as "memory").
void convert_report(std::FILE* stream, const ConvertOptions& options, const ConvertResult& result,
                    const std::string& output);

// Clears the progress line, if one shows, so that the next message starts a line.
void convert_progress_clear();
// Shows the progress of a stage on the progress line (share in 0..1).
void convert_progress_show(const char* stage, double share);
