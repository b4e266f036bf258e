@echo off
copy A.TXT C.TXT > NUL
copy B.TXT SUB > NUL
copy /b A.TXT D.BIN > NUL
type C.TXT
copy NOPE.TXT X.TXT
copy
