@echo off
ret 1
path C:\BIN
ret 3
if errorlevel 3 echo found on PATH
echo [%PATH%]
path=D:\SUB;C:\BIN
echo [%PATH%]
ret 4
if errorlevel 4 echo the second directory
set PATH=C:\BIN
ret 5
if errorlevel 5 echo set by SET
lh ret 6
if errorlevel 6 echo lh ran it
loadhigh c:\bin\ret 7
if errorlevel 7 echo loadhigh ran it
path ;
ret 2
if not errorlevel 8 echo still 7
