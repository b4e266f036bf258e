@echo off
echo main
call SUB.BAT one two
echo back
call LOST.BAT
echo back again
CHAIN.BAT x
echo never
