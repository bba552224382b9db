"""The kernel shell's interactive loop on a terminal, driven through a
pseudo-terminal: Ctrl-C cancels the line being typed and breaks a running
evaluation, Ctrl-D leaves one break level, and at the top level ends the
shell with status 0.

Usage: keys.py PATH-OF-OXA
"""
import os
import pty
import select
import signal
import sys
import termios
import time

TIMEOUT = 20  # seconds for each expected text; generous for sanitizer builds
CTRL_C, CTRL_D = b"\x03", b"\x04"


class Failure(Exception):
    pass


class Shell:
    """One oxa on a fresh pseudo-terminal."""

    def __init__(self, oxa):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(oxa, [oxa, "--bare"])
        self.out = b""
        self.seen = 0  # what expect has matched so far
        self.status = None

    def read_some(self, deadline):
        """Reads what the terminal has; False once the shell has gone."""
        r, _, _ = select.select([self.fd], [], [], max(0, min(0.1, deadline - time.time())))
        if not r:
            return True
        try:
            data = os.read(self.fd, 4096)
        except OSError:  # EIO: the other side is closed
            return False
        self.out += data
        return bool(data)

    def expect(self, text):
        """Waits for text after what was matched before."""
        want = text.encode()
        deadline = time.time() + TIMEOUT
        while True:
            at = self.out.find(want, self.seen)
            if at >= 0:
                self.seen = at + len(want)
                return
            if time.time() > deadline or not self.read_some(deadline):
                raise Failure("no %r after %r" % (text, self.out[: self.seen].decode("latin1")))

    def editing(self):
        """Whether libedit has the terminal: it edits with canonical input
        off, and the terminal's settings are shared by both ends."""
        return not termios.tcgetattr(self.fd)[3] & termios.ICANON

    def wait_until(self, editing):
        """Keys typed while the terminal changes hands can be lost: each is
        typed once the terminal is in the mode it is meant for."""
        deadline = time.time() + TIMEOUT
        while self.editing() != editing:
            if time.time() > deadline or not self.read_some(deadline):
                raise Failure("the terminal never %s editing; output %r"
                              % ("started" if editing else "stopped", self.out.decode("latin1")))

    def type(self, text):
        """Types into the line editor."""
        self.wait_until(True)
        os.write(self.fd, text if isinstance(text, bytes) else text.encode())

    def line(self, text):
        """Types a line and waits until the shell has taken it."""
        self.type(text + "\r")
        self.expect(text + "\r\n")

    def interrupt(self):
        """Ctrl-C while an evaluation runs, not while a line is edited."""
        self.wait_until(False)
        time.sleep(0.2)  # the evaluation is under way
        os.write(self.fd, CTRL_C)

    def wait(self):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self.read_some(deadline)
        raise Failure("the shell did not end; output %r" % self.out.decode("latin1"))

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        os.close(self.fd)


def ends_with(shell, status):
    got = shell.wait()
    if got != status:
        raise Failure("exit status %s, not %s; output %r" % (got, status, shell.out.decode("latin1")))


def ctrl_c_cancels_the_line(sh):
    sh.expect("> ")
    sh.type("(+ 1")
    sh.expect("(+ 1")
    sh.type(CTRL_C)
    sh.expect("> ")  # the prompt again, below the cancelled line
    sh.line("(+ 2 3)")
    sh.expect("5")
    sh.type(CTRL_D)
    ends_with(sh, 0)
    if b"error" in sh.out:
        raise Failure("the cancelled line was evaluated: %r" % sh.out.decode("latin1"))


def interrupt_signal_cancels_the_line(sh):
    """An interrupt sent from elsewhere while a line is edited."""
    sh.expect("> ")
    sh.type("(car")
    sh.expect("(car")
    time.sleep(0.2)  # libedit waits for the next key
    os.kill(sh.pid, signal.SIGINT)
    sh.expect("> ")
    sh.line("(quote alive)")
    sh.expect("alive")
    sh.expect("> ")
    sh.type(CTRL_D)
    ends_with(sh, 0)


def ctrl_d_leaves_one_break_level(sh):
    sh.expect("> ")
    sh.line("(car 1)")
    sh.expect("1> ")
    sh.line("(break)")
    sh.expect("2> ")
    sh.type(CTRL_D)
    sh.expect("Continue... ")
    sh.expect("1> ")  # back in the outer break loop, which reads on
    sh.line("(+ 4 5)")
    sh.expect("9")
    sh.expect("1> ")
    sh.type(CTRL_D)
    sh.expect("Continue... ")
    sh.expect("> ")
    sh.line("(quote top)")
    sh.expect("top")
    sh.expect("> ")
    sh.type(CTRL_D)
    ends_with(sh, 0)


def ctrl_c_breaks_an_evaluation(sh):
    sh.expect("> ")
    sh.line("(while t)")
    sh.interrupt()
    sh.expect("unhandled keyboard interrupt")
    sh.expect("1> ")
    sh.type("(car")
    sh.expect("(car")
    sh.type(CTRL_C)  # at the break loop's prompt: cancels the line only
    sh.expect("1> ")
    sh.type(CTRL_D)
    sh.expect("> ")
    sh.line("(quote alive)")
    sh.expect("alive")
    sh.expect("> ")
    sh.type(CTRL_D)
    ends_with(sh, 0)


def exit_gives_its_status(sh):
    sh.expect("> ")
    sh.line("(exit 3)")
    ends_with(sh, 3)


def main():
    oxa = sys.argv[1]
    failed = 0
    for test in (ctrl_c_cancels_the_line, interrupt_signal_cancels_the_line, ctrl_d_leaves_one_break_level,
                 ctrl_c_breaks_an_evaluation, exit_gives_its_status):
        sh = Shell(oxa)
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
