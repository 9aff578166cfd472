// The entry point of every program with a main: rad and rad-headless on Linux, RAD.EXE on DOS.
// They differ only in the platform backend they link, which reads the command line and finds
// the model (or converts a mesh) before the core starts on what it found.
#include "app/app.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    return app_main(platform_startup(argc, argv));
}
