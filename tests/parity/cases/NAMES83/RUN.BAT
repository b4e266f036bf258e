@echo off
md directory
cd director
echo in >longfilename.text
cd ..
if exist directory\longfile.tex echo cut in both parts
if not exist director\longfilename.txt echo the extension is cut too
type directory\longfilenameeee.texxxx
echo hs>hi_score
if exist \hi_scores echo found HI_SCORE
if not exist \hi_scores.datx echo another extension
ren hi_scores highscorelist.txt
copy highscorelist.txt two.txtx >nul
type two.txt
dir /b
rd directory\..\director.xyz
del director\longfilename.text
rd directory
dir /b
