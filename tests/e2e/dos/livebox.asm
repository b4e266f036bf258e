; Test program for the live screen: draws a box in yellow on blue, then
; shows each key it reads (BIOS, INT 16h function 10h) as "key SSCC" (scan code and
; character in hex) on row 6, with the characters typed so far on row 8.
; Esc ends it with exit code 7.
        cpu 8086
        org 100h

        mov ax, 3
        int 10h
        mov ax, 0B800h
        mov es, ax
        mov di, (2 * 80 + 10) * 2       ; the box: rows 3 to 10, columns 11 to 50
        mov dx, 8
box_row:
        mov cx, 40
        mov ax, 1EB1h                   ; a shade in yellow on blue
        cmp dx, 8
        je edge
        cmp dx, 1
        je edge
        mov ax, 1E20h
edge:   rep stosw
        add di, (80 - 40) * 2
        dec dx
        jnz box_row
        mov si, title
        mov di, (3 * 80 + 12) * 2
        call put
        mov ah, 2                       ; the cursor at the start of row 8
        xor bh, bh
        mov dx, 070Ch
        int 10h
        mov word [typed_at], (7 * 80 + 12) * 2
next:   mov ah, 10h                     ; the enhanced keyboard's read: F11, F12 too
        int 16h
        cmp al, 27
        je done
        push ax
        mov di, (5 * 80 + 12) * 2
        mov si, keyword
        call put
        pop ax
        push ax
        mov cx, 4
        mov bx, ax
hex:    push cx
        mov cl, 4
        rol bx, cl
        pop cx
        mov al, bl
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe digit
        add al, 7
digit:  mov ah, 1Fh
        stosw
        loop hex
        pop ax
        or al, al
        jz next
        cmp al, ' '
        jb next
        mov di, [typed_at]
        mov ah, 1Fh
        stosw
        mov [typed_at], di
        mov ah, 2                       ; the cursor after what was typed
        xor bh, bh
        mov dx, di
        shr dx, 1
        mov ax, dx
        mov dl, 80
        div dl
        xchg al, ah
        mov dx, ax
        mov ah, 2
        int 10h
        jmp next
done:   mov ax, 4C07h
        int 21h

; Writes the NUL-ended text at SI at ES:DI in bright white on blue.
put:    lodsb
        or al, al
        jz put_end
        mov ah, 1Fh
        stosw
        jmp put
put_end:
        ret

title:   db "LIVE BOX", 0
keyword: db "key ", 0
typed_at: dw 0
