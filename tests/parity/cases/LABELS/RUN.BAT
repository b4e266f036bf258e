@echo off
goto sameDir
echo never 1
:==== sameDir ====
echo at sameDir
goto tabbed
echo never 2
:	 tabbed
echo at tabbed
goto eq
echo never 3
:=eq=more
echo at eq
goto words
echo never 4
:words and more
echo at words
