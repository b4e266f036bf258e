@echo off
:again
if "%1"=="" goto out
echo [%1] [%9]
shift
goto again
:out
echo done
