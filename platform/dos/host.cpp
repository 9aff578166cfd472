// Files and the console through DOS (int 21h), for the runtime's stdio: names and data pass
// through the transfer buffer below 1 MiB; DOS error codes become errno values.
#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime_host.h"

namespace {

int errno_of_dos(uint32_t code)
{
    switch (code & 0xFFFF) {
    case 2:
    case 3:
        return ENOENT;
    case 4:
        return EMFILE;
    case 5:
        return EACCES;
    case 6:
        return EBADF;
    case 8:
        return ENOMEM;
    case 0x50:
        return EEXIST;
    default:
        return EIO;
    }
}

// A directory opened for reading: DOS refuses to open one, while on Linux the open succeeds and
// the first read fails; this handle, which no DOS handle can be, reads as that failure, so the
// loader's message is the Linux build's.
constexpr int directory_handle = 0x10000;

DosRegisters registers_for(uint32_t ax)
{
    DosRegisters r{};
    r.eax = ax;
    r.ds = dos_boot->buffer_segment;
    r.es = dos_boot->buffer_segment;
    return r;
}

// Whether the name in the transfer buffer is a directory's.
bool buffer_names_directory()
{
    DosRegisters r = registers_for(0x4300);
    r.edx = 0;
    dos_call(0x21, r);
    return (r.eflags & dos_carry_flag) == 0 && (r.ecx & 0x10) != 0;
}

} // namespace

int rt_host_open(const char* name, RtOpenMode mode, int* error)
{
    const size_t length = strlen(name);
    if (length >= 128) {
        *error = ENOENT;
        return -1;
    }
    memcpy(dos_buffer(), name, length + 1);
    DosRegisters r = registers_for(mode == RtOpenMode::read ? 0x3D00 : 0x3C00);
    r.edx = 0;
    r.ecx = 0; // attributes of a created file: none
    dos_call(0x21, r);
    if ((r.eflags & dos_carry_flag) != 0) {
        *error = errno_of_dos(r.eax);
        if (mode == RtOpenMode::read && buffer_names_directory())
            return directory_handle;
        return -1;
    }
    return static_cast<int>(r.eax & 0xFFFF);
}

int32_t rt_host_read(int handle, void* buffer, uint32_t length, int* error)
{
    if (handle == directory_handle) {
        *error = EISDIR;
        return -1;
    }
    uint32_t done = 0;
    while (done < length) {
        const uint32_t chunk = length - done < 32768 ? length - done : 32768;
        DosRegisters r = registers_for(0x3F00);
        r.ebx = static_cast<uint32_t>(handle);
        r.ecx = chunk;
        r.edx = 0;
        dos_call(0x21, r);
        if ((r.eflags & dos_carry_flag) != 0) {
            *error = errno_of_dos(r.eax);
            return -1;
        }
        const uint32_t got = r.eax & 0xFFFF;
        memcpy(static_cast<char*>(buffer) + done, dos_buffer(), got);
        done += got;
        if (got < chunk)
            break;
    }
    return static_cast<int32_t>(done);
}

int32_t rt_host_write(int handle, const void* buffer, uint32_t length, int* error)
{
    if (handle == directory_handle) {
        *error = EBADF;
        return -1;
    }
    uint32_t done = 0;
    while (done < length) {
        const uint32_t chunk = length - done < 32768 ? length - done : 32768;
        memcpy(dos_buffer(), static_cast<const char*>(buffer) + done, chunk);
        DosRegisters r = registers_for(0x4000);
        r.ebx = static_cast<uint32_t>(handle);
        r.ecx = chunk;
        r.edx = 0;
        dos_call(0x21, r);
        if ((r.eflags & dos_carry_flag) != 0) {
            *error = errno_of_dos(r.eax);
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        const uint32_t put = r.eax & 0xFFFF;
        done += put;
        if (put < chunk)
            break;
    }
    return static_cast<int32_t>(done);
}

int32_t rt_host_seek(int handle, int32_t offset, int whence, int* error)
{
    if (handle == directory_handle)
        return 0;
    DosRegisters r = registers_for(0x4200 | static_cast<uint32_t>(whence & 3));
    r.ebx = static_cast<uint32_t>(handle);
    r.ecx = static_cast<uint32_t>(offset) >> 16;
    r.edx = static_cast<uint32_t>(offset) & 0xFFFF;
    dos_call(0x21, r);
    if ((r.eflags & dos_carry_flag) != 0) {
        *error = errno_of_dos(r.eax);
        return -1;
    }
    return static_cast<int32_t>(((r.edx & 0xFFFF) << 16) | (r.eax & 0xFFFF));
}

int rt_host_close(int handle)
{
    if (handle == directory_handle)
        return 0;
    DosRegisters r = registers_for(0x3E00);
    r.ebx = static_cast<uint32_t>(handle);
    dos_call(0x21, r);
    return (r.eflags & dos_carry_flag) != 0 ? -1 : 0;
}
