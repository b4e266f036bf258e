@echo off
copy *.TXT SUB
