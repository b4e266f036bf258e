; TAIL words: prints its command tail, blanks before it skipped, then CR LF.
org 100h
    mov si, 81h
skip: lodsb
    cmp al, ' '
    je skip
    dec si
    mov dx, si
    mov cx, 0
cnt: lodsb
    cmp al, 13
    je out
    inc cx
    jmp cnt
out: mov ah, 40h
    mov bx, 1
    int 21h
    mov ah, 40h
    mov bx, 1
    mov cx, 2
    mov dx, crlf
    int 21h
    mov ax, 4C00h
    int 21h
crlf: db 13, 10
