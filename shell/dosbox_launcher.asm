; The launcher qx puts on DOSBox's spare drive for every run of a DOS program.
;
; It starts the program (EXEC) with the command tail exactly as qx gives it,
; so no shell sees the tail (no redirection, no % expansion), and with the
; environment qx gives it (the batch's variables, appended to the image at
; env_base), and ends with the program's exit code. With the dump flag set it first saves the text
; screen the program left (video mode, columns, then 4000 bytes of
; characters and colours) for qx to show. When EXEC fails it writes the DOS
; error code to a file instead, so qx can tell that the program never ran.
;
; qx fills in the data area at the fixed offsets below before each run; the
; assembled bytes are kept in shell/dosbox_launcher.h (see there).
        cpu 8086
        org 100h

stack_top equ 600h                      ; the stack, above the image
live      equ 600h                      ; mode, columns, 4000 bytes of screen
env_base  equ 1600h                     ; the environment qx appends

start:
        mov sp, stack_top
        mov [psp], cs                   ; where qx finds the guest's memory
        mov ah, 4Ah                     ; keep only this program's memory
        mov bx, [env_paras]             ; and the environment's
        add bx, env_base / 16
        int 21h
        mov ax, [env_paras]             ; none given: a copy of this one's
        or ax, ax
        jz own_environment
        mov ax, cs
        add ax, env_base / 16
        mov [block], ax
own_environment:
        mov al, [spare]                 ; the spare drive's letter into both names
        mov [screen_name], al
        mov [failed_name], al
        mov si, tail + 1                ; the FCBs from the tail, as DOS would
        mov di, 5Ch
        mov ax, 2901h
        int 21h
        mov di, 6Ch
        mov ax, 2901h
        int 21h
        mov [block_tail + 2], cs
        mov [block_fcb1 + 2], cs
        mov [block_fcb2 + 2], cs
        call hook_timer
        mov dx, path
        mov bx, block
        mov ax, 4B00h
        int 21h
        mov bx, cs                      ; old DOS versions lose every register
        mov ds, bx
        mov es, bx
        cli
        mov ss, bx
        mov sp, stack_top
        sti
        pushf
        call unhook_timer
        popf
        jc exec_failed
        mov ah, 4Dh
        int 21h
        mov [code], al
        cmp byte [dump], 0
        je finish
        mov ah, 3Ch
        xor cx, cx
        mov dx, screen_name
        int 21h
        jc finish
        mov bx, ax
        push ds
        mov ax, 40h                     ; BIOS data: video mode and columns
        mov ds, ax
        mov al, [49h]
        mov ah, [4Ah]
        pop ds
        mov [header], ax
        mov ah, 40h
        mov cx, 2
        mov dx, header
        int 21h
        mov ax, 0B800h
        cmp byte [header], 7
        jne dump_screen
        mov ax, 0B000h
dump_screen:
        push ds
        mov ds, ax
        mov ah, 40h
        mov cx, 4000
        xor dx, dx
        int 21h
        pop ds
        mov ah, 3Eh
        int 21h
finish:
        mov al, [code]
        mov ah, 4Ch
        int 21h

exec_failed:
        mov [code], al
        mov ah, 3Ch
        xor cx, cx
        mov dx, failed_name
        int 21h
        jc no_file
        mov bx, ax
        mov ah, 40h
        mov cx, 1
        mov dx, code
        int 21h
        mov ah, 3Eh
        int 21h
no_file:
        mov ax, 4CFFh
        int 21h

code:        db 0
header:      dw 0
screen_name: db "?:\SCREEN.DAT", 0
failed_name: db "?:\NOEXEC.DAT", 0
block:       dw 0                       ; the environment's segment (0: a copy)
block_tail:  dw tail, 0
block_fcb1:  dw 5Ch, 0
block_fcb2:  dw 6Ch, 0
old_timer:   dd 0

; The data area qx fills in.
        times 120h - ($ - $$) db 0
spare:  db "Y"                          ; offset 120h: the spare drive's letter
dump:   db 0                            ; offset 121h: 1 to save the screen
env_paras: dw 0                         ; offset 122h: paragraphs at env_base
nonce:  times 8 db 0                    ; offset 124h: this run's own 8 bytes
psp:    dw 0                            ; offset 12Ch: this program's segment
        times 130h - ($ - $$) db 0
path:   times 80h db 0                  ; offset 130h: the program's path, NUL-ended
tail:   db 0, 0Dh                       ; offset 1B0h: length, up to 126 bytes, CR
        times 1B0h + 80h - ($ - $$) db 0

; The timer hook (INT 1Ch) and its removal.
hook_timer:
        mov ax, 351Ch
        int 21h
        mov [old_timer], bx
        mov [old_timer + 2], es
        push cs
        pop es
        mov ax, 251Ch
        mov dx, timer
        int 21h
        ret

unhook_timer:
        push ds
        lds dx, [old_timer]
        mov ax, 251Ch
        int 21h
        pop ds
        ret

timer:  push ax
        push cx
        push si
        push di
        push ds
        push es
        mov ax, cs
        mov es, ax
        mov ax, 40h
        mov ds, ax
        mov ax, [49h]                   ; the mode, then the columns
        mov [es:live], ax
        mov si, 0B800h
        cmp al, 7
        jne copy_screen
        mov si, 0B000h
copy_screen:
        mov ds, si
        xor si, si
        mov di, live + 2
        mov cx, 2000
        cld
        rep movsw
        cmp al, 3                       ; in a colour text mode, the nonce where
        ja timer_done                   ; no page shows it (B800:7FF0), so qx
        mov si, ds                      ; finds the video memory itself
        mov es, si
        push cs
        pop ds
        mov si, nonce
        mov di, 7FF0h
        mov cx, 4
        rep movsw
timer_done:
        pop es
        pop ds
        pop di
        pop si
        pop cx
        pop ax
        jmp far [cs:old_timer]
