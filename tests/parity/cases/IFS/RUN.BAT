@echo off
if "%1"=="x" echo is x
if "%2"=="" echo no second
if %1 == x echo blanks around
if X==x echo case matters
if not a==b echo differ
if exist A.TXT echo a file
if exist *.TXT echo a wildcard
if exist sub\x.txt echo in a folder
if not exist NOPE.TXT echo missing
if exist SUB\NUL echo a folder by NUL
if exist NOPE\NUL echo never
