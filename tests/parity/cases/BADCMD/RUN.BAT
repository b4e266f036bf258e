@echo off
nosuch
c:\nowhere\prog
echo goes on
