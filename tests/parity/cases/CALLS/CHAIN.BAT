echo chained %1
