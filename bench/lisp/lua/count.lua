-- A counting loop of 10^7 steps.
function count_to(n) local i = 0 while i < n do i = i + 1 end return i end
count_to(10000000)
