@echo off
rem ======== a build script ========
set OLDPATH=%PATH%
path C:\BIN;%PATH%
if not exist OUTPUTFILES\NUL md OUTPUTFILES
goto compile
echo never
:======== compile ========
echo compiling
ret 0
if errorlevel = 1 goto failed
upper < A.TXT > OUTPUTFI\A.OBJ
copy B.TXT OUTPUTFILES\B.OBJECT > nul
if exist outputfiles\a.objects echo a.obj found by its cut name
type OUTPUTFI\A.OBJ
type OUTPUTFI\B.OBJ
ret 2
if errorlevel=2 goto failed
echo never
:=failed
echo build failed with 2
set PATH=%OLDPATH%
set OLDPATH=
