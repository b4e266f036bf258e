; Test program: draws a yellow-on-blue box (rows 6 to 10, columns 21 to 60)
; with "QX BOX" in it, then echoes each key inside the box in white on blue
; (a key with no character, such as an arrow, as "+" and its scan code as a
; letter: Up (72) is "+a"), with the cursor after it. Esc ends it with
; exit code 7.
        cpu 8086
        org 100h

        mov ax, 3
        int 10h
        mov ax, 0B800h
        mov es, ax
        mov di, 5 * 160 + 20 * 2        ; the box
        mov dx, 5
box_row:
        mov cx, 40
        mov ax, 1E20h
        push di
        rep stosw
        pop di
        add di, 160
        dec dx
        jnz box_row
        mov di, 6 * 160 + 22 * 2        ; its title
        mov si, title
        mov ah, 1Eh
title_next:
        lodsb
        or al, al
        jz keys
        stosw
        jmp title_next

keys:   mov di, 8 * 160 + 22 * 2        ; where the echo goes
key:    mov dl, 22                      ; the cursor after the echo
        mov ax, di
        sub ax, 8 * 160
        shr ax, 1
        add dl, al
        sub dl, 22
        mov dh, 8
        mov ah, 2
        xor bh, bh
        int 10h
        xor ah, ah
        int 16h
        cmp al, 27
        je done
        or al, al
        jnz echo
        mov al, ah                      ; no character: "+" and the scan code
        add al, 'A' - 40
        mov ah, 1Fh
        push ax
        mov al, '+'
        stosw
        pop ax
echo:   mov ah, 1Fh
        stosw
        jmp key

done:   mov ax, 4C07h
        int 21h

title:  db "QX BOX", 0
