@ECHO OFF
REM SYSINFO: CALLs two other programs and a host tool, then carries on.
ECHO ===== The clock
CALL C:\TOOLS\CLOCK
ECHO.
ECHO ===== The disk
CALL C:\TOOLS\DISKUSE %1
ECHO.
ECHO ===== The system
uname -srm
ECHO.
ECHO SYSINFO is back after each CALL and has finished.
