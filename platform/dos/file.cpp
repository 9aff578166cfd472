// The check of a file before the program opens it for reading, on DOS: the names of DOS's
// character devices (CON, NUL, AUX, PRN, COM1 to COM4, LPT1 to LPT3, CLOCK$) open a device in
// every directory and with any extension, and CON would wait for the keyboard. It never opens.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

const char* const device_names[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                    "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

} // namespace

bool platform_file_check(const char* path, char* reason, size_t capacity)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    char stem[9];
    size_t n = 0;
    for (; base[n] != '\0' && base[n] != '.'; ++n) {
        if (n == sizeof stem - 1)
            return true; // longer than any device name
        const char c = base[n];
        stem[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    stem[n] = '\0';
    for (const char* device : device_names)
        if (std::strcmp(stem, device) == 0) {
            std::snprintf(reason, capacity, "it is the DOS device %s, not a regular file", device);
            return false;
        }
    return true;
}
