@ECHO OFF
REM AGAIN: starts another batch file without CALL, so it never comes back.
ECHO AGAIN hands over to HELLO and does not come back.
C:\TOOLS\HELLO %1
ECHO This line is never shown.
