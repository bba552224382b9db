-- Mapping over 10^6 elements of a linked list, made of pairs as the Lisp one is.
function range(n) local l = nil while n > 0 do n = n - 1 l = {n, l} end return l end
function map(f, l)
  local head = {nil, nil} local tail = head
  while l do local c = {f(l[1]), nil} tail[2] = c tail = c l = l[2] end
  return head[2]
end
function length(l) local n = 0 while l do n = n + 1 l = l[2] end return n end
l = range(1000000)
length(map(function (x) return x + 1 end, l))
