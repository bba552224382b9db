-- String concatenation and searching on long strings.
function grow(n)
  local s = ""
  while n > 0 do s = s .. "abcdefghij" n = n - 1 end
  return s
end
big = grow(5000) .. "needle"
i = 0
while i < 200 do string.find(big, "needle", 1, true) i = i + 1 end
