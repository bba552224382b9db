(defmacro auto-twice (form) `(list ,form ,form))
