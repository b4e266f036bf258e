@echo off
md NEW
md NEW
cd NEW
cd
md DEEP
cd ..
cd
cd NOPE
cd new\deep
cd
cd \
ren A.TXT A2.TXT
del B.TXT
rd NEW\DEEP
rd SUB
md GONE
rd GONE
