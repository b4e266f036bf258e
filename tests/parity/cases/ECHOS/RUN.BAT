@echo off
echo
echo.
echo.text
echo   two  blanks
rem a remark
