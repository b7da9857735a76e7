x = 0
i = 0
repeat
  x = x + 1
  i = i + 1
until not (i < 1000000)
