; Test program: clears the text screen and writes cells straight into video
; memory: "Hello" on row 1, a tab, a line feed, an Esc and a NUL between
; letters on row 4, "BLUE" in bright white on blue on row 21. Exit code 0.
        cpu 8086
        org 100h

        mov ax, 3                       ; text mode 3: a clear 80 x 25 screen
        int 10h
        mov ax, 0B800h
        mov es, ax
        mov si, cells
next:   lodsw                           ; where (row * 160 + column * 2)
        cmp ax, 0FFFFh
        je done
        mov di, ax
        lodsw                           ; the count, then the attribute
        mov cl, al
        xor ch, ch
        mov bh, ah
put:    lodsb
        mov ah, bh
        stosw
        loop put
        jmp next
done:   mov ah, 2                       ; the cursor below it all
        xor bh, bh
        mov dx, 1600h
        int 10h
        mov ax, 4C00h
        int 21h

cells:  dw 0 * 160, 0705h
        db "Hello"
        dw 3 * 160, 0708h
        db "a", 9, "b", 10, "c", 27, 0, "d"
        dw 20 * 160 + 2 * 2, 1F04h
        db "BLUE"
        dw 0FFFFh
