; Test program: prints its current directory ("CWD=C:\DIR") and its own path
; as DOS gave it in the environment ("SELF=C:\DIR\PROG.COM"), then, given a
; file name as its tail, writes "from DOS" into that file. Exit code 0, or 1
; when the file could not be made.
        cpu 8086
        org 100h

        mov dx, cwd_text
        call print
        mov ah, 19h                     ; the current drive's letter
        int 21h
        add al, 'A'
        mov [path], al
        mov word [path + 1], ':\'
        mov ah, 47h                     ; its current directory
        xor dl, dl
        mov si, path + 3
        int 21h
        mov dx, path
        call print_z
        mov dx, self_text
        call print
        mov es, [2Ch]                   ; the environment: after its "\0\0" and
        xor di, di                      ; the count word, the program's path
        xor al, al
        mov cx, 8000h
find_end:
        repne scasb
        cmp byte [es:di], 0
        jne find_end
        add di, 3
        push ds
        push es
        pop ds
        mov dx, di
        call print_z
        pop ds
        push cs
        pop es

        mov si, 81h                     ; the tail's first word, NUL-ended
skip:   lodsb
        cmp al, ' '
        je skip
        cmp al, 0Dh
        je done
        lea dx, [si - 1]
word_end:
        lodsb
        cmp al, ' '
        je ended
        cmp al, 0Dh
        jne word_end
ended:  mov byte [si - 1], 0
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc failed
        mov bx, ax
        mov ah, 40h
        mov cx, 8
        mov dx, written
        int 21h
        mov ah, 3Eh
        int 21h
done:   mov ax, 4C00h
        int 21h
failed: mov ax, 4C01h
        int 21h

; print: the "$"-ended text at DS:DX. print_z: the NUL-ended text at DS:DX,
; then CR LF.
print:  mov ah, 9
        int 21h
        ret
print_z:
        mov si, dx
        xor cx, cx
count:  lodsb
        or al, al
        jz counted
        inc cx
        jmp count
counted:
        mov ah, 40h
        mov bx, 1
        int 21h
        push ds
        push cs
        pop ds
        mov ah, 40h
        mov cx, 2
        mov dx, crlf
        int 21h
        pop ds
        ret

cwd_text:  db "CWD=$"
self_text: db "SELF=$"
written:   db "from DOS"
crlf:      db 13, 10
path:      times 70 db 0
