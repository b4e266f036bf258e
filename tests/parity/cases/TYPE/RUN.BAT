@echo off
type A.TXT
type sub\x.txt
type Z.TXT
type NOPE.TXT
