"""The terminal ./run (scripts/runner.py) puts between the user's terminal and
the interactive host: it passes the user's terminal through both ways, with
Home and End handed on as xterm sends them.

Wine's console reads the keys from the terminal's byte stream itself: it knows
xterm's ESC[H and ESC[F (and ESC OH, ESC OF) as Home and End (virtual keys 0x24
and 0x23), but turns each of ESC[1~ and ESC[4~, which tmux and screen send
(rxvt: ESC[7~ and ESC[8~), into the same key event with virtual key, scan code
and character all 0, so a program under Wine cannot tell them apart.

Wine's console also takes the terminal's size only once, when it starts: the
size is written ("COLUMNS LINES") to a file whose Windows path the program
finds in KORV_TERMINAL_SIZE, anew whenever the terminal is resized, and the
program follows it."""
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import tty

from kitTable import KILL_AFTER, SIGNALS

HOME, END = b"\x1b[H", b"\x1b[F"
AS_XTERM = ((b"\x1b[1~", HOME), (b"\x1b[7~", HOME), (b"\x1b[4~", END), (b"\x1b[8~", END))


def xterm_keys(data):
    # A terminal writes a key's whole sequence at once, so one read holds it.
    for sent, xterm in AS_XTERM:
        data = data.replace(sent, xterm)
    return data


def copy_size(source, target):
    try:
        fcntl.ioctl(target, termios.TIOCSWINSZ, fcntl.ioctl(source, termios.TIOCGWINSZ, b"\0" * 8))
    except OSError:
        pass


def write_size(source, path):
    """Replaces the size file at once, so that the program never reads half of it."""
    try:
        rows, columns = struct.unpack("HHHH", fcntl.ioctl(source, termios.TIOCGWINSZ, b"\0" * 8))[:2]
    except OSError:
        return
    fresh = path + ".new"
    try:
        with open(fresh, "w") as f:
            f.write(f"{columns} {rows}\n")
        os.replace(fresh, path)
    except OSError:  # gone already: the program has ended
        pass


def windows_path(folder_fd, name):
    """A Windows path of a file in an open folder that holds no letter beyond
    ASCII, whatever the folder is called (a TMPDIR with Polish letters): the
    program reads it as an ANSI name. Wine's drive Z: is the Unix root."""
    return f"Z:\\proc\\{os.getpid()}\\fd\\{folder_fd}\\{name}"


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


class Relay:
    """The program on a terminal of its own (a session of its own), the user's
    terminal in raw mode passed through; the size file lives in folder."""

    def __init__(self, argv, folder):
        self.argv = argv
        self.size_file = os.path.join(folder, "terminal-size")
        self.user = sys.stdin.fileno()
        self.master = None
        self.pid = None
        self.saved = None
        self.status = None

    def interrupt(self):
        """Ctrl-C as the program's terminal would send it: the program ends
        itself, restoring the terminal, and says so."""
        if self.master is not None:
            write_all(self.master, b"\x03")

    def run(self):
        """The program's status."""
        master, slave = os.openpty()
        self.master = master
        copy_size(self.user, slave)
        write_size(self.user, self.size_file)
        folder_fd = os.open(os.path.dirname(self.size_file), os.O_RDONLY | os.O_DIRECTORY)
        os.environ["KORV_TERMINAL_SIZE"] = windows_path(folder_fd, os.path.basename(self.size_file))
        self.pid = os.fork()
        if self.pid == 0:
            os.close(master)
            os.login_tty(slave)
            os.closerange(3, 1024)  # the build trees' lock is ./run's alone
            # The program leads the new terminal's session: when it ends, the
            # servers Wine leaves running behind it must not get its hang-up.
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            for number in SIGNALS:
                if number != signal.SIGHUP:
                    signal.signal(number, signal.SIG_DFL)
            try:
                os.execvp(self.argv[0], self.argv)
            finally:
                os._exit(127)
        os.close(slave)

        def resized(*_):
            copy_size(self.user, master)
            write_size(self.user, self.size_file)

        signal.signal(signal.SIGWINCH, resized)
        self.saved = termios.tcgetattr(self.user)
        tty.setraw(self.user)
        sources = [self.user, master]
        try:
            while self.status is None:
                ready, _, _ = select.select(sources, [], [], 0.2)
                if self.user in ready:
                    data = os.read(self.user, 4096)
                    if data:
                        write_all(master, xterm_keys(data))
                    else:
                        sources.remove(self.user)
                if master in ready:
                    try:
                        data = os.read(master, 65536)
                    except OSError:  # every holder of the program's terminal has closed it
                        data = b""
                    if data:
                        write_all(sys.stdout.fileno(), data)
                    else:
                        sources.remove(master)
                self.reap(os.WNOHANG)
            # What the program wrote last (Wine's console may still be restoring the
            # terminal); servers that linger keep the terminal open, so not to its end.
            while master in sources and select.select([master], [], [], 0.5)[0]:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                write_all(sys.stdout.fileno(), data)
        finally:
            self.restore()
        return self.status

    def reap(self, flags):
        done, waited = os.waitpid(self.pid, flags)
        if done:
            code = os.waitstatus_to_exitcode(waited)
            self.status = code if code >= 0 else 128 - code
        return self.status

    def restore(self):
        if self.saved is not None:
            try:
                termios.tcsetattr(self.user, termios.TCSADRAIN, self.saved)
            except termios.error:  # the terminal hung up
                pass
            self.saved = None

    def end(self):
        """SIGTERM, SIGHUP or SIGQUIT came: the program's session ends too,
        within the kill bound (then it is killed), and the terminal is the user's again. Returns
        None: the program cannot say it, the caller does."""
        self.restore()
        if self.pid and self.status is None:
            for number, wait in ((signal.SIGTERM, KILL_AFTER), (signal.SIGKILL, None)):
                try:
                    os.killpg(self.pid, number)
                except OSError:
                    pass
                deadline = None if wait is None else os.times().elapsed + wait
                while self.reap(0 if deadline is None else os.WNOHANG) is None:
                    if os.times().elapsed > deadline:
                        break
                    select.select([], [], [], 0.02)
                if self.status is not None:
                    break
        return None
