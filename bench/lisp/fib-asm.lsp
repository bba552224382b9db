; Doubly recursive Fibonacci, assembled: the function of fib.lsp as byte
; code, calling itself through its name with LINKCALL, fast links on.  Run
; with the assembler loaded: oxa --load lisp/bytecode/assembler.lsp.
(fast-link t)
(setq fib
      (assemble-function (quote fib)
        (quote ((enter 1 1 1 0)
                (pushlocal 0) (pushbyte 2) (lt) (jumpnil recurse)
                (pushlocal 0) (return)
                recurse
                (pushlocal 0) (pushbyte 1) (sub) (linkcall 1 fib 1)
                (pushlocal 0) (pushbyte 2) (sub) (linkcall 1 fib 1)
                (add) (return)))))
(fib 30)
