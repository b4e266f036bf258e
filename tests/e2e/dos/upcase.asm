; Test program: copies standard input to standard output with a to z
; upper-cased, and ends with the exit code that the decimal number at the
; start of its tail gives.
        cpu 8086
        org 100h

copy:   mov ah, 3Fh
        xor bx, bx
        mov cx, 128
        mov dx, buffer
        int 21h
        jc number
        or ax, ax
        jz number
        mov cx, ax
        mov si, buffer
upper:  cmp byte [si], 'a'
        jb next
        cmp byte [si], 'z'
        ja next
        sub byte [si], 20h
next:   inc si
        loop upper
        mov cx, ax
        mov ah, 40h
        mov bx, 1
        mov dx, buffer
        int 21h
        jmp copy

number:  jmp exit_with_tail_number

%include "exit_code.inc"

buffer:
