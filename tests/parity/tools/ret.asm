; RET n: ends with exit code n (0 to 255), for IF ERRORLEVEL.
org 100h
    mov si, 81h
    xor bx, bx
skip: lodsb
    cmp al, ' '
    je skip
digit: cmp al, '0'
    jb done
    cmp al, '9'
    ja done
    sub al, '0'
    xor ah, ah
    xchg ax, bx
    mov cx, 10
    mul cx
    add bx, ax
    lodsb
    jmp digit
done: mov al, bl
    mov ah, 4Ch
    int 21h
