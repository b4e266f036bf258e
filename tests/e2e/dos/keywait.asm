; Test program: says so, waits for a key and ends with its character code
; as the exit code.
        cpu 8086
        org 100h

        mov ah, 9
        mov dx, prompt
        int 21h
        xor ah, ah
        int 16h
        mov ah, 4Ch
        int 21h

prompt: db "Waiting for a key", 13, 10, "$"
