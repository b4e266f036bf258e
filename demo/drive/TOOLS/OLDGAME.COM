MZ This stands for a program written for real DOS. It cannot run here.
