; Test program: writes its command tail to standard output between brackets,
; copies it into HERE.TXT in the current directory, writes "BIOS" through the
; BIOS (so only the screen has it), and ends with the exit code that the
; decimal number at the start of the tail gives.
        cpu 8086
        org 100h

        mov ah, 40h                     ; "[" tail "]" CR LF to standard output
        mov bx, 1
        mov cx, 1
        mov dx, open_bracket
        int 21h
        mov ah, 40h
        mov cl, [80h]
        xor ch, ch
        mov dx, 81h
        int 21h
        mov ah, 40h
        mov cx, 3
        mov dx, close_bracket
        int 21h

        mov ah, 3Ch                     ; HERE.TXT in the current directory
        xor cx, cx
        mov dx, here_name
        int 21h
        jc bios
        mov bx, ax
        mov ah, 40h
        mov cl, [80h]
        xor ch, ch
        mov dx, 81h
        int 21h
        mov ah, 3Eh
        int 21h

bios:   mov si, bios_text
next:   lodsb
        or al, al
        jz number
        mov ah, 0Eh
        xor bx, bx
        int 10h
        jmp next

number:  jmp exit_with_tail_number

%include "exit_code.inc"

open_bracket:  db "["
close_bracket: db "]", 13, 10
here_name:     db "HERE.TXT", 0
bios_text:     db "BIOS", 0
