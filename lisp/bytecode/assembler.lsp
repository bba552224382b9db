;;; The byte-code assembler: symbolic instructions in, a module or compiled
;;; functions (xsubrs) out.  Written in the kernel's own dialect; the
;;; instruction table comes from the kernel (`_bytecode-instructions`), so
;;; names, lengths and operand layouts are the machines' own.
;;;
;;; Public functions
;;;
;;;   (assemble CODE &optional SIS)            => a module
;;;   (assemble-function NAME CODE &optional SIS)
;;;                                            => an xsubr named NAME at offset 0
;;;   (assemble-functions CODE &optional SIS)  => a list of xsubrs, one for each
;;;                                               (:entry NAME) of CODE, in order,
;;;                                               all over the same module
;;;   (assemble-labels CODE)                   => ((label . offset) ...), in
;;;                                               code order (entries included)
;;;
;;; With SIS non-nil the module is a sis module (run by the S machine; its
;;; one function starts at offset 0).
;;;
;;; CODE is a list of items:
;;;
;;;   LABEL              a symbol other than nil: names the offset of the
;;;                      next instruction
;;;   (NAME OPERAND...)  an instruction; NAME is a symbol spelled as in the
;;;                      instruction table, in any case (pushlit, PUSHLIT)
;;;   (:entry NAME)      a label NAME that is also a function entry: for
;;;                      assemble-functions, an xsubr named NAME
;;;   (:bpt (NAME ...))  the instruction with the breakpoint bit (bit 7) set
;;;                      on its opcode byte
;;;   (:bytes B...)      raw code bytes, 0 to 255 (data, bad opcodes, cut
;;;                      instructions)
;;;   (:space N)         N zero bytes (a module's code starts zero-filled,
;;;                      so this costs nothing however large N is)
;;;
;;; Operands, by the kind the table gives them:
;;;
;;;   :U8 :S8 :U16 :S32  an integer in the range of its width
;;;   :LIT               (quote X): X goes into the literal vector; eq objects
;;;                      share one slot; slots are numbered in order of first
;;;                      use.  A symbol, string or any other atom that is not
;;;                      an integer stands for itself as (quote X) would.  An
;;;                      integer is a raw literal index, put in as it is
;;;                      (nothing checks it against the literal vector).
;;;   :REL16 :REL32      a label: the offset from the first byte after the
;;;                      instruction to the label; an integer is a raw offset
;;;   :TARGET16 :TARGET32  a label: its code offset; an integer is put in as it is
;;;   :ENTRY             an integer (a raw native entry handle), a built-in
;;;                      function, or a symbol whose value is one
;;;   :TEXT              (READLIT) a string without NUL characters
;;;   :STRINGS           (STRINGS "a" "bc" ...) any number of strings
;;;   :NAMES             (SYMBOLS a "b" ...) any number of non-empty names,
;;;                      symbols or strings
;;;   :CODE32 :CODE16    (MODULE NLIT CODE) or (MODULE CODE): the inner module's
;;;                      literal count (default 0) and its code, a list of
;;;                      items assembled on their own (own labels, offsets from
;;;                      the inner code's start; literal operands must be raw
;;;                      indexes, filled at run time by SETMLIT or FILLMLIT) or
;;;                      a string of raw code bytes
;;;
;;; Errors are signalled with messages that start "assemble:", naming the
;;; culprit: an unknown instruction, a wrong operand count, an operand out
;;; of its width's range, an undefined or duplicate label, a jump target
;;; too far for its width, a bad literal, entry, text or code operand.
;;;
;;; The assembler makes two passes over CODE: the first gives every item
;;; its offset and allocates the literals, the second writes the bytes into
;;; a module of the exact size.  Labels and literals are kept in association
;;; lists searched natively, so a function of some thousands of
;;; instructions assembles at once.

;;; ---- the instruction table -------------------------------------------------

;;; The table, hashed by name without regard to case: a vector of buckets,
;;; each a list of entries (opcode "NAME" length s-flag kind...).
(setq *asm-table-size* 127)

(defun asm-build-table ()
  (let ((v (make-vector *asm-table-size*))
        (entries (_bytecode-instructions)))
    (while entries
      (let ((h (hash-string-equal (cadr (car entries)) *asm-table-size*)))
        (vector-elt<- v (cons (car entries) (vector-elt v h)) h))
      (setq entries (cdr entries)))
    v))

(setq *asm-table* (asm-build-table))

;;; The table entry of the instruction named by the symbol name.
(defun asm-instruction (name)
  (if (and (symbolp name) name)
      (let ((bucket (vector-elt *asm-table* (hash-string-equal name *asm-table-size*)))
            (found nil))
        (while (and bucket (not found))
          (if (string-equal name (cadr (car bucket))) (setq found (car bucket)))
          (setq bucket (cdr bucket)))
        (or found (_msg-err "assemble: unknown instruction:" name)))
    (_msg-err "assemble: unknown instruction:" name)))

(defun asm-entry-opcode (entry) (car entry))
(defun asm-entry-length (entry) (caddr entry))
(defun asm-entry-kinds (entry) (cddddr entry))

;;; ---- the assembly state ----------------------------------------------------
;;;
;;; A vector: 0 pc, 1 labels ((label . offset) ...) newest first, 2 literals
;;; ((object . index) ...) newest first, 3 literal count, 4 entries
;;; ((name . offset) ...) newest first, 5 laid-out items (pc byte entry
;;; operands) newest first, 6 whether literal operands may allocate.

(defun asm-new-state (literals-allowed)
  (let ((s (make-vector 7)))
    (vector-elt<- s 0 0)
    (vector-elt<- s 0 3)
    (vector-elt<- s literals-allowed 6)
    s))

(defun asm-pc (s) (vector-elt s 0))
(defun asm-labels (s) (vector-elt s 1))
(defun asm-literals (s) (vector-elt s 2))
(defun asm-lit-count (s) (vector-elt s 3))
(defun asm-entries (s) (vector-elt s 4))
(defun asm-items (s) (vector-elt s 5))

(defun asm-define-label (s label)
  (if (assq label (asm-labels s)) (_msg-err "assemble: duplicate label:" label))
  (vector-elt<- s (cons (cons label (asm-pc s)) (asm-labels s)) 1))

(defun asm-label-offset (s label)
  (let ((binding (assq label (asm-labels s))))
    (if binding (cdr binding) (_msg-err "assemble: undefined label:" label))))

;;; The literal slot of x: the slot of an eq object already there, else the next.
(defun asm-literal-index (s x)
  (let ((known (assq x (asm-literals s))))
    (cond (known (cdr known))
          ((not (vector-elt s 6))
           (_msg-err "assemble: inner module code takes raw literal indexes only:" x))
          (t (let ((n (asm-lit-count s)))
               (if (>= n 65536) (_msg-err "assemble: too many literals:" n))
               (vector-elt<- s (cons (cons x n) (asm-literals s)) 2)
               (vector-elt<- s (1+ n) 3)
               n)))))

;;; The literals in slot order.
(defun asm-literal-list (s)
  (mapcar (function car) (reverse (asm-literals s))))

;;; ---- operands --------------------------------------------------------------

;;; The smallest 32-bit integer (the reader takes no literal of it).
(setq *asm-s32-min* (1- -2147483647))

(defun asm-quote-form-p (x)
  (and (consp x) (eq (car x) (quote quote)) (consp (cdr x)) (not (cddr x))))

(defun asm-check-range (value low high kind)
  (if (not (fixnump value)) (_msg-err "assemble: operand is not an integer:" value))
  (if (or (< value low) (> value high))
      (_msg-err (strcat "assemble: operand out of " kind " range:") value))
  value)

;;; The literal slot a :LIT operand names, allocated in the first pass.
(defun asm-literal-operand (s x)
  (cond ((fixnump x) (asm-check-range x 0 65535 "u16"))
        ((asm-quote-form-p x) (asm-literal-index s (cadr x)))
        ((consp x) (_msg-err "assemble: bad literal operand:" x))
        (t (asm-literal-index s x))))

;;; The native entry handle of an :ENTRY operand.
(defun asm-entry-operand (x)
  (let ((f (if (and (symbolp x) x (boundp x)) (symbol-value x) x)))
    (cond ((fixnump x) x)
          ((or (ssubrp f) (nsubrp f)) (_subr-entry-addr f))
          (t (_msg-err "assemble: bad entry operand:" x)))))

;;; The bytes of a string as a list of codes; no NUL inside.
(defun asm-text-bytes (x)
  (if (not (stringp x)) (_msg-err "assemble: bad text operand:" x))
  (let ((bytes (string->list x)))
    (if (memq 0 bytes) (_msg-err "assemble: NUL inside a text operand:" x))
    bytes))

(defun asm-name-bytes (x)
  (let ((bytes (asm-text-bytes (if (and (symbolp x) x) (symbol-name x) x))))
    (if (not bytes) (_msg-err "assemble: empty name operand:" x))
    bytes))

(defun asm-string-bytes (x)
  (if (not (stringp x)) (_msg-err "assemble: bad string operand:" x))
  (let ((bytes (string->list x)))
    (if (> (length bytes) 65535) (_msg-err "assemble: string operand too long:" (length bytes)))
    bytes))

;;; ---- the first pass: offsets and literals ----------------------------------
;;;
;;; Each instruction is laid out as (pc byte entry operands), its operands
;;; prepared for the second pass: literal operands are slot numbers,
;;; text, string and name operands byte lists, an inner module's code a
;;; module.

(defun asm-layout (code literals-allowed)
  (let ((s (asm-new-state literals-allowed)))
    (while code
      (asm-layout-item s (car code))
      (setq code (cdr code)))
    s))

(defun asm-layout-item (s x)
  (cond ((and (symbolp x) x) (asm-define-label s x))
        ((not (consp x)) (_msg-err "assemble: bad item:" x))
        ((eq (car x) (quote :entry))
         (if (not (and (consp (cdr x)) (symbolp (cadr x)) (cadr x) (not (cddr x))))
             (_msg-err "assemble: bad entry:" x))
         (asm-define-label s (cadr x))
         (vector-elt<- s (cons (cons (cadr x) (asm-pc s)) (asm-entries s)) 4))
        ((eq (car x) (quote :bytes))
         (let ((bytes (cdr x)))
           (mapc (function (lambda (b) (asm-check-range b 0 255 "byte"))) bytes)
           (asm-add-item s (list (asm-pc s) nil nil bytes) (length bytes))))
        ((eq (car x) (quote :space))
         (if (not (and (consp (cdr x)) (not (cddr x)))) (_msg-err "assemble: bad space:" x))
         (asm-add-item s (list (asm-pc s) nil nil nil) (asm-check-range (cadr x) 0 2147483647 "size")))
        ((eq (car x) (quote :bpt))
         (if (not (and (consp (cdr x)) (consp (cadr x)) (not (cddr x))))
             (_msg-err "assemble: bad breakpoint:" x))
         (asm-layout-instruction s (cadr x) 128))
        (t (asm-layout-instruction s x 0))))

(defun asm-add-item (s item size)
  (vector-elt<- s (cons item (asm-items s)) 5)
  (vector-elt<- s (+ (asm-pc s) size) 0))

(defun asm-layout-instruction (s x flag)
  (let ((entry (asm-instruction (car x))))
    (let ((kinds (asm-entry-kinds entry))
          (operands (cdr x)))
      (let ((prepared (asm-prepare-operands s x kinds operands)))
        (asm-add-item s (list (asm-pc s) (logior (asm-entry-opcode entry) flag) entry prepared)
                      (asm-instruction-size entry prepared))))))

(defun asm-operand-count-error (x)
  (_msg-err "assemble: wrong number of operands:" x))

;;; The operands checked against the kinds and made ready for writing.
(defun asm-prepare-operands (s x kinds operands)
  (let ((kind (car kinds)))
    (cond ((memq kind (quote (:STRINGS)))
           (mapcar (function asm-string-bytes) operands))
          ((memq kind (quote (:NAMES)))
           (mapcar (function asm-name-bytes) operands))
          ((memq kind (quote (:CODE32 :CODE16)))
           (asm-prepare-inner-module x operands))
          ((not (= (length operands) (length kinds))) (asm-operand-count-error x))
          ((eq kind (quote :TEXT)) (list (asm-text-bytes (car operands))))
          (t (asm-prepare-fixed s kinds operands)))))

(defun asm-prepare-fixed (s kinds operands)
  (let ((out nil))
    (while kinds
      (setq out (cons (if (eq (car kinds) (quote :LIT))
                          (asm-literal-operand s (car operands))
                        (car operands))
                      out))
      (setq kinds (cdr kinds) operands (cdr operands)))
    (nreverse out)))

;;; (NLIT inner) where inner is the inner code as a module.
(defun asm-prepare-inner-module (x operands)
  (let ((nlit (if (cdr operands) (car operands) 0))
        (inner (if (cdr operands) (cadr operands) (car operands))))
    (if (or (not operands) (cddr operands)) (asm-operand-count-error x))
    (asm-check-range nlit 0 65535 "u16")
    (list nlit (cond ((stringp inner) (module inner nil))
                     ((listp inner) (asm-module inner nil nil))
                     (t (_msg-err "assemble: bad module code operand:" inner))))))

(defun asm-instruction-size (entry prepared)
  (let ((fixed (asm-entry-length entry))
        (kind (car (asm-entry-kinds entry))))
    (cond ((> fixed 0) fixed)
          ((eq kind (quote :TEXT)) (+ 2 (length (car prepared))))
          ((eq kind (quote :STRINGS))
           (let ((n 3))
             (mapc (function (lambda (b) (setq n (+ n 2 (length b))))) prepared)
             (if (> (length prepared) 65535) (_msg-err "assemble: too many strings:" (length prepared)))
             n))
          ((eq kind (quote :NAMES))
           (let ((n 2))
             (mapc (function (lambda (b) (setq n (+ n 1 (length b))))) prepared)
             n))
          ((eq kind (quote :CODE32)) (+ 7 (module-code-length (cadr prepared))))
          (t (let ((size (module-code-length (cadr prepared))))
               (if (> size 65535) (_msg-err "assemble: inner module too large for MODULEW:" size))
               (+ 5 size))))))

;;; ---- the second pass: bytes ------------------------------------------------

(defun asm-put-byte (m b at) (module-code-byte<- m b at))
(defun asm-put-word (m w at) (module-code-word<- m w at))
(defun asm-put-dword (m d at) (module-code-dword<- m d at))

(defun asm-put-bytes (m bytes at)
  (while bytes
    (module-code-byte<- m (car bytes) at)
    (setq bytes (cdr bytes) at (1+ at)))
  at)

(defun asm-emit (s m)
  (let ((items (asm-items s)))
    (while items
      (asm-emit-item s m (car items))
      (setq items (cdr items)))))

(defun asm-emit-item (s m item)
  (let ((pc (car item))
        (byte (cadr item))
        (entry (caddr item))
        (operands (cadddr item)))
    (if (not entry)
        (asm-put-bytes m operands pc)
      (asm-put-byte m byte pc)
      (asm-emit-operands s m entry operands (1+ pc)
                         (+ pc (asm-instruction-size entry operands))))))

;;; Writes the operands from at; end is the offset after the instruction.
(defun asm-emit-operands (s m entry operands at end)
  (let ((kinds (asm-entry-kinds entry)))
    (cond ((eq (car kinds) (quote :TEXT))
           (asm-put-byte m 0 (asm-put-bytes m (car operands) at)))
          ((eq (car kinds) (quote :STRINGS))
           (asm-put-word m (length operands) at)
           (setq at (+ at 2))
           (while operands
             (asm-put-word m (length (car operands)) at)
             (setq at (asm-put-bytes m (car operands) (+ at 2)) operands (cdr operands))))
          ((eq (car kinds) (quote :NAMES))
           (while operands
             (setq at (1+ (asm-put-bytes m (car operands) at)) operands (cdr operands)))
           (asm-put-byte m 0 at))
          ((memq (car kinds) (quote (:CODE32 :CODE16)))
           (asm-emit-inner-module m (car kinds) (car operands) (cadr operands) at))
          (t (while kinds
               (setq at (asm-emit-fixed s m (car kinds) (car operands) at end)
                     kinds (cdr kinds) operands (cdr operands)))))))

(defun asm-emit-inner-module (m kind nlit inner at)
  (let ((size (module-code-length inner))
        (i 0))
    (asm-put-word m nlit at)
    (if (eq kind (quote :CODE32))
        (progn (asm-put-dword m size (+ at 2)) (setq at (+ at 6)))
      (asm-put-word m size (+ at 2))
      (setq at (+ at 4)))
    (while (< i size)
      (module-code-byte<- m (module-code-byte inner i) (+ at i))
      (setq i (1+ i)))))

;;; A label's offset relative to end, the first byte after the instruction.
(defun asm-relative (s x end low high)
  (if (fixnump x)
      (asm-check-range x low high "jump offset")
    (let ((rel (- (asm-label-offset s x) end)))
      (if (or (< rel low) (> rel high)) (_msg-err "assemble: jump target too far:" x))
      rel)))

(defun asm-absolute (s x high)
  (if (fixnump x)
      (asm-check-range x (if (> high 65535) *asm-s32-min* 0) high "target")
    (let ((at (asm-label-offset s x)))
      (if (> at high) (_msg-err "assemble: jump target too far:" x))
      at)))

;;; Writes one operand of fixed width; answers the offset after it.
(defun asm-emit-fixed (s m kind x at end)
  (cond ((eq kind (quote :U8)) (asm-put-byte m (asm-check-range x 0 255 "u8") at) (+ at 1))
        ((eq kind (quote :S8)) (asm-put-byte m (asm-check-range x -128 127 "s8") at) (+ at 1))
        ((eq kind (quote :U16)) (asm-put-word m (asm-check-range x 0 65535 "u16") at) (+ at 2))
        ((eq kind (quote :LIT)) (asm-put-word m x at) (+ at 2))
        ((eq kind (quote :S32))
         (asm-put-dword m (asm-check-range x *asm-s32-min* 2147483647 "s32") at) (+ at 4))
        ((eq kind (quote :REL16)) (asm-put-word m (asm-relative s x end -32768 32767) at) (+ at 2))
        ((eq kind (quote :REL32))
         (asm-put-dword m (asm-relative s x end *asm-s32-min* 2147483647) at) (+ at 4))
        ((eq kind (quote :TARGET16)) (asm-put-word m (asm-absolute s x 65535) at) (+ at 2))
        ((eq kind (quote :TARGET32)) (asm-put-dword m (asm-absolute s x 2147483647) at) (+ at 4))
        ((eq kind (quote :ENTRY)) (asm-put-dword m (asm-entry-operand x) at) (+ at 4))
        (t (_msg-err "assemble: operand kind unknown to the assembler:" kind))))

;;; ---- modules and functions -------------------------------------------------

;;; The module of code and the state of its layout: (module . state).
(defun asm-module* (code sis literals-allowed)
  (if (not (listp code)) (_msg-err "assemble: code is not a list:" code))
  (let ((s (asm-layout code literals-allowed)))
    (let ((m (make-module (asm-pc s) (asm-lit-count s) sis))
          (lits (asm-literal-list s))
          (i 0))
      (while lits
        (module-lit-elt<- m (car lits) i)
        (setq lits (cdr lits) i (1+ i)))
      (asm-emit s m)
      (cons m s))))

(defun asm-module (code sis literals-allowed)
  (car (asm-module* code sis literals-allowed)))

(defun assemble (code &optional sis)
  (asm-module code sis t))

(defun assemble-function (name code &optional sis)
  (if (and name (not (symbolp name))) (_msg-err "assemble: function name is not a symbol:" name))
  (make-xsubr (assemble code sis) 0 name))

(defun assemble-functions (code &optional sis)
  (let ((built (asm-module* code sis t)))
    (mapcar (function (lambda (e) (make-xsubr (car built) (cdr e) (car e))))
            (reverse (asm-entries (cdr built))))))

(defun assemble-labels (code)
  (reverse (asm-labels (asm-layout code t))))
