"""fesk's command line on a terminal, driven through a pseudo-terminal:
the prompt, an expression over two lines, the history, Ctrl-C giving up
the line being typed, interrupting a running program, cancelling a
program's prompt and ending a script, and Ctrl-D ending fesk.

Usage: terminal.py PATH-OF-FESK
"""
import os
import pty
import sys
import tempfile

import keys
from keys import CTRL_C, CTRL_D, Failure, ends_with

UP = b"\x1b[A"


class Fesk(keys.Shell):
    """One fesk on a fresh pseudo-terminal."""

    def __init__(self, fesk, *args):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(fesk, [fesk] + list(args))
        self.out = b""
        self.seen = 0
        self.status = None


def expression_over_two_lines(sh):
    sh.expect("Command: ")
    sh.line("(setq a (+ 1")
    sh.expect("(_> ")
    sh.line("2))")
    sh.expect("3\r\n")
    sh.expect("Command: ")
    sh.line("!a")
    sh.expect("3\r\n")
    sh.expect("Command: ")
    sh.type(CTRL_D)
    ends_with(sh, 0)


def history_recalls_a_line(sh):
    sh.expect("Command: ")
    sh.line("(strcat \"ab\" \"cd\")")
    sh.expect("\"abcd\"")
    sh.expect("Command: ")
    sh.type(UP)
    sh.expect("(strcat \"ab\" \"cd\")")
    sh.type("\r")
    sh.expect("\"abcd\"")
    sh.expect("Command: ")
    sh.type(CTRL_D)
    ends_with(sh, 0)


def ctrl_c_gives_up_the_line(sh):
    sh.expect("Command: ")
    sh.type("(car")
    sh.expect("(car")
    sh.type(CTRL_C)
    sh.expect("*Cancel*")
    sh.expect("Command: ")
    sh.line("(+ 2 3)")
    sh.expect("5\r\n")
    sh.expect("Command: ")
    sh.type(CTRL_D)
    ends_with(sh, 0)
    if b"error" in sh.out:
        raise Failure("the given-up line was evaluated: %r" % sh.out.decode("latin1"))


def ctrl_c_interrupts_a_program(sh):
    sh.expect("Command: ")
    sh.line("(progn (setq i 0) (while (< i 100000000) (setq i (1+ i))))")
    sh.interrupt()
    sh.expect("; error: Function cancelled")
    sh.expect("Command: ")
    sh.line("(+ 4 5)")
    sh.expect("9\r\n")
    sh.expect("Command: ")
    sh.type(CTRL_D)
    ends_with(sh, 1)  # the interrupted program's error reached the command line


def prompts_of_a_program(sh):
    """A GET function answered at the terminal, then one given up with
    Ctrl-C: the program gets "Function cancelled"."""
    sh.expect("Command: ")
    sh.line("(getint \"How many: \")")
    sh.expect("How many: ")
    sh.line("5")
    sh.expect("5\r\n")
    sh.expect("Command: ")
    sh.line("(getpoint)")
    sh.expect("Specify a point: ")
    sh.type(CTRL_C)
    sh.expect("*Cancel*")
    sh.expect("; error: Function cancelled")
    sh.expect("Command: ")
    sh.type(CTRL_D)
    ends_with(sh, 1)


def ctrl_c_ends_a_script(fesk):
    """A Ctrl-C while a script's line runs ends the script."""
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "long.scr")
        with open(script, "w") as f:
            f.write("(setq i 0)\n(while (< i 100000000) (setq i (1+ i)))\n(princ \"not reached\")\n")
        sh = Fesk(fesk, "-s", script)
        try:
            sh.expect("(while")
            sh.interrupt()
            sh.expect("*Cancel*")
            ends_with(sh, 1)
            if b"not reached" in sh.out:
                raise Failure("the script went on: %r" % sh.out.decode("latin1"))
        finally:
            sh.kill()


def main():
    fesk = sys.argv[1]
    failed = 0
    try:
        ctrl_c_ends_a_script(fesk)
    except Failure as e:
        print("FAIL: ctrl_c_ends_a_script: %s" % e)
        failed += 1
    for test in (expression_over_two_lines, history_recalls_a_line, ctrl_c_gives_up_the_line,
                 ctrl_c_interrupts_a_program, prompts_of_a_program):
        sh = Fesk(fesk)
        try:
            test(sh)
        except Failure as e:
            print("FAIL: %s: %s" % (test.__name__, e))
            failed += 1
        finally:
            sh.kill()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
