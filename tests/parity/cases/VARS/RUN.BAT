@echo off
set Tool=C:\T
echo [%TOOL%] [%tool%]
set tool=
echo [%TOOL%]
echo 100%% %NOSUCH%.
echo lone % here
set QXA=1 2
echo [%QXA%]
set QXA=
set QXB=echo via a variable
%QXB%
set QXB=
