echo sub %1 %2
