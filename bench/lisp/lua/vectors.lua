-- Vector fill and access.
v = {}
for j = 1, 100000 do v[j] = 0 end
k = 0
while k < 20 do
  for j = 1, 100000 do v[j] = k end
  i = 1
  while i <= 100000 do v[i] = v[i] + 1 i = i + 1 end
  k = k + 1
end
