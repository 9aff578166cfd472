// The shared test helpers. They write only inside scratch directories of their own.
#include "support/test_support.h"

bool test_load_model(Object3D& object, const std::string& path, std::string* error)
{
    // Several kilobytes: kept off the stack.
    static ObjectLoadResult result;
    const bool loaded = object_load(&object, path.c_str(), ObjectLoadSink{}, result) != nullptr;
    if (!loaded && error != nullptr)
        *error = result.text;
    return loaded;
}
