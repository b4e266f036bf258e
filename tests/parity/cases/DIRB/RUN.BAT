@echo off
dir /b
