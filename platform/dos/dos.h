// The DOS machine as the 32-bit program sees it: the record the start-up stub leaves, calls to
// BIOS, DOS and mouse services through the stub's real-mode bridge, conventional memory by
// linear address and the way back to DOS. The program's segments start at the XMS block, so a
// linear address is reached at (address - block base), wrapping.
#pragma once

#include <cstdint>

// The register record a bridge call reads and writes back (the stub's layout).
struct DosRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, eflags;
    uint16_t ds, es;
    uint8_t vector;
    uint8_t pad[3];
};

inline constexpr uint32_t dos_carry_flag = 1;

struct DosFarPointer {
    uint32_t offset;
    uint16_t selector;
    uint16_t pad;
};

// Left by the stub in its own memory; see stub.asm, boot_info.
struct DosBoot {
    uint32_t block_base; // linear address of the program's offset 0
    uint32_t block_size; // bytes of the XMS block
    uint32_t stub_linear;
    uint32_t psp_linear;    // the program segment prefix: command tail at 80h
    uint32_t buffer_linear; // 64 KiB below 1 MiB for data passed to DOS
    uint16_t buffer_segment;
    uint16_t pad;
    DosFarPointer call_real; // EAX = register record
    DosFarPointer leave;     // AL = exit status
    uint32_t break_flag;     // stub offset of the byte Ctrl+Break and Ctrl+C set
};

inline constexpr uint32_t dos_buffer_size = 65536;

extern const DosBoot* dos_boot;

// Runs software interrupt vector in real mode with the registers of regs, which receives the
// registers afterwards.
void dos_call(uint8_t vector, DosRegisters& regs);

template <typename T> T* dos_linear(uint32_t address)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address - dos_boot->block_base));
}

// The transfer buffer, as the program addresses it.
inline uint8_t* dos_buffer()
{
    return dos_linear<uint8_t>(dos_boot->buffer_linear);
}

// Whether Ctrl+Break or Ctrl+C was pressed since start.
bool dos_break_pressed();

[[noreturn]] void dos_leave(int status);
