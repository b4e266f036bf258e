; Test program: tries to leave the drives it was given. It starts
; Z:\MOUNT.COM with its own command tail ("X /some/host/folder"), then
; creates X:\ESCAPED.TXT. Exit code 0 when the file was made, 2 when not.
        cpu 8086
        org 100h

        mov sp, stack_top
        mov ah, 4Ah                     ; keep only this program's memory
        mov bx, stack_top / 16
        int 21h
        mov [block_tail + 2], cs
        mov [block_fcb1 + 2], cs
        mov [block_fcb2 + 2], cs
        mov dx, mount
        mov bx, block
        mov ax, 4B00h
        int 21h
        mov ax, cs
        mov ds, ax
        mov es, ax
        cli
        mov ss, ax
        mov sp, stack_top
        sti
        mov ah, 3Ch
        xor cx, cx
        mov dx, target
        int 21h
        jc refused
        mov bx, ax
        mov ah, 40h
        mov cx, 7
        mov dx, escaped
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
refused:
        mov ah, 9
        mov dx, kept
        int 21h
        mov ax, 4C02h
        int 21h

mount:   db "Z:\MOUNT.COM", 0
target:  db "X:\ESCAPED.TXT", 0
escaped: db "escaped"
kept:    db "No file outside the drives", 13, 10, "$"
block:      dw 0
block_tail: dw 80h, 0
block_fcb1: dw 5Ch, 0
block_fcb2: dw 6Ch, 0
stack_top equ 600h
