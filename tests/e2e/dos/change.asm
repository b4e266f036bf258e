; Test program: one change to a file or folder, named by its tail: "W NAME"
; makes or empties NAME and writes "dos" into it, "D NAME" deletes it,
; "M NAME" makes the folder NAME, "N OLD NEW" renames OLD to NEW. Exit code
; 0, or the DOS error code when DOS refused.
        cpu 8086
        org 100h

        mov si, 81h
        call blanks
        mov bl, al                      ; the letter
        inc si
        call next_word                  ; DX: the first name
        push dx
        call next_word
        mov di, dx                      ; DI: the second name
        pop dx
        cmp bl, 'W'
        je write
        mov ah, 41h
        cmp bl, 'D'
        je call_dos
        mov ah, 39h
        cmp bl, 'M'
        je call_dos
        mov ah, 56h
call_dos:
        int 21h
        jc failed
done:   mov ax, 4C00h
        int 21h
write:  mov ah, 3Ch
        xor cx, cx
        int 21h
        jc failed
        mov bx, ax
        mov ah, 40h
        mov cx, 3
        mov dx, text
        int 21h
        mov ah, 3Eh
        int 21h
        jmp done
failed: mov ah, 4Ch
        int 21h

; SI past the blanks; AL the character there.
blanks: lodsb
        cmp al, ' '
        je blanks
        dec si
        ret

; DX: the next word from SI, NUL-ended in place; SI after it (at the NUL
; at the tail's end, so that a word after the last one is empty).
next_word:
        call blanks
        mov dx, si
.next:  lodsb
        cmp al, ' '
        je .end
        cmp al, 0Dh
        je .end
        or al, al
        jnz .next
.end:   mov byte [si - 1], 0
        cmp al, ' '
        je .done
        dec si
.done:  ret

text:   db "dos"
