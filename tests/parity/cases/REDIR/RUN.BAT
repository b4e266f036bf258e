@echo off
echo done>LOG.TXT
echo two >> LOG.TXT
type LOG.TXT
c:\bin\upper < LOG.TXT
c:\bin\tail hi there > T.TXT
c:\bin\tail more >> T.TXT
type T.TXT
echo quiet > NUL
echo loud > CON
echo end
echo a >MID.TXT b
type MID.TXT
