; Test program: fills the whole text screen with each key's character
; (bright white on blue); Esc ends it with exit code 0.
        cpu 8086
        org 100h

        mov ax, 0B800h
        mov es, ax
key:    xor ah, ah
        int 16h
        cmp al, 27
        je done
        xor di, di
        mov ah, 1Fh
        mov cx, 2000
        rep stosw
        jmp key
done:   mov ax, 4C00h
        int 21h
