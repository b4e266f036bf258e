@echo off
c:\bin\ret 3
if errorlevel 3 echo three or more
if errorlevel 4 echo four or more
if not errorlevel 4 echo under four
echo internal commands leave it
nosuch
if errorlevel 3 echo still three
c:\bin\ret 0
if not errorlevel 1 echo zero
c:\bin\ret 255
if errorlevel 255 echo 255
if errorlevel 0 echo always
