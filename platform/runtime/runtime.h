// The small C library of the freestanding builds (DOS, later the web page): formatted printing,
// the allocator, the array sort, the mathematical functions and string functions, under rt_
// names so that a Linux test can link them beside glibc and compare. Nothing here knows a host:
// files and the exit come through the hooks in runtime_host.h.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Formatted printing with glibc's output for every conversion the program uses (d i u x X o c
// s p f F e E g G %, flags - + space # 0, width, precision, * and the hh h l ll z j t sizes).
// Floating-point values are converted exactly and rounded to nearest, ties to even, as glibc
// does. Each piece of output goes to sink; the result is the number of characters formed.
using RtSink = void (*)(void* context, const char* text, size_t length);
int rt_vformat(RtSink sink, void* context, const char* format, va_list arguments);
int rt_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);
int rt_snprintf(char* buffer, size_t size, const char* format, ...);

// sin, cos and atan2 evaluated in double-double arithmetic and rounded once, so the result is
// the double nearest the true value, for every finite argument (sin and cos reduce by pi/2
// exactly enough all the way to the largest double).
double rt_sin(double x);
double rt_cos(double x);
double rt_atan2(double y, double x);

// A stable merge sort with glibc's order of comparisons: top-down halves, the left element
// taken on a tie. scratch holds count × size bytes.
void rt_merge_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*),
                   void* scratch);

// First-fit allocator over one arena, 16-byte aligned blocks, neighbours merged on release.
void rt_heap_init(void* arena, size_t size);
void* rt_malloc(size_t size);
void rt_free(void* block);
size_t rt_heap_free_bytes();
