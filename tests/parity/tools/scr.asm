; SCR C: 80 x 50 text mode, cleared. SCR W FILE: writes the screen's rows,
; down to the cursor's row, into FILE, trailing blanks cut, each ended by
; CR LF. The parity test reads what a batch file printed this way: DOSBox's
; shell puts its output back on the console after any redirected command,
; so redirecting the whole batch would lose the rest of it.
org 100h
    mov si, 81h
skip: lodsb
    cmp al, ' '
    je skip
    cmp al, 'C'
    je clear
    cmp al, 'c'
    je clear
    ; W name: the rest after blanks is the file name
skip2: lodsb
    cmp al, ' '
    jne skip2
skip3: lodsb
    cmp al, ' '
    je skip3
    dec si
    mov dx, si
find: lodsb
    cmp al, 13
    jne find
    mov byte [si-1], 0
    mov ah, 3Ch
    xor cx, cx
    int 21h
    jc fail
    mov [handle], ax
    mov ah, 3
    xor bh, bh
    int 10h
    mov [lastrow], dh
    push ds
    pop es
    xor bp, bp          ; row
row: mov ax, 0B800h
    push ds
    mov ds, ax
    mov ax, bp
    mov cx, 160
    mul cx
    mov si, ax
    mov di, line
    mov cx, 80
copy: mov al, [si]
    mov [es:di], al
    add si, 2
    inc di
    loop copy
    pop ds
    ; trim trailing blanks
    mov cx, 80
trim: mov bx, cx
    cmp byte [line+bx-1], ' '
    jne trimmed
    loop trim
trimmed: mov bx, cx
    mov byte [line+bx], 13
    mov byte [line+bx+1], 10
    add cx, 2
    mov ah, 40h
    mov bx, [handle]
    mov dx, line
    int 21h
    inc bp
    mov ax, bp
    cmp al, [lastrow]
    jbe row
    mov ah, 3Eh
    mov bx, [handle]
    int 21h
    mov ax, 4C00h
    int 21h
fail: mov ax, 4C01h
    int 21h
clear: mov ax, 0003h
    int 10h
    mov ax, 1112h
    xor bl, bl
    int 10h
    mov ax, 4C00h
    int 21h
handle: dw 0
lastrow: db 0
line: times 84 db 0
