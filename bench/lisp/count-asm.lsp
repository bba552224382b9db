; The loop of count.lsp, assembled: LOOP reassigns the locals n and i + 1
; and jumps back to the test.  Run with the assembler loaded: oxa --load
; lisp/bytecode/assembler.lsp.
(setq count-to
      (assemble-function (quote count-to)
        (quote ((enter 2 1 1 0)
                (pushbyte 0) (setlocal 1)
                test
                (pushlocal 1) (pushlocal 0) (lt) (jumpnil done)
                (pushlocal 0) (pushlocal 1) (inc) (loop 2 test)
                done
                (pushlocal 1) (return)))))
(count-to 10000000)
