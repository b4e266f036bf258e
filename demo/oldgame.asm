; OLDGAME.COM: the demo drive's real DOS program (the build makes it with
; nasm; demo/run.sh puts it into C:\TOOLS). It greets through DOS standard
; output, shows its command tail, draws a banner straight into video memory,
; and waits five seconds for a key: in a DOSBox window a key ends it at once;
; without a display there is no keyboard, so it ends by itself. Its exit
; code is 0 when a key came, 1 when none did.
        cpu 8086
        org 100h

        mov ah, 9
        mov dx, greeting
        int 21h
        mov ah, 40h                     ; the tail, as DOS handed it over
        mov bx, 1
        mov cl, [80h]
        xor ch, ch
        mov dx, 81h
        int 21h
        mov ah, 9
        mov dx, after_tail
        int 21h

        mov ax, 0B800h                  ; the banner, white on blue, row 12
        mov es, ax
        mov di, (11 * 80 + 24) * 2
        mov si, banner
        mov ah, 1Fh
draw:   lodsb
        or al, al
        jz wait_key
        stosw
        jmp draw

wait_key:
        push ds
        xor ax, ax                      ; the BIOS tick count, 18.2 a second
        mov ds, ax
        mov bx, [46Ch]
        pop ds
poll:   mov ah, 1
        int 16h
        jnz got_key
        push ds
        xor ax, ax
        mov ds, ax
        mov ax, [46Ch]
        pop ds
        sub ax, bx
        cmp ax, 91
        jb poll
        mov dx, no_key
        mov al, 1
        jmp finish
got_key:
        xor ah, ah
        int 16h
        mov dx, key_seen
        xor al, al
finish: push ax
        mov ah, 9
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h

greeting:   db "OLDGAME: a real DOS program, running in DOSBox.", 13, 10
            db "Parameters: [$"
after_tail: db "]", 13, 10, "Press a key within five seconds ...", 13, 10, "$"
key_seen:   db "A key! Goodbye.", 13, 10, "$"
no_key:     db "No key came (without a display there is no keyboard). Goodbye.", 13, 10, "$"
banner:     db " * Written straight to the screen * ", 0
