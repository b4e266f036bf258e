; UPPER: copies its standard input to its output in upper case, up to the
; end or a Ctrl-Z.
org 100h
again: mov ah, 3Fh
    xor bx, bx
    mov cx, 1
    mov dx, buf
    int 21h
    jc fin
    or ax, ax
    jz fin
    mov al, [buf]
    cmp al, 26
    je fin
    cmp al, 'a'
    jb put
    cmp al, 'z'
    ja put
    sub al, 32
    mov [buf], al
put: mov ah, 40h
    mov bx, 1
    mov cx, 1
    mov dx, buf
    int 21h
    jmp again
fin: mov ax, 4C00h
    int 21h
buf: db 0
