// Lisp functions of mixed and string memory (being written).
