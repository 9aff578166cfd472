// What a host gives the freestanding C library: files by handle, and the end of the process.
// The DOS backend implements these through DOS calls; errors come back as errno values.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline constexpr int rt_host_stdout = 1;
inline constexpr int rt_host_stderr = 2;

enum class RtOpenMode { read, write };

// Each returns -1 and sets *error on failure.
int rt_host_open(const char* name, RtOpenMode mode, int* error);
int32_t rt_host_read(int handle, void* buffer, uint32_t length, int* error);
int32_t rt_host_write(int handle, const void* buffer, uint32_t length, int* error);
// whence: 0 from the start, 1 from the current position, 2 from the end; the result is the new
// position.
int32_t rt_host_seek(int handle, int32_t offset, int whence, int* error);
int rt_host_close(int handle);
[[noreturn]] void rt_host_exit(int status);
