// The entry point of both programs; they differ only in the platform backend they link.
#include "app/app.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform_startup(argc, argv);
    return app_main();
}
