#!/usr/bin/env python3
"""Runs a program on a terminal of its own, passing the user's terminal through
both ways, with Home and End handed on as xterm sends them.

Wine's console reads the keys from the terminal's byte stream itself: it knows
xterm's ESC[H and ESC[F (and ESC OH, ESC OF) as Home and End (virtual keys 0x24
and 0x23), but turns each of ESC[1~ and ESC[4~, which tmux and screen send
(rxvt: ESC[7~ and ESC[8~), into the same key event with virtual key, scan code
and character all 0, so a program under Wine cannot tell them apart.

Wine's console also takes the terminal's size only once, when it starts: the
size is written ("COLUMNS LINES") to a file whose Windows path the program
finds in KORV_TERMINAL_SIZE, anew whenever the terminal is resized, and the
program follows it.

usage: xtermKeys.py PROGRAM [ARGUMENTS...]; exits with the program's status."""
import fcntl
import os
import select
import signal
import struct
import sys
import tempfile
import termios
import tty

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


def windows_path(path):
    # Wine's drive Z: is the Unix root.
    return "Z:" + path.replace("/", "\\")


class Ended(Exception):
    """SIGTERM or SIGHUP came."""


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    user = sys.stdin.fileno()
    master, slave = os.openpty()
    copy_size(user, slave)
    size_dir = tempfile.mkdtemp(prefix="korvandilek-size-")
    size_file = os.path.join(size_dir, "size")
    write_size(user, size_file)
    os.environ["KORV_TERMINAL_SIZE"] = windows_path(size_file)
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.login_tty(slave)
        # The program leads the new terminal's session: when it ends, the
        # servers Wine leaves running behind it must not get its hang-up.
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(slave)
    def resized(*_):
        copy_size(user, master)
        write_size(user, size_file)

    signal.signal(signal.SIGWINCH, resized)
    # Ctrl-C sent to the process group (kill -INT, a terminal in cooked mode)
    # reaches the program as its terminal would send it, and the program ends
    # itself, restoring the terminal, and says so.
    signal.signal(signal.SIGINT, lambda *_: write_all(master, b"\x03"))

    # Hung up or ended: the program's processes end too, and the size file
    # goes all the same, which tells the program. Said once the terminal is
    # restored: the program cannot say it.
    def ended(number, _):
        try:
            os.killpg(pid, signal.SIGTERM)
        except OSError:
            pass
        raise Ended(number)
    for ending in (signal.SIGHUP, signal.SIGTERM):
        signal.signal(ending, ended)
    saved = termios.tcgetattr(user)
    tty.setraw(user)
    status = None
    sources = [user, master]
    try:
        while status is None:
            ready, _, _ = select.select(sources, [], [], 0.2)
            if user in ready:
                data = os.read(user, 4096)
                if data:
                    write_all(master, xterm_keys(data))
                else:
                    sources.remove(user)
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:  # every holder of the program's terminal has closed it
                    data = b""
                if data:
                    write_all(sys.stdout.fileno(), data)
                else:
                    sources.remove(master)
            done, waited = os.waitpid(pid, os.WNOHANG)
            if done:
                status = waited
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
        for leftover in (size_file, size_file + ".new"):
            try:
                os.unlink(leftover)
            except OSError:
                pass
        os.rmdir(size_dir)
        try:
            termios.tcsetattr(user, termios.TCSADRAIN, saved)
        except termios.error:  # the terminal hung up
            pass
    code = os.waitstatus_to_exitcode(status)
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Ended as ended:
        number = ended.args[0]
        text = "terminated (SIGTERM)" if number == signal.SIGTERM else "hung up (SIGHUP)"
        try:
            print(f"run: {text}", file=sys.stderr)
        except OSError:
            pass
        sys.exit(128 + number)
