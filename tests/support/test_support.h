// What the test programs share: loading a model without its progress messages, scratch
// directories, reading files, and running a built program as a user would. Nothing here writes
// outside the scratch directories it makes.
#pragma once

#include <string>

#include "object/object.h"

// Loads path into object with the progress messages dropped. On failure the object is empty,
// error (when given) receives the result's text, and the result is false.
bool test_load_model(Object3D& object, const std::string& path, std::string* error = nullptr);
