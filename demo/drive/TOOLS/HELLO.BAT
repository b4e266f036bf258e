@ECHO OFF
REM HELLO: a batch file greets you by name.
ECHO Hello, %1!
ECHO This greeting came from C:\TOOLS\HELLO.BAT, run by the command interpreter.
