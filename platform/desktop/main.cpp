// The entry point of the Linux programs, rad and rad-headless; they differ only in the platform
// backend they link. The backend reads the command line, then the model is found (or a mesh
// converted) before the core starts on it.
#include "app/app.h"
#include "platform/desktop/desktop.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform_startup(argc, argv);
    return app_main(desktop_open_model(desktop_command));
}
