; Test program: switches to graphics mode 13h, waits for a key (BIOS), goes
; back to text mode 3 and ends with exit code 5.
        cpu 8086
        org 100h

        mov ax, 13h
        int 10h
        xor ah, ah
        int 16h
        mov ax, 3
        int 10h
        mov ax, 4C05h
        int 21h
