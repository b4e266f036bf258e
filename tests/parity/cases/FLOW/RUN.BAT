@echo off
echo start
:loop
if "%1"=="" goto done
echo arg %1
shift
goto LOOP
:done
goto Skip
echo never
:skip
echo first label wins
goto twice
:twice
echo one
goto end
:TWICE
echo two
:end
