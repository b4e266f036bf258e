@echo off
c:\bin\ret 3
if errorlevel = 3 echo blanks around =
if errorlevel=3 echo = alone
if errorlevel==3 echo two =
if errorlevel=4 echo never 4
if not errorlevel = 4 echo not 4
if "a b" == "" echo never empty
if not "a b"=="" echo quoted blanks differ
if "a b" == "a" echo never a
if "a b"=="a c" echo the rest runs
if a===a echo a third =
if a== =a echo = after blanks
if a==a==echo = before the command
if ==a echo never
if a=b echo never
echo end
