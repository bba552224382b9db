-- Real arithmetic in a loop.
x = 0.0
i = 0
while i < 1000000 do x = x * 0.5 + 1.25 i = i + 1 end
