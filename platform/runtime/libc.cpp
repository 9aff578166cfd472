// The C library surface of the freestanding builds, over the rt_ functions and the host hooks:
// files with a read buffer, standard output as a DOS text stream, errno and glibc's texts for
// it, the allocator, byte and string functions and the allocation operators. qsort and the
// mathematical functions are in c_sort_math.cpp, which the page links too.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/runtime/runtime.h"
#include "platform/runtime/runtime_host.h"

namespace {

// Failing calls store their code here and successful ones leave it alone, so a value other than 0
// may stem from an earlier call. There is one cell for the whole process.
int error_value = 0;

// The buffer is part of FILE itself, so the eight slots and the two standard streams take 10 ×
// 16384 = 163840 bytes of static storage, and opening a file allocates nothing.
constexpr size_t file_buffer_size = 16384;
constexpr int file_slots = 8;

} // namespace

// One buffer serves either direction, as writing decides. For a writer, buffered counts the bytes
// still to go to the host and taken stays 0. For a reader, taken <= buffered holds, and the
// difference is read-ahead the caller has not seen.
struct FILE {
    int handle;
    bool open;
    // Must be checked before flush_output: on a reader, buffered counts read-ahead, which a flush
    // would try to write to the file.
    bool writing;
    bool text; // line feeds go out as CR LF
    bool eof;
    // Stays set until fopen reuses the slot; fseek clears eof but not this.
    bool error;
    uint32_t position; // of the next byte the caller sees
    uint32_t buffered; // bytes in buffer
    uint32_t taken;    // of those, already handed out
    char buffer[file_buffer_size];
};

namespace {

// The standard streams lie outside file_slot, so fopen cannot hand them out.
FILE standard_output = {rt_host_stdout, true, true, true, false, false, 0, 0, 0, {}};
FILE standard_error = {rt_host_stderr, true, true, true, false, false, 0, 0, 0, {}};
FILE file_slot[file_slots];

// Empties the buffer into the host, going round again after a partial write. On failure the
// unwritten bytes are dropped, so buffered is 0 on both ways out and put_bytes has room to go on.
bool flush_output(FILE* file)
{
    uint32_t done = 0;
    while (done < file->buffered) {
        int error = 0;
        const int32_t n =
            rt_host_write(file->handle, file->buffer + done, file->buffered - done, &error);
        // A write that takes no bytes without reporting an error is treated as a full disk;
        // looping on it would never end.
        if (n <= 0) {
            file->error = true;
            error_value = n < 0 ? error : ENOSPC;
            file->buffered = 0;
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    file->buffered = 0;
    return true;
}

// Makes room before storing, so a full buffer goes out when the next byte arrives. The position
// counts the caller's bytes and leaves out the carriage returns added for text streams.
void put_bytes(FILE* file, const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (file->text && bytes[i] == '\n') {
            // Room for both bytes is made at once, so the line feed below needs no check of its
            // own: with 16383 bytes buffered, 16383 + 2 > 16384 flushes first and the pair starts
            // at 0.
            if (file->buffered + 2 > file_buffer_size)
                flush_output(file);
            file->buffer[file->buffered++] = '\r';
        } else if (file->buffered + 1 > file_buffer_size) {
            flush_output(file);
        }
        file->buffer[file->buffered++] = bytes[i];
        ++file->position;
    }
}

// Adapter that lets rt_vformat print into a stream: the context it passes through is the FILE.
void sink_file(void* context, const char* text, size_t length)
{
    put_bytes(static_cast<FILE*>(context), text, length);
}

// Standard output and standard error go out when a line is complete (and when the buffer is
// full or the process ends), as a C library's line-buffered streams do: progress lines that end
// in a carriage return alone wait for the next line end instead of costing a DOS call each.
void finish_write(FILE* file, bool line_complete)
{
    if ((file == &standard_output || file == &standard_error) && line_complete)
        flush_output(file);
}

bool has_line_feed(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n')
            return true;
    return false;
}

} // namespace

extern "C" {

FILE* stdout = &standard_output;
FILE* stderr = &standard_error;

// Hands out the address rather than the value, so that a caller can also set or clear the error.
int* rt_errno_location()
{
    return &error_value;
}

// The casts only satisfy the C signature: the known texts are literals and must not be written to.
// An unknown code is formatted into a static buffer, which the next unknown code overwrites.
char* strerror(int error)
{
    switch (error) {
    case 0:
        return const_cast<char*>("Success");
    case ENOENT:
        return const_cast<char*>("No such file or directory");
    case EIO:
        return const_cast<char*>("Input/output error");
    case EBADF:
        return const_cast<char*>("Bad file descriptor");
    case ENOMEM:
        return const_cast<char*>("Cannot allocate memory");
    case EACCES:
        return const_cast<char*>("Permission denied");
    case EEXIST:
        return const_cast<char*>("File exists");
    case ENOTDIR:
        return const_cast<char*>("Not a directory");
    case EISDIR:
        return const_cast<char*>("Is a directory");
    case EINVAL:
        return const_cast<char*>("Invalid argument");
    case EMFILE:
        return const_cast<char*>("Too many open files");
    case ENOSPC:
        return const_cast<char*>("No space left on device");
    case ERANGE:
        return const_cast<char*>("Numerical result out of range");
    default: {
        // The longest case, "Unknown error -2147483648", takes 26 bytes with its terminator.
        static char text[32];
        rt_snprintf(text, sizeof text, "Unknown error %d", error);
        return text;
    }
    }
}

// Looks only at the first letter of the mode, so "r" and "rb" act alike, and anything but r or w
// fails with EINVAL.
FILE* fopen(const char* name, const char* mode)
{
    const bool write = mode[0] == 'w';
    if (mode[0] != 'r' && !write) {
        error_value = EINVAL;
        return nullptr;
    }
    FILE* file = nullptr;
    // A slot is found before the host opens anything, so running out of slots leaves no handle to
    // close. The slot is marked open only after the host succeeds, so a failed open leaves it
    // free.
    for (FILE& slot : file_slot)
        if (!slot.open) {
            file = &slot;
            break;
        }
    if (file == nullptr) {
        error_value = EMFILE;
        return nullptr;
    }
    int error = 0;
    const int handle = rt_host_open(name, write ? RtOpenMode::write : RtOpenMode::read, &error);
    if (handle < 0) {
        error_value = error;
        return nullptr;
    }
    file->handle = handle;
    file->open = true;
    file->writing = write;
    file->text = false; // files are read and written as they are, as on Linux
    file->eof = false;
    file->error = false;
    file->position = 0;
    file->buffered = 0;
    file->taken = 0;
    return file;
}

// The handle is closed and the slot released even if the last flush fails; the result still
// reports it. For a small file this flush may be the first real write, so a full disk can show up
// only here.
int fclose(FILE* file)
{
    int result = 0;
    if (file->writing && !flush_output(file))
        result = EOF;
    if (rt_host_close(file->handle) != 0)
        result = EOF;
    file->open = false;
    return result;
}

// Refills the buffer as often as needed and returns whole items. With 10 bytes left, a request for
// 3 items of 4 copies all 10, advances the position by 10 and returns 10 / 4 = 2.
size_t fread(void* buffer, size_t size, size_t count, FILE* file)
{
    if (size == 0 || count == 0)
        return 0;
    const size_t wanted = size * count;
    char* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < wanted) {
        if (file->taken == file->buffered) {
            int error = 0;
            const int32_t n = rt_host_read(file->handle, file->buffer, file_buffer_size, &error);
            if (n < 0) {
                file->error = true;
                error_value = error;
                break;
            }
            // End of file is noted when the host has nothing more to give, so reading exactly up
            // to the last byte does not set eof yet; the next read does.
            if (n == 0) {
                file->eof = true;
                break;
            }
            file->buffered = static_cast<uint32_t>(n);
            file->taken = 0;
        }
        size_t n = file->buffered - file->taken;
        if (n > wanted - got)
            n = wanted - got;
        memcpy(out + got, file->buffer + file->taken, n);
        file->taken += static_cast<uint32_t>(n);
        file->position += static_cast<uint32_t>(n);
        got += n;
    }
    return got / size;
}

// Reports all or nothing, from the stream's error flag. Success means the bytes were accepted into
// the buffer, not that they have reached the host.
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* file)
{
    put_bytes(file, static_cast<const char*>(buffer), size * count);
    finish_write(file, has_line_feed(static_cast<const char*>(buffer), size * count));
    return file->error ? 0 : count;
}

int fputs(const char* text, FILE* file)
{
    const size_t length = strlen(text);
    put_bytes(file, text, length);
    finish_write(file, has_line_feed(text, length));
    return file->error ? EOF : 0;
}

int fputc(int c, FILE* file)
{
    const char byte = static_cast<char>(c);
    put_bytes(file, &byte, 1);
    finish_write(file, byte == '\n');
    // Returned as an unsigned value so that byte 0xFF gives 255 and cannot be taken for EOF.
    return file->error ? EOF : static_cast<unsigned char>(byte);
}

int putchar(int c)
{
    return fputc(c, stdout);
}

int puts(const char* text)
{
    fputs(text, stdout);
    // The result of fputs needs no test: the error flag it would set is still set when fputc looks
    // at it.
    return fputc('\n', stdout) == EOF ? EOF : 0;
}

// A null file means standard output here. For a stream open for reading it does nothing and
// succeeds.
int fflush(FILE* file)
{
    if (file == nullptr)
        file = stdout;
    return !file->writing || flush_output(file) ? 0 : EOF;
}

int ferror(FILE* file)
{
    return file->error ? 1 : 0;
}

int feof(FILE* file)
{
    return file->eof ? 1 : 0;
}

int fseek(FILE* file, long offset, int whence)
{
    // Pending bytes belong at the old place, so they must go out before the host moves.
    if (file->writing && !flush_output(file))
        return -1;
    int error = 0;
    int32_t target = static_cast<int32_t>(offset);
    // The host's own position is ahead by the unread part of the buffer, so a relative seek is
    // made absolute. After 10 bytes taken from a buffer of 16384, a seek by 5 goes to 15, not
    // 16389.
    if (whence == SEEK_CUR) {
        target = static_cast<int32_t>(file->position) + target;
        whence = SEEK_SET;
    }
    const int32_t at = rt_host_seek(file->handle, target, whence, &error);
    if (at < 0) {
        error_value = error;
        return -1;
    }
    // Taking the place the host reports lets ftell give the file's length after a seek to its end.
    // The read-ahead is from the old place and is discarded.
    file->position = static_cast<uint32_t>(at);
    file->buffered = 0;
    file->taken = 0;
    file->eof = false;
    return 0;
}

long ftell(FILE* file)
{
    return static_cast<long>(file->position);
}

// Whether a line is complete is judged from the format, not from the expanded text. The returned
// count leaves out added carriage returns and does not show a write error; ferror does.
int vfprintf(FILE* file, const char* format, va_list arguments)
{
    const int n = rt_vformat(sink_file, file, format, arguments);
    finish_write(file, has_line_feed(format, strlen(format)));
    return n;
}

int vprintf(const char* format, va_list arguments)
{
    return vfprintf(stdout, format, arguments);
}

int printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = vfprintf(stdout, format, arguments);
    va_end(arguments);
    return n;
}

int fprintf(FILE* file, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = vfprintf(file, format, arguments);
    va_end(arguments);
    return n;
}

// Returns the length of the whole text even when it was cut, so a result of size or more means it
// did not fit.
int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments)
{
    return rt_vsnprintf(buffer, size, format, arguments);
}

int snprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = rt_vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return n;
}

void* malloc(size_t size)
{
    void* block = rt_malloc(size);
    if (block == nullptr)
        error_value = ENOMEM;
    return block;
}

void* calloc(size_t count, size_t size)
{
    // Rejects a product that would wrap: with a 32-bit size_t, 0x40000001 items of 4 bytes would
    // come out as 4. The test for 0 keeps the division valid.
    if (size != 0 && count > static_cast<size_t>(-1) / size)
        return nullptr;
    void* block = malloc(count * size);
    if (block != nullptr)
        memset(block, 0, count * size);
    return block;
}

void free(void* block)
{
    rt_free(block);
}

// Flushes the two standard streams, so an unfinished line still appears. Files from fopen are not
// flushed here; their callers close them first.
void exit(int status)
{
    fflush(stdout);
    fflush(stderr);
    rt_host_exit(status);
}

void abort()
{
    fputs("abnormal program termination\n", stdout);
    exit(3);
}

int abs(int value)
{
    return value < 0 ? -value : value;
}

long labs(long value)
{
    return value < 0 ? -value : value;
}

void* memset(void* destination, int value, size_t count)
{
    unsigned char* d = static_cast<unsigned char*>(destination);
    const unsigned char v = static_cast<unsigned char>(value);
    // Whole words where the pointer allows: the back buffer is cleared every frame.
    while (count > 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
        *d++ = v;
        --count;
    }
    // Repeats the byte in all four places: 0xAB becomes 0xABABABAB.
    const uint32_t word = v * 0x01010101u;
    uint32_t* w = reinterpret_cast<uint32_t*>(d);
    for (; count >= 4; count -= 4)
        *w++ = word;
    d = reinterpret_cast<unsigned char*>(w);
    while (count-- > 0)
        *d++ = v;
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count)
{
    unsigned char* d = static_cast<unsigned char*>(destination);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    // Joining the addresses with | tests both at once: a low bit set in either one means copying
    // by bytes. Both loops run upwards, which memmove relies on.
    if (((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(s)) & 3) == 0) {
        uint32_t* dw = reinterpret_cast<uint32_t*>(d);
        const uint32_t* sw = reinterpret_cast<const uint32_t*>(s);
        for (; count >= 4; count -= 4)
            *dw++ = *sw++;
        d = reinterpret_cast<unsigned char*>(dw);
        s = reinterpret_cast<const unsigned char*>(sw);
    }
    while (count-- > 0)
        *d++ = *s++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t count)
{
    unsigned char* d = static_cast<unsigned char*>(destination);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    if (d == s || count == 0)
        return destination;
    // Copying upwards is right when the destination lies below the source, since each piece is
    // read before it is overwritten; two different aligned addresses are at least a word apart, so
    // this holds for words too.
    if (d < s || d >= s + count)
        return memcpy(destination, source, count);
    // The destination starts inside the source, so the copy runs from the end; going upwards would
    // overwrite source bytes not yet read.
    while (count-- > 0)
        d[count] = s[count];
    return destination;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

void* memchr(const void* block, int value, size_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < count; ++i)
        if (p[i] == static_cast<unsigned char>(value))
            return const_cast<unsigned char*>(p + i);
    return nullptr;
}

size_t strlen(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

int strcmp(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int strncmp(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i] || a[i] == '\0')
            return static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    }
    return 0;
}

char* strchr(const char* text, int c)
{
    for (;; ++text) {
        // Tested before the end of the text, so searching for 0 finds the terminator.
        if (*text == static_cast<char>(c))
            return const_cast<char*>(text);
        if (*text == '\0')
            return nullptr;
    }
}

// Static objects with destructors register here; the process ends without running them.
int __cxa_atexit(void (*)(void*), void*, void*)
{
    return 0;
}

// Compiled code passes this symbol's address to __cxa_atexit, so it must exist to link; its value
// is not used here.
void* __dso_handle = nullptr;

void __cxa_pure_virtual()
{
    fputs("pure virtual function called\n", stdout);
    exit(3);
}

} // extern "C"

const std::nothrow_t std::nothrow{};

// A size of 0 becomes 1, so that it asks for a real block. Failure comes back as null, without
// setting errno as malloc does.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return rt_malloc(size == 0 ? 1 : size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return rt_malloc(size == 0 ? 1 : size);
}

// Without exceptions a failed plain new cannot be reported to its caller: the process ends.
void* operator new(size_t size)
{
    void* block = rt_malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        fputs("out of memory\n", stdout);
        exit(1);
    }
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    rt_free(block);
}

void operator delete[](void* block) noexcept
{
    rt_free(block);
}

void operator delete(void* block, size_t) noexcept
{
    rt_free(block);
}

// The size is not needed: all forms of new and delete, like malloc and free, share the rt_malloc
// heap.
void operator delete[](void* block, size_t) noexcept
{
    rt_free(block);
}
