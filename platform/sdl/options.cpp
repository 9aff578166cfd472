// The window's command line: how the picture is shown (pixel shape, whole-number scaling) and
// whether presenting waits for the display, and the model the shared part of it names. Read
// once before the program starts; the program never sees an option, only the model found.
#include <string>

#include "platform/desktop/desktop.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

// The window's choices live in this one record: platform_startup hands its address to the shared
// command-line parser, and take_option writes to it through an untyped pointer. An option that is
// not given leaves its field at the initial value.
SdlSettings sdl_settings;

namespace {

// Declared ahead of its body because the table below stores its address.
DesktopTake take_option(void* backend_options, const std::string& option, const char* value,
                        std::string& error);

// The help here is only text: an option takes effect only when take_option matches its name. The
// default it states for --aspect must agree with the initial tall_pixels, since nothing here sets
// that field when the option is absent.
const DesktopProgram program = {
    "rad",
    "The renderer in a window: the model turns under a light that follows the mouse; Escape\n"
    "ends the run and prints the report.",
    "[--vsync] [--aspect 16:10|4:3] [--integer-scale]",
    "  --vsync            show every frame through SDL's renderer, waiting for the display\n"
    "                     each time (without it the frames come as fast as they can, the report\n"
    "                     is the renderer's rate, and rad scales the latest one into the window\n"
    "                     itself at most once per refresh of the display)\n"
    "  --aspect 16:10     square pixels: the 320 x 200 picture 16:10, circles round (default)\n"
    "  --aspect 4:3       the tall pixels of a 4:3 monitor of the time: the picture 4:3\n"
    "  --integer-scale    scale by whole numbers only, so every pixel is the same size\n",
    "\nControls:\n"
    "  mouse motion       moves the light: it shines from the side the mouse moves to\n"
    "  left drag          turns the object (left/right about y, up/down about z)\n"
    "  right drag         shifts the object\n"
    "  1 / 2              camera nearer / farther\n"
    "  3 / 4              focal length down / up (a wider / narrower view)\n"
    "  q / w              turn about z\n"
    "  a / s              turn about y\n"
    "  y / x              turn about x\n"
    "  Escape             ends the run and prints the report (so do closing the window and\n"
    "                     Ctrl+C in the terminal)\n"
    "  Alt+Enter          window / full screen\n"
    "  Ctrl+F10           frees the mouse pointer, which the window holds while it has focus;\n"
    "                     a click in the window holds it again\n"
    "  Print Screen       writes the picture to rad-0001.png, rad-0002.png, ... in the current\n"
    "                     folder (the 320 x 200 screen as an 8-bit palette PNG)\n",
    take_option};

// The return value tells the parser what was used up: the option alone, the option with its value,
// or nothing. With "--aspect 4:3" tall_pixels becomes true; with "--aspect 5:4" the settings stay
// as they were and error is filled, yet both return with_value.
DesktopTake take_option(void* backend_options, const std::string& option, const char* value,
                        std::string& error)
{
    // The cast holds only while platform_startup passes an SdlSettings; the compiler cannot check
    // it.
    SdlSettings& settings = *static_cast<SdlSettings*>(backend_options);
    if (option == "--vsync") {
        settings.vsync = true;
        return DesktopTake::flag;
    }
    if (option == "--integer-scale") {
        settings.integer_scale = true;
        return DesktopTake::flag;
    }
    if (option != "--aspect")
        return DesktopTake::unknown;
    // A std::string must not be built from a null pointer, so null is replaced first; value itself
    // is tested later to tell a missing value from a wrong one.
    const std::string text = value != nullptr ? value : "";
    if (text == "16:10")
        settings.tall_pixels = false;
    else if (text == "4:3")
        settings.tall_pixels = true;
    else if (value == nullptr)
        error = "--aspect needs a value, 16:10 or 4:3";
    else
        error = "--aspect takes 16:10 (square pixels) or 4:3 (tall pixels), not '" +
                desktop_printable(text) + "'";
    return DesktopTake::with_value;
}

} // namespace

// The model is opened last, because its choice comes from the parsed command line.
PlatformStartup platform_startup(int argc, char** argv)
{
    platform_process_startup("rad");
    desktop_parse_command(argc, argv, program, &sdl_settings);
    return desktop_open_model(desktop_command);
}
