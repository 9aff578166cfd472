/* The 32-bit program as the stub loads it: linked at offset 0 of the XMS block (the program's
   segments start there), a header the stub reads first, then code and data, then the zeroed data
   and the stack; the heap runs from __heap_start to the end of the block. */
ENTRY(dos_entry)
SECTIONS
{
    . = 0;
    .header : { KEEP(*(.image_header)) }
    .text : { *(.text.dos_entry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) . = ALIGN(16); }
    __load_end = .;
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) . = ALIGN(16); }
    __bss_end = .;
    .stack (NOLOAD) : { . += 0x40000; }
    __stack_top = .;
    __heap_start = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
