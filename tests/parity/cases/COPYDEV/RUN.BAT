@echo off
copy A.TXT NUL > NUL
copy B.TXT CON > NUL
copy A.TXT SUB\NUL > NUL
echo end
