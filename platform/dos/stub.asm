; The DOS executable's own extender: the MZ header, the 16-bit start-up that checks the machine,
; takes an XMS block and enters 32-bit protected mode, the bridge that runs BIOS, DOS and mouse
; calls in real mode, hardware interrupts passed down to their real-mode handlers, CPU exceptions
; and the one way back to DOS. It never calls into the 32-bit program except at its entry, and
; every exit from protected mode, clean or not, goes through leave_to_dos, which gives the XMS
; block back and restores the vectors it took.
;
; Assembled with nasm -f bin; the 32-bit program (linked at offset 0) is appended by incbin.

%ifndef IMAGE
%error "define IMAGE, the 32-bit program image"
%endif

SEL_CODE32  equ 08h     ; the program's code: base = XMS block, 4 GiB
SEL_DATA32  equ 10h     ; the program's data and stack: base = XMS block, 4 GiB
SEL_CODE16  equ 18h     ; this stub as 16-bit code, 64 KiB, for the way down to real mode
SEL_DATA16  equ 20h     ; this stub as 16-bit data, 64 KiB (real-mode limits in the caches)
SEL_SCODE32 equ 28h     ; this stub's 32-bit code: gates, bridge entry points
SEL_SDATA32 equ 30h     ; this stub's data for its 32-bit code
SEL_FLAT    equ 38h     ; all memory from linear 0, for the image copy

ACT_EXIT      equ 0
ACT_CALL      equ 1
ACT_REFLECT   equ 2
ACT_EXCEPTION equ 3

RM_STACK_SIZE equ 8192  ; BIOS, DOS, the mouse driver and the IRQ handlers they chain to
BUFFER_PARAS  equ 1000h ; the 64 KiB transfer buffer after the load module
MIN_HEAP_KB   equ 1024  ; extended memory wanted beyond the image and its stack
MIN_BLOCK_KB  equ 2048  ; and never less than the 2 MB the message promises

IMAGE_MAGIC   equ 32444152h ; "RAD2"

; ---------------------------------------------------------------------------------------------
section mzhdr start=0 vstart=0
        db 'MZ'
        dw (file_size % 512)            ; bytes in the last page
        dw (file_size + 511) / 512      ; pages
        dw 0                            ; relocations: none, every segment is computed
        dw 2                            ; header size in paragraphs
        dw BUFFER_PARAS                 ; extra memory: the transfer buffer
        dw BUFFER_PARAS
        dw 0                            ; SS, relative to the load module
        dw rm_stack_top
        dw 0                            ; checksum
        dw rm_start
        dw 0                            ; CS
        dw 1Ch
        dw 0
        times 32 - ($ - $$) db 0

; ---------------------------------------------------------------------------------------------
section stub follows=mzhdr vstart=0
bits 16

rm_start:
        cli
        mov ax, cs
        mov ds, ax
        mov ss, ax
        mov sp, rm_stack_top
        sti
        mov [psp_segment], es
        cld

        ; An 8086 keeps flag bits 12-15 set, a 286 in real mode keeps them clear, a 386 cannot
        ; toggle the alignment-check bit 18.
        pushf
        pop ax
        and ax, 0FFFh
        push ax
        popf
        pushf
        pop ax
        and ax, 0F000h
        cmp ax, 0F000h
        je .no_486
        or ax, 0F000h
        push ax
        popf
        pushf
        pop ax
        test ax, 0F000h
        jz .no_486
        pushfd
        pop eax
        mov ecx, eax
        xor eax, 40000h
        push eax
        popfd
        pushfd
        pop eax
        push ecx
        popfd
        xor eax, ecx
        test eax, 40000h
        jz .no_486

        ; A floating-point unit answers fnstsw with a zero status after fninit.
        fninit
        mov word [fpu_probe], 5A5Ah
        fnstsw [fpu_probe]
        cmp byte [fpu_probe], 0
        jne .no_fpu

        smsw ax
        test al, 1
        jnz .v86

        mov ax, 4300h
        int 2Fh
        cmp al, 80h
        jne .no_xms
        push es
        mov ax, 4310h
        int 2Fh
        mov [xms_entry], bx
        mov [xms_entry + 2], es
        pop es

        ; Linear addresses of the stub, the image in conventional memory and the buffer.
        xor eax, eax
        mov ax, cs
        shl eax, 4
        mov [stub_linear], eax
        mov ebx, eax
        add ebx, image
        mov [image_linear], ebx
        mov ax, cs
        add ax, (load_end - $$ + 15) >> 4
        mov [buffer_segment], ax
        movzx eax, ax
        shl eax, 4
        mov [buffer_linear], eax
        movzx eax, word [psp_segment]
        shl eax, 4
        mov [psp_linear], eax

        ; The image header: magic, entry, bytes to copy, end of zeroed data, stack top.
        mov eax, [image]
        cmp eax, IMAGE_MAGIC
        jne .bad_image

        mov ah, 08h                     ; largest free block, in KiB
        call far [xms_entry]
        mov [xms_free_kb], ax
        mov ecx, [image + 16]           ; stack top = end of what the image needs
        add ecx, 1023
        shr ecx, 10
        add ecx, MIN_HEAP_KB
        cmp ecx, MIN_BLOCK_KB
        jae .need_known
        mov ecx, MIN_BLOCK_KB
.need_known:
        movzx eax, ax
        cmp eax, ecx
        jb .no_memory
        mov dx, ax
        mov ah, 09h
        call far [xms_entry]
        test ax, ax
        jz .no_memory
        mov [xms_handle], dx
        movzx eax, word [xms_free_kb]
        shl eax, 10
        mov [xms_size], eax
        mov byte [xms_owned], 1

        mov ah, 0Ch
        mov dx, [xms_handle]
        call far [xms_entry]
        test ax, ax
        jz .lock_failed
        mov [xms_base], bx
        mov [xms_base + 2], dx
        mov byte [xms_locked], 1

        mov ah, 05h
        call far [xms_entry]
        test ax, ax
        jz .no_a20
        mov byte [a20_enabled], 1

        ; Ctrl+Break, Ctrl+C and critical errors stay in real mode and only leave a flag.
        push es
        mov ax, 351Bh
        int 21h
        mov [old_int1b], bx
        mov [old_int1b + 2], es
        pop es
        mov byte [int1b_hooked], 1
        mov dx, break_handler
        mov ax, 251Bh
        int 21h
        mov dx, break_handler
        mov ax, 2523h
        int 21h
        mov dx, critical_handler
        mov ax, 2524h
        int 21h

        call build_tables

        ; The jump back to real mode needs this segment.
        mov ax, cs
        mov [rm_jump_segment], ax
        sidt [rm_idtr]

        cli
        o32 lgdt [gdtr]
        o32 lidt [pm_idtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_SCODE32:pm_first_entry

.no_486:
        mov dx, msg_no_486
        jmp fail_early
.no_fpu:
        mov dx, msg_no_fpu
        jmp fail_early
.v86:
        mov dx, msg_v86
        jmp fail_early
.no_xms:
        mov dx, msg_no_xms
        jmp fail_early
.bad_image:
        mov dx, msg_bad_image
        jmp fail_early
.no_memory:
        mov dx, msg_no_memory
        jmp fail_early
.lock_failed:
        mov dx, msg_lock_failed
        jmp fail_early
.no_a20:
        mov dx, msg_no_a20
        jmp fail_early

; DS:DX a '$'-terminated message; undoes what start-up did so far and exits with status 1.
fail_early:
        mov ah, 09h
        int 21h
        mov byte [exit_code], 1
        jmp leave_to_dos

; Real mode, DS = this segment: everything start-up took is given back, then DOS ends the process
; with exit_code. Safe to reach from any point after start-up began.
leave_to_dos:
        cli
        mov ax, cs
        mov ds, ax
        mov ss, ax
        mov sp, rm_stack_top
        sti
        cmp byte [int1b_hooked], 0
        je .vectors_done
        push ds
        lds dx, [old_int1b]
        mov ax, 251Bh
        int 21h
        pop ds
        mov byte [int1b_hooked], 0
.vectors_done:
        cmp byte [a20_enabled], 0
        je .a20_done
        mov ah, 06h
        call far [xms_entry]
        mov byte [a20_enabled], 0
.a20_done:
        cmp byte [xms_locked], 0
        je .unlocked
        mov ah, 0Dh
        mov dx, [xms_handle]
        call far [xms_entry]
        mov byte [xms_locked], 0
.unlocked:
        cmp byte [xms_owned], 0
        je .freed
        mov ah, 0Ah
        mov dx, [xms_handle]
        call far [xms_entry]
        mov byte [xms_owned], 0
.freed:
        mov ah, 4Ch
        mov al, [exit_code]
        int 21h

; Int 1Bh (Ctrl+Break from the BIOS) and int 23h (Ctrl+C seen by DOS): the program reads the flag
; as an Escape, so the run ends through its own shutdown.
break_handler:
        mov byte [cs:break_flag], 1
        iret

; Int 24h: a disk error fails the call instead of offering to abort the process.
critical_handler:
        mov al, 3
        iret

; Fills in the descriptor bases and the interrupt gates.
build_tables:
        mov eax, [xms_base]
        mov bx, gdt + SEL_CODE32
        call set_base
        mov bx, gdt + SEL_DATA32
        call set_base
        mov eax, [stub_linear]
        mov bx, gdt + SEL_CODE16
        call set_base
        mov bx, gdt + SEL_DATA16
        call set_base
        mov bx, gdt + SEL_SCODE32
        call set_base
        mov bx, gdt + SEL_SDATA32
        call set_base
        mov eax, [stub_linear]
        add eax, gdt
        mov [gdtr + 2], eax
        mov eax, [stub_linear]
        add eax, idt
        mov [pm_idtr + 2], eax

        mov di, idt
        mov ax, gate_entries
        mov cx, 256
.gate:
        mov [di], ax                    ; offset 15..0
        mov word [di + 2], SEL_SCODE32
        mov word [di + 4], 8E00h        ; present, ring 0, 32-bit interrupt gate
        mov word [di + 6], 0
        add ax, GATE_ENTRY_SIZE
        add di, 8
        loop .gate
        ret

; EAX = base, BX = descriptor.
set_base:
        mov [bx + 2], ax
        push eax
        shr eax, 16
        mov [bx + 4], al
        mov [bx + 7], ah
        pop eax
        ret

; ---- the way down and up, in 16-bit code ---------------------------------------------------

; Entered from pm_switch_down with interrupts off, running as 16-bit protected-mode code.
pm16_down:
        mov ax, SEL_DATA16
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov ss, ax
        lidt [rm_idtr]
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        db 0EAh                         ; jmp far rm_jump_segment:rm_down
        dw rm_down
rm_jump_segment:
        dw 0

rm_down:
        mov ax, cs
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov ss, ax
        mov sp, rm_stack_top
        mov al, [rm_action]
        cmp al, ACT_CALL
        je .call
        cmp al, ACT_REFLECT
        je .reflect
        cmp al, ACT_EXCEPTION
        je rm_exception
        jmp rm_exit

.reflect:
        movzx bx, byte [rm_vector]
        shl bx, 2
        xor ax, ax
        mov es, ax
        mov eax, [es:bx]
        mov [rm_target], eax
        pushf
        call far [rm_target]
        jmp rm_up

.call:
        movzx bx, byte [rb_vector]
        shl bx, 2
        xor ax, ax
        mov es, ax
        mov eax, [es:bx]
        mov [rm_target], eax
        mov es, [rb_es]
        mov eax, [rb_eax]
        mov ebx, [rb_ebx]
        mov ecx, [rb_ecx]
        mov edx, [rb_edx]
        mov esi, [rb_esi]
        mov edi, [rb_edi]
        mov ebp, [rb_ebp]
        push word [rb_ds]
        pop ds
        sti
        pushf
        call far [cs:rm_target]
        cli
        mov [cs:rb_eax], eax
        mov [cs:rb_ebx], ebx
        mov [cs:rb_ecx], ecx
        mov [cs:rb_edx], edx
        mov [cs:rb_esi], esi
        mov [cs:rb_edi], edi
        mov [cs:rb_ebp], ebp
        pushfd
        pop dword [cs:rb_eflags]
        mov [cs:rb_ds], ds
        mov [cs:rb_es], es
        mov ax, cs
        mov ds, ax
        mov es, ax
        ; fall through

; Back up to protected mode; pm_switch_down's caller resumes.
rm_up:
        cli
        o32 lgdt [gdtr]
        o32 lidt [pm_idtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_SCODE32:pm_up

rm_exit:
        jmp leave_to_dos

; A CPU exception: text mode, one line saying where, then out.
rm_exception:
        sti
        mov ax, 0003h
        int 10h
        mov dx, msg_exception
        mov ah, 09h
        int 21h
        movzx eax, byte [exc_vector]
        mov cx, 2
        call print_hex
        mov dx, msg_exception_at
        mov ah, 09h
        int 21h
        mov eax, [exc_eip]
        mov cx, 8
        call print_hex
        mov dx, msg_exception_error
        mov ah, 09h
        int 21h
        mov eax, [exc_error]
        mov cx, 4
        call print_hex
        mov dx, msg_exception_end
        mov ah, 09h
        int 21h
        mov byte [exit_code], 3
        jmp leave_to_dos

; EAX = value, CX = digits: prints them through DOS.
print_hex:
        mov ebx, eax
        shl cx, 2
        mov si, cx
.digit:
        sub si, 4
        mov eax, ebx
        push cx
        mov cx, si
        shr eax, cl
        pop cx
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 'A' - '9' - 1
.out:
        mov dl, al
        mov ah, 02h
        int 21h
        test si, si
        jnz .digit
        ret

; ---- 32-bit side -----------------------------------------------------------------------------
bits 32

; First arrival in protected mode: copy the image up, clear its data, start it.
pm_first_entry:
        mov ax, SEL_FLAT
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov esp, [cs:stub_linear_cs]
        add esp, rm_stack_top
        mov esi, [cs:image_linear_cs]
        mov edi, [cs:xms_base_cs]
        mov ecx, [esi + 8]              ; bytes to copy, a multiple of 4
        shr ecx, 2
        rep movsd
        mov esi, [cs:image_linear_cs]
        mov ecx, [esi + 12]             ; end of the data to clear, a multiple of 4
        sub ecx, [esi + 8]
        shr ecx, 2
        xor eax, eax
        rep stosd
        mov esi, [cs:image_linear_cs]
        mov eax, [esi + 4]
        mov [cs:entry_offset_cs], eax
        mov eax, [esi + 16]
        mov ebx, eax

        fninit
        fldcw [cs:fpu_control_cs]

        mov ax, SEL_DATA32
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov ss, ax
        mov esp, ebx
        mov eax, [cs:stub_linear_cs]
        add eax, boot_info
        sub eax, [cs:xms_base_cs]       ; the boot record as the program addresses it
        sti
        push dword SEL_CODE32
        push dword [cs:entry_offset_cs]
        retf

; Near-called with DS = SEL_SDATA32 and interrupts off: runs rm_action in real mode, returns here.
pm_switch_down:
        mov [pm_esp], esp
        mov [pm_ss], ss
        jmp SEL_CODE16:pm16_down

pm_up:
        mov ax, SEL_SDATA32
        mov ds, ax
        mov es, ax
        lss esp, [pm_esp]
        ret

; Far-called by the program: EAX = its offset of a 40-byte register record (see dos.h).
pm_call_real:
        pushfd
        cli
        pushad
        push ds
        push es
        push fs
        push gs
        mov esi, eax
        mov ax, SEL_SDATA32
        mov es, ax
        mov edi, rb_eax
        mov ecx, 10
        rep movsd                       ; DS is still the program's
        mov ds, ax
        mov byte [rm_action], ACT_CALL
        call pm_switch_down
        mov esi, rb_eax
        mov edi, [esp + 16 + 28]        ; the caller's EAX in the pushad frame
        mov ax, SEL_DATA32
        mov es, ax
        mov ecx, 10
        rep movsd
        pop gs
        pop fs
        pop es
        pop ds
        popad
        popfd
        retf

; Far-called by the program: AL = exit status. Does not return.
pm_exit:
        cli
        mov bx, SEL_SDATA32
        mov ds, bx
        mov [exit_code], al
        mov byte [rm_action], ACT_EXIT
        call pm_switch_down

; ---- interrupt gates -------------------------------------------------------------------------
GATE_ENTRY_SIZE equ 10
gate_entries:
%assign v 0
%rep 256
        push strict dword v
        jmp strict near gate_common
%assign v v + 1
%endrep

; [esp] = vector, then the CPU's frame (with an error code for some exceptions).
gate_common:
        cmp dword [esp], 32
        jae reflect
        cmp dword [esp], 8
        jb exception_plain
        cmp dword [esp], 15
        ja exception_high
        ; Vectors 8-15 are also IRQ 0-7: the master controller's in-service bit tells them apart.
        push eax
        push ecx
        mov al, 0Bh
        out 20h, al
        in al, 20h
        mov ah, al
        mov al, 0Ah
        out 20h, al
        mov ecx, [esp + 8]
        sub ecx, 8
        shr ah, cl
        test ah, 1
        pop ecx
        pop eax
        jnz reflect
        cmp dword [esp], 15
        je gate_spurious                    ; IRQ 7 without its bit: spurious, no handler wants it
        cmp dword [esp], 8
        je exception_coded
        cmp dword [esp], 10
        jae exception_coded
        jmp exception_plain
gate_spurious:
        add esp, 4
        iretd

exception_high:
        cmp dword [esp], 17
        je exception_coded
exception_plain:
        push dword [esp]                ; vector, error code 0
        mov dword [esp + 4], 0
exception_coded:
        ; [esp] = vector, [esp + 4] = error code, [esp + 8] = EIP
        mov ax, SEL_SDATA32
        mov ds, ax
        mov eax, [esp]
        mov [exc_vector], al
        mov eax, [esp + 4]
        mov [exc_error], eax
        mov eax, [esp + 8]
        mov [exc_eip], eax
        mov byte [rm_action], ACT_EXCEPTION
        call pm_switch_down

reflect:
        pushad
        push ds
        push es
        push fs
        push gs
        mov ax, SEL_SDATA32
        mov ds, ax
        mov eax, [esp + 16 + 32]
        mov [rm_vector], al
        mov byte [rm_action], ACT_REFLECT
        call pm_switch_down
        pop gs
        pop fs
        pop es
        pop ds
        popad
        add esp, 4
        iretd

; ---- data ------------------------------------------------------------------------------------
align 4
; The record the program reads at start (layout in dos.h).
boot_info:
xms_base:       dd 0
xms_size:       dd 0
stub_linear:    dd 0
psp_linear:     dd 0
buffer_linear:  dd 0
buffer_segment: dw 0
                dw 0
call_far:       dd pm_call_real
                dw SEL_SCODE32, 0
exit_far:       dd pm_exit
                dw SEL_SCODE32, 0
break_flag_offset: dd break_flag
break_flag:     db 0, 0, 0, 0

; The 32-bit start-up reads these through CS, which has the same base as DS here.
stub_linear_cs  equ stub_linear
image_linear_cs equ image_linear
xms_base_cs     equ xms_base
entry_offset_cs equ entry_offset
fpu_control_cs  equ fpu_control

image_linear:   dd 0
entry_offset:   dd 0
fpu_control:    dw 027Fh                ; all exceptions masked, 53-bit precision, nearest
fpu_probe:      dw 0
xms_entry:      dd 0
xms_handle:     dw 0
xms_free_kb:    dw 0
xms_owned:      db 0
xms_locked:     db 0
a20_enabled:    db 0
int1b_hooked:   db 0
old_int1b:      dd 0
psp_segment:    dw 0
exit_code:      db 0, 0
rm_action:      db 0
rm_vector:      db 0
exc_vector:     db 0, 0
exc_error:      dd 0
exc_eip:        dd 0
rm_target:      dd 0
pm_esp:         dd 0
pm_ss:          dw 0, 0

; The register record of a bridge call, as the program lays it out.
rb_eax:         dd 0
rb_ebx:         dd 0
rb_ecx:         dd 0
rb_edx:         dd 0
rb_esi:         dd 0
rb_edi:         dd 0
rb_ebp:         dd 0
rb_eflags:      dd 0
rb_ds:          dw 0
rb_es:          dw 0
rb_vector:      db 0, 0, 0, 0

align 8
gdt:
        dq 0
        dw 0FFFFh, 0, 9A00h, 00CFh      ; SEL_CODE32
        dw 0FFFFh, 0, 9200h, 00CFh      ; SEL_DATA32
        dw 0FFFFh, 0, 9A00h, 0000h      ; SEL_CODE16
        dw 0FFFFh, 0, 9200h, 0000h      ; SEL_DATA16
        dw 0FFFFh, 0, 9A00h, 00CFh      ; SEL_SCODE32
        dw 0FFFFh, 0, 9200h, 00CFh      ; SEL_SDATA32
        dw 0FFFFh, 0, 9200h, 00CFh      ; SEL_FLAT
gdt_end:
gdtr:   dw gdt_end - gdt - 1
        dd 0
pm_idtr: dw 256 * 8 - 1
        dd 0
rm_idtr: dw 3FFh
        dd 0

msg_no_486      db 'RAD.EXE needs a 486 or later processor.', 13, 10, '$'
msg_no_fpu      db 'RAD.EXE needs a floating-point unit (a 486DX or later, or a math coprocessor).', 13, 10, '$'
msg_v86         db 'The processor is in virtual 8086 mode (EMM386 or another memory manager, or a DOS box):', 13, 10
                db 'start RAD.EXE from plain DOS with HIMEM.SYS and without EMM386.', 13, 10, '$'
msg_no_xms      db 'No extended memory manager (XMS) found: load HIMEM.SYS in CONFIG.SYS.', 13, 10, '$'
msg_bad_image   db 'RAD.EXE is damaged: its 32-bit part is missing.', 13, 10, '$'
msg_no_memory   db 'Not enough extended memory: RAD.EXE needs at least 2 MB of free XMS.', 13, 10, '$'
msg_lock_failed db 'The XMS driver refused to lock the memory block: free some memory and try again.', 13, 10, '$'
msg_no_a20      db 'The A20 line cannot be enabled: check HIMEM.SYS.', 13, 10, '$'
msg_exception   db 'RAD.EXE stopped: CPU exception $'
msg_exception_at db 'h at program offset $'
msg_exception_error db 'h, error code $'
msg_exception_end db 'h.', 13, 10, '$'

align 16
idt:    times 256 * 8 db 0

align 2
rm_stack:       times RM_STACK_SIZE db 0
rm_stack_top:

align 16
image:
        incbin IMAGE
        align 16, db 0
load_end:

file_size equ 32 + (load_end - $$)
