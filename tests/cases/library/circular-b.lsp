(require 'circular-a)
