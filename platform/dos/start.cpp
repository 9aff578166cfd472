// Where the stub hands over: the image header it reads, the entry that sets up the runtime
// (heap over the rest of the XMS block, static constructors), the command line from the
// program segment prefix as argc and argv, main, and the way out. Nothing else runs before main.
#include <cstdint>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/runtime_host.h"

// magic "RAD2", entry, bytes the stub copies, end of the data it clears, stack top.
asm(".section .image_header,\"a\"\n"
    "    .long 0x32444152, dos_entry, __load_end, __bss_end, __stack_top\n"
    ".section .text.dos_entry,\"ax\"\n"
    ".globl dos_entry\n"
    "dos_entry:\n"
    "    push %eax\n"
    "    call dos_start\n"
    "    ud2\n"
    ".text\n");

extern "C" char __heap_start[];
extern "C" void (*__init_array_start[])();
extern "C" void (*__init_array_end[])();

int main(int argc, char** argv);

const DosBoot* dos_boot = nullptr;

namespace {

constexpr int max_arguments = 32;
char command_tail[128];
char* argument[max_arguments + 1];
char program_name[] = "RAD.EXE";

int split_command_tail(const uint8_t* psp)
{
    const int length = psp[0x80] < 127 ? psp[0x80] : 127;
    for (int i = 0; i < length; ++i)
        command_tail[i] = static_cast<char>(psp[0x81 + i]);
    command_tail[length] = '\0';
    int argc = 0;
    argument[argc++] = program_name;
    char* p = command_tail;
    while (*p != '\0' && argc < max_arguments) {
        while (*p == ' ' || *p == '\t')
            *p++ = '\0';
        if (*p == '\0' || *p == '\r')
            break;
        argument[argc++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        if (*p == '\r')
            *p = '\0';
    }
    argument[argc] = nullptr;
    return argc;
}

} // namespace

extern "C" [[noreturn]] void dos_start(const DosBoot* boot)
{
    dos_boot = boot;
    const uintptr_t heap = reinterpret_cast<uintptr_t>(__heap_start);
    rt_heap_init(__heap_start, boot->block_size > heap ? boot->block_size - heap : 0);
    for (void (**init)() = __init_array_start; init != __init_array_end; ++init)
        (*init)();
    const int argc = split_command_tail(dos_linear<uint8_t>(boot->psp_linear));
    std::exit(main(argc, argument));
}

void dos_call(uint8_t vector, DosRegisters& regs)
{
    regs.vector = vector;
    asm volatile("lcall *%1" : : "a"(&regs), "m"(dos_boot->call_real) : "memory", "cc");
}

bool dos_break_pressed()
{
    return *dos_linear<volatile uint8_t>(dos_boot->stub_linear + dos_boot->break_flag) != 0;
}

void dos_leave(int status)
{
    asm volatile("lcall *%1" : : "a"(status & 0xFF), "m"(dos_boot->leave) : "memory");
    __builtin_unreachable();
}

void rt_host_exit(int status)
{
    dos_leave(status);
}
