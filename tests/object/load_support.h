// Helpers for the loader tests: fixture paths, scratch files of a test's own, and a load that
// keeps the progress messages and the result. They never touch files outside the
// fixtures directory and their own scratch directory.
#pragma once

#include "object/object.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

inline std::string fixture_path(const std::string& name)
{
    return std::string(RAD_FIXTURES_DIR) + "/object/" + name;
}

// A scratch directory of the loader tests.
struct ScratchDirectory : TestScratch {
    ScratchDirectory() : TestScratch("object") {}
};

// An object record that releases its arrays when the test ends, whether loaded or not.
struct ObjectHolder {
    Object3D object;
    ObjectHolder() { object_init_empty(&object); }
    ~ObjectHolder() { object_free(&object); }
    ObjectHolder(const ObjectHolder&) = delete;
    ObjectHolder& operator=(const ObjectHolder&) = delete;
};

struct LoadOutcome {
    bool loaded = false;
    bool degenerate = false; // the degenerate-vertex failure, not another one
    ObjectLoadFailure failure = ObjectLoadFailure::none;
    std::string error;  // the result's text
    std::string output; // every progress message, in order
};

// A sink that appends every message to a string.
inline void append_message(void* context, const char* text)
{
    static_cast<std::string*>(context)->append(text);
}

// Loads into the holder's record; the record must hold no arrays before the call.
inline LoadOutcome load_capturing(ObjectHolder& holder, const std::string& path)
{
    LoadOutcome outcome;
    static ObjectLoadResult result;
    const ObjectLoadSink sink{append_message, &outcome.output};
    Object3D* const loaded = object_load(&holder.object, path.c_str(), sink, result);
    outcome.loaded = loaded != nullptr;
    EXPECT_TRUE(loaded == nullptr || loaded == &holder.object);
    EXPECT_EQ(outcome.loaded, result.failure == ObjectLoadFailure::none) << result.text;
    outcome.failure = result.failure;
    outcome.degenerate = result.failure == ObjectLoadFailure::degenerate_vertex;
    outcome.error = result.text;
    return outcome;
}

// The messages of a successful load of `vertices` vertices and `faces` faces.
inline std::string load_messages(const std::string& path, int vertices, int faces)
{
    std::string text = "Load Object " + path + "\nGet size\nAlloc Object Memory\n";
    for (int i = 0; i < vertices; ++i)
        text += "read vertice " + std::to_string(i) + "\r";
    for (int i = 0; i < faces; ++i)
        text += "read face " + std::to_string(i) + "\r";
    return text;
}

// True when every array pointer, link, count and the flag word are those of an empty record.
inline bool object_is_empty(const Object3D& o)
{
    return o.faces == nullptr && o.face_normals == nullptr && o.vertex_normals == nullptr &&
           o.vertices == nullptr && o.vertex_marks == nullptr && o.plane_distances == nullptr &&
           o.tex_u == nullptr && o.tex_v == nullptr && o.vertex_intensities == nullptr &&
           o.transformed_vertices == nullptr && o.first_child == nullptr &&
           o.next_sibling == nullptr && o.parent == nullptr && o.flags == 0 && o.face_count == 0 &&
           o.vertex_count == 0;
}
