(require 'circular-b)
