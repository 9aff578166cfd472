// The check of a file before the program opens it for reading, shared by both Linux backends:
// it looks at what the name is and never opens it, so nothing waits and no device is touched.
#include <sys/stat.h>

#include <cstdio>

#include "platform/platform.h"

bool platform_file_check(const char* path, char* reason, size_t capacity)
{
    struct stat status {};
    if (stat(path, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return true;
    const char* kind = S_ISFIFO(status.st_mode)   ? "a FIFO (named pipe)"
                       : S_ISCHR(status.st_mode)  ? "a character device"
                       : S_ISBLK(status.st_mode)  ? "a block device"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "neither a file nor a directory";
    std::snprintf(reason, capacity, "it is %s, not a regular file", kind);
    return false;
}
