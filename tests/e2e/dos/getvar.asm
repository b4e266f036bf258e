; Test program: looks the variable its tail names (upper case) up in its
; environment and prints "NAME=value"; exit code 0, or 1 (and "NAME unset")
; when there is none.
        cpu 8086
        org 100h

        mov si, 81h                     ; the name: from the first non-blank
skip:   lodsb
        cmp al, ' '
        je skip
        dec si
        mov [name], si
        mov di, si
name_end:
        mov al, [di]
        cmp al, ' '
        je named
        cmp al, 0Dh
        je named
        inc di
        jmp name_end
named:  mov byte [di], '='
        sub di, si
        inc di                          ; its length with the "="
        mov [length], di

        mov es, [2Ch]
        xor di, di
entry:  cmp byte [es:di], 0             ; the block's end
        je unset
        mov si, [name]
        mov cx, [length]
        push di
        repe cmpsb
        pop bx
        je found
        mov di, bx                      ; on to the next entry
        xor al, al
        mov cx, 8000h
        repne scasb
        jmp entry

found:  mov dx, bx                      ; print the entry as it stands
        mov di, bx
        xor al, al
        mov cx, 8000h
        repne scasb
        mov cx, di
        sub cx, bx
        dec cx
        push ds
        push es
        pop ds
        mov ah, 40h
        mov bx, 1
        int 21h
        pop ds
        mov ah, 40h
        mov bx, 1
        mov cx, 2
        mov dx, crlf
        int 21h
        mov ax, 4C00h
        int 21h

unset:  mov si, [name]
        mov cx, [length]
        dec cx
        mov ah, 40h
        mov bx, 1
        mov dx, si
        int 21h
        mov ah, 9
        mov dx, unset_text
        int 21h
        mov ax, 4C01h
        int 21h

crlf:       db 13, 10
unset_text: db " unset", 13, 10, "$"
name:       dw 0
length:     dw 0
