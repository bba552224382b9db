;;; A drawing program: TERRACE lays out a rectangular terrace with posts
;;; along its long sides.  It asks for the corner, the size and the number
;;; of posts, draws the outline with the PLINE command on layer TERRACE,
;;; makes the posts with entmake on layer POSTS and labels the terrace.

(defun terrace-layer (name colour)
  ;; -LAYER's Make option makes the layer current; its colour follows.
  (command "_.-LAYER" "_Make" name "_Color" (itoa colour) name ""))

(defun terrace-post (centre)
  (entmake (list '(0 . "CIRCLE") '(8 . "POSTS") (cons 10 centre) '(40 . 0.1))))

(defun c:terrace (/ corner width depth posts far step i)
  (setq corner (getpoint "\nCorner of the terrace: "))
  (initget 7)                           ; no Enter, no zero, no negative
  (setq width (getdist corner "\nWidth: "))
  (initget 7)
  (setq depth (getdist corner "\nDepth: "))
  (initget 7)
  (setq posts (getint "\nPosts on each long side: "))
  (terrace-layer "TERRACE" 3)
  (setq far (list (+ (car corner) width) (+ (cadr corner) depth)))
  (command "_.PLINE" corner (list (car far) (cadr corner)) far
           (list (car corner) (cadr far)) "_Close")
  (setq step (if (> posts 1) (/ width (1- posts)) 0.0) i 0)
  (repeat posts
    (terrace-post (list (+ (car corner) (* i step)) (cadr corner)))
    (terrace-post (list (+ (car corner) (* i step)) (cadr far)))
    (setq i (1+ i)))
  (entmake (list '(0 . "TEXT") '(8 . "TERRACE") '(40 . 0.25)
                 (cons 10 (list (+ (car corner) 0.2) (+ (cadr corner) (/ depth 2.0))))
                 (cons 1 (strcat "Terrace " (rtos width 2 2) " x " (rtos depth 2 2)))))
  (princ (strcat "\n" (itoa (sslength (ssget "X" '((8 . "POSTS"))))) " posts, area "
                 (rtos (* width depth) 2 2)))
  (princ))

(princ "\nTERRACE loaded: type TERRACE to run it.")
(princ)
