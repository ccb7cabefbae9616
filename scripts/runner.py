#!/usr/bin/env python3
"""./run once the simulator is built: the files it is given, the simulator's
run and what ends it.

    runner.py FOLDER ARGUMENTS...

./run (bash) installs, builds, makes FOLDER (its temporary folder) and takes
the build trees' lock shared, then becomes this program with INT, TERM and
HUP blocked until its handlers are in place. From then on this program is
./run: it removes FOLDER on every way out.

The file rules (docs/simulator.md, "Files and streams"). Wine's server opens
files in a process of its own and reads names as Windows does, so:
  - a stream (standard input as "-", a pipe, /dev/stdin, <(...)) is read
    here into a copy in FOLDER, at most LIMIT bytes;
  - a name Windows cannot spell (" * ? < > | : \\, a control character, bytes
    that are no UTF-8, a part ending in a dot or blank) or one that does not
    exist exactly as written (Wine would take another case of it) reaches the
    simulator as a symbolic link in FOLDER with a plain name;
  - an option file (@FILE) is read here, its nested option files beside it,
    and the simulator gets one file of all their lines with the names in it
    so treated;
  - the simulator names the originals in its messages (KORV_SHOWN_PATHS:
    lines "name the simulator gets", "name to show").
An output (a file an option writes, and standard output or error when they
are files) never names an input (a file an option reads, an option file), by
any name or link, nor a file the kit uses: the checkout's tracked files, the build trees,
Wine's prefix, the kit's cache folder (the compiler cache, the prefix's
template), dist/. A transcript is not standard output's or error's file
unless it is "-". Refused before anything is written, status 2.

Signals: INT, TERM and HUP (those not ignored when ./run started) end the
run through one path: the simulator's process group gets the same signal,
what has not ended after 1.5 s is killed, FOLDER goes, and one line says it
unless the simulator's launcher (scripts/wine-run) has said it; the status
is 128 + the signal's number. The interactive host gets a Ctrl-C as its
terminal's key and says it itself.

Exit status: the simulator's; 1 a ledger stream that cannot be read or is
too long; 2 refused options and files; 3 a plug-in stream that cannot be
read; 6 a transcript copy that cannot be written (unless the simulator's
status is not 0: it comes first). Every refusal is one line on standard
error."""
import os
import shutil
import signal
import stat
import subprocess
import sys

import xtermKeys

# The largest ledger the format allows in practice is 48.9 MiB
# (bench/largestLedger.py); a stream is copied up to about twice that.
LIMIT = 96 * 1024 * 1024
CHUNK = 1 << 20
UNSAFE = set('"*:<>?\\|')
MAX_DEPTH = 16


def standard_stream(name):
    """The descriptor a name of an open stream stands for (/dev/stdout,
    /dev/fd/N, /proc/self/fd/N), or None."""
    fixed = {"/dev/stdin": 0, "/dev/stdout": 1, "/dev/stderr": 2}
    if name in fixed:
        return fixed[name]
    for head in ("/dev/fd/", "/proc/self/fd/"):
        if name.startswith(head) and name[len(head):].isdigit():
            return int(name[len(head):])
    return None


class Refusal(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


def shown(name):
    """The name as the user wrote it, on one line: a name with a control
    character or bytes that are no UTF-8 is shown as the shell writes it,
    $'...'."""
    text = os.fsdecode(name)
    odd = [c for c in text if ord(c) < 0x20 or ord(c) == 0x7F or 0xDC80 <= ord(c) <= 0xDCFF]
    if not odd:
        return text
    out = []
    for c in text:
        code = ord(c)
        if c in "\\'":
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif 0xDC80 <= code <= 0xDCFF:  # a byte that is no UTF-8
            out.append(f"\\x{code - 0xDC00:02x}")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02x}")
        else:
            out.append(c)
    return "$'" + "".join(out) + "'"


def plain(name):
    """True when Windows can spell the name as Linux does."""
    raw = os.fsencode(name)
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return False
    if any(c in UNSAFE or ord(c) < 0x20 or ord(c) == 0x7F for c in text):
        return False
    return not any(part.endswith((".", " ")) for part in text.split("/") if part not in ("", ".", ".."))


def wine_form(name):
    """The Linux path of a name written as Wine's (Z:\\a\\b, \\\\?\\unix\\a),
    or None."""
    if name.startswith("\\\\?\\unix\\"):
        return name[len("\\\\?\\unix"):].replace("\\", "/")
    if len(name) >= 3 and name[0].isalpha() and name[1] == ":" and name[2] == "\\":
        drive = name[0].lower()
        rest = name[3:].replace("\\", "/")
        if drive == "z":
            return "/" + rest
        prefix = os.environ.get("WINEPREFIX") or os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), ".wine")
        return os.path.join(prefix, "dosdevices", drive + ":", rest)
    return None


def is_stream(name):
    """A file that only a reader here may read: standard input by name, a
    pipe, a device, a file of /proc (Wine's server would open its own)."""
    if name.startswith(("/dev/", "/proc/")):
        return True
    try:
        mode = os.stat(name).st_mode
    except OSError:
        return False
    return not (stat.S_ISREG(mode) or stat.S_ISDIR(mode))


HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def built_tree():
    """The build tree whose simulator runs: build/win32, or another tree of
    the same programs named by KORV_BUILD (CI's clang tree, build/clang)."""
    return os.environ.get("KORV_BUILD") or os.path.join(HERE, "build", "win32")


def kit_places():
    """The folders whose files the kit makes or uses: (real path, what)."""
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.environ.get("HOME") or "/", ".cache")
    places = [(os.path.join(HERE, "build"), "in the build trees"),
              (os.environ.get("WINEPREFIX") or os.path.join(HERE, ".wine"), "in Wine's prefix"),
              (os.path.join(cache, "korvandilek"), "in the kit's cache folder (the compiler cache, the prefix's template)"),
              (os.path.join(HERE, "dist"), "in the release folder dist/"),
              (os.path.join(HERE, ".git"), "in the checkout's git folder")]
    if os.environ.get("CCACHE_DIR"):
        places.append((os.environ["CCACHE_DIR"], "in the compiler cache"))
    return [(os.path.realpath(place), what) for place, what in places]


def tracked_files():
    """The real paths and identities of the checkout's tracked files (without
    git, of every file of the checkout)."""
    try:
        listed = subprocess.run(["git", "-C", HERE, "ls-files", "-z"], capture_output=True, check=True).stdout
        names = [os.path.join(HERE, os.fsdecode(n)) for n in listed.split(b"\0") if n]
    except (OSError, subprocess.CalledProcessError):
        names = [os.path.join(top, n) for top, _, files in os.walk(HERE) for n in files]
    paths, identities = set(), set()
    for name in names:
        paths.add(os.path.realpath(name))
        try:
            info = os.stat(name)
            identities.add((info.st_dev, info.st_ino))
        except OSError:
            pass
    return paths, identities


class Files:
    def __init__(self, folder):
        self.folder = folder
        self.kit = None  # (places, tracked paths, tracked identities), once an output needs them
        self.count = 0
        self.shown = []
        self.back = []  # (copy, stream): transcripts the simulator writes to a copy
        self.inputs = []  # (identity, name as written, what)
        self.outputs = []
        self.written = []  # (Linux path, name as written, what) of every output file
        self.stdin_by = None

    def fresh(self, suffix=""):
        self.count += 1
        return os.path.join(self.folder, f"{self.count}{suffix}")

    def windows(self, path, as_shown):
        """The simulator's name for a file of FOLDER (Wine's \\\\?\\unix form)."""
        name = "\\\\?\\unix" + path.replace("/", "\\")
        self.shown.append((name, as_shown))
        return name

    def identity(self, name):
        try:
            info = os.stat(name)
        except OSError:
            return None
        return (info.st_dev, info.st_ino) if stat.S_ISREG(info.st_mode) else None

    def note_input(self, name, what):
        ident = self.identity(name)
        if ident:
            self.inputs.append((ident, name, what))

    def read_stream(self, name, what, status, sink=None):
        """The whole stream, at most LIMIT bytes; written to sink as it
        comes, if given, rather than kept."""
        if name == "-" or name in ("/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"):
            if os.environ.get("KORV_STDIN_CLOSED"):  # ./run gave it /dev/null
                raise Refusal(status, f"cannot read {what} {shown(name)}: standard input is closed "
                                      "(pipe the file in: ... < FILE)")
            if self.stdin_by:
                raise Refusal(2, f"{what} {shown(name)}: standard input is read already, for {self.stdin_by}")
            self.stdin_by = f"{what} {shown(name)}"
        try:
            source = sys.stdin.buffer.raw if name == "-" else open(name, "rb", buffering=0)
        except OSError as error:
            raise Refusal(status, f"cannot read {what} {shown(name)}: {error.strerror.lower()}")
        try:
            if os.isatty(source.fileno()):
                where = "standard input is the terminal" if name == "-" else "it is a terminal"
                raise Refusal(status, f"cannot read {what} {shown(name)}: {where} (pipe the file in: ... < FILE)")
            parts, size = [], 0
            while True:
                try:
                    part = source.read(CHUNK)
                except OSError as error:
                    raise Refusal(status, f"cannot read {what} {shown(name)}: {error.strerror.lower()}")
                if not part:
                    break
                size += len(part)
                if size > LIMIT:
                    raise Refusal(status, f"cannot read {what} {shown(name)}: the stream is longer than "
                                          f"{LIMIT // (1024 * 1024)} MiB, the most ./run reads from a stream")
                if sink:
                    sink.write(part)
                else:
                    parts.append(part)
            return b"".join(parts)
        finally:
            if source is not sys.stdin.buffer.raw:
                source.close()

    def copy_of(self, name, what, status):
        self.note_input("/dev/stdin" if name == "-" else name, what)
        path = self.fresh()
        try:
            with open(path, "wb") as copy:
                self.read_stream(name, what, status, copy)
        except Refusal:
            os.unlink(path)  # at once: a run holds one stream's limit at most
            raise
        return self.windows(path, "standard input" if name == "-" else shown(name))

    def link_to(self, name, keep_name=False):
        """A link in FOLDER with a plain name to the Linux file `name`."""
        target = os.path.abspath(name)
        if keep_name:
            base = "".join(c if c.isascii() and (c.isalnum() or c in "._-") else "_"
                           for c in os.path.basename(os.fsdecode(target))).strip(". ") or "file"
            os.mkdir(self.fresh())
            path = os.path.join(self.folder, str(self.count), base)
        else:
            path = self.fresh()
        os.symlink(target, path)
        return self.windows(path, shown(name))

    def linux_name(self, name):
        """The Linux file a value names: the file of that exact name if there
        is one, else the one Wine's form of a name stands for."""
        if os.path.lexists(name):
            return name
        return wine_form(name) or name

    def input(self, value, what, status, keep_name=False):
        if value == "":
            return value
        if value == "-" and what != "the plug-in":
            return self.copy_of(value, what, status)
        name = self.linux_name(value)
        if is_stream(name):
            return self.copy_of(value if name == value else name, what, status)
        self.note_input(name, what)
        if name == value and plain(value) and os.path.exists(value):
            return value
        return self.link_to(name, keep_name)

    def output(self, value, what):
        if value == "":
            return value
        name = "/dev/stdout" if value == "-" else self.linux_name(value)
        ident = self.identity(name)
        if ident and not standard_stream(name):
            self.outputs.append((ident, value, what))
        if not is_stream(name):
            self.written.append((name, value, what))
        if is_stream(name):
            path = self.fresh()
            open(path, "wb").close()
            self.back.append((path, name))
            return self.windows(path, "standard output" if value == "-" else shown(value))
        if name == value and plain(value) and os.path.exists(value):
            return value
        # Created through the link by the simulator: the name exactly as
        # written, never another case of it that Wine would find.
        return self.link_to(name)

    def kit_file(self, path):
        """What of the kit's the file at path is ("" when none)."""
        if self.kit is None:
            self.kit = (kit_places(), *tracked_files())
        places, paths, identities = self.kit
        real = os.path.realpath(path)
        for place, what in places:
            if real == place or real.startswith(place + os.sep):
                return what
        prefix = places[1][0]
        if os.path.dirname(real) == os.path.dirname(prefix) and real.startswith(prefix + "."):
            return "beside Wine's prefix"  # its pace and locks
        if real in paths or self.identity(path) in identities:
            return "tracked in the checkout"
        return ""

    def check_same(self, streams=()):
        """Refuses an output that names an input or a file of the kit.
        streams: (identity, real path, what) of standard output and error
        where they are files."""
        for ident, name, what in self.outputs:
            for other, input_name, input_what in self.inputs:
                if ident == other:
                    raise Refusal(2, f"{what} {shown(name)} names the same file as {input_what} "
                                     f"{shown(input_name)}: an input is never overwritten")
            for other, _, stream in streams:
                if ident == other:
                    raise Refusal(2, f"{what} {shown(name)} is the same file as {stream}: give "
                                     f"{what} - to have the transcript follow what the run prints")
        for path, name, what in self.written:
            kit = self.kit_file(path)
            if kit:
                raise Refusal(2, f"{what} {shown(name)} names a file of the kit ({kit}): "
                                 "the kit's own files are never overwritten")
        for ident, real, stream in streams:
            for other, input_name, input_what in self.inputs:
                if ident == other:
                    raise Refusal(2, f"{stream} is the same file as {input_what} {shown(input_name)}: "
                                     "an input is never overwritten")
            kit = self.kit_file(real)
            if kit:
                raise Refusal(2, f"{stream} is {shown(real)}, a file of the kit ({kit}): "
                                 "the kit's own files are never overwritten")


def option_lines(files, name, base, depth):
    """The lines of option file `name` (relative to folder `base`), nested
    files expanded."""
    if depth >= MAX_DEPTH:
        raise Refusal(2, f"option files nested more than {MAX_DEPTH} deep at @{shown(name)}")
    path = name
    if name != "-" and not os.path.isabs(name) and wine_form(name) is None:
        path = os.path.join(base, name)
    linux = files.linux_name(path) if name != "-" else "-"
    if linux == "-" or is_stream(linux):
        text = files.read_stream(linux, "the option file", 2)
        folder = os.getcwd()
    else:
        files.note_input(linux, "option file")
        try:
            with open(linux, "rb") as f:
                text = f.read(LIMIT + 1)
        except OSError as error:
            why = "it is a folder" if isinstance(error, IsADirectoryError) else error.strerror.lower()
            raise Refusal(2, f"cannot read the option file {shown(name)}: {why}")
        if len(text) > LIMIT:
            raise Refusal(2, f"cannot read the option file {shown(name)}: longer than {LIMIT // (1024 * 1024)} MiB")
        folder = os.path.dirname(os.path.abspath(linux))
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    lines = []
    for line in text.split(b"\n"):
        if line.endswith(b"\r"):
            line = line[:-1]
        if line.strip(b" \t"):
            lines.append(os.fsdecode(line))
    out = []
    for line in lines:
        if len(line) >= 2 and line[0] == "@":
            out += option_lines(files, line[1:], folder, depth + 1)
        else:
            out.append(line)
    return out


def kit_options():
    """What the simulator's option table tells the kit, written by the build
    (build/win32/kitOptions.tsv: name, use, what, status): the options whose
    value names a file, {name: (what it is, output?, status when a stream
    fails, loaded by its name?)}, and those that leave no interactive host."""
    files, scripted = {}, set()
    with open(os.path.join(HERE, "build", "win32", "kitOptions.tsv"), encoding="utf-8") as table:
        for line in table:
            name, use, what, status = line.rstrip("\n").split("\t")
            if use == "scripted":
                scripted.add(name)
            else:
                files[name] = (what, use == "writes", int(status), use == "loads")
    return files, scripted


FILE_OPTIONS, SCRIPTED_OPTIONS = kit_options()


def prepare(files, args):
    """The arguments with every file value made one the simulator opens.
    Option files are expanded first, as the simulator does (a value may come
    from one); each option file of the command line becomes one file of its
    lines, all nested files in it."""
    flat = []  # (argument, index of the option file of the command line it came from, or None)
    for i, arg in enumerate(args):
        if len(arg) >= 2 and arg[0] == "@":
            flat += [(line, i) for line in option_lines(files, arg[1:], os.getcwd(), 0)]
        else:
            flat.append((arg, None))
    expect = None
    out = []
    groups = {}
    for arg, source in flat:
        option, equals, value = arg.partition("=")
        if expect:
            arg = value_for(files, expect, arg)
            expect = None
        elif option in FILE_OPTIONS and equals:
            arg = option + "=" + value_for(files, option, value)
        elif arg in FILE_OPTIONS:
            expect = arg
        if source is None:
            out.append(arg)
        else:
            if source not in groups:
                groups[source] = []
                out.append(source)
            groups[source].append(arg)
    for i, item in enumerate(out):
        if isinstance(item, int):
            path = files.fresh()
            with open(path, "wb") as f:
                f.write(b"".join(os.fsencode(line) + b"\n" for line in groups[item]))
            out[i] = "@" + files.windows(path, shown(args[item][1:]))
    return out


def value_for(files, option, value):
    what, output, status, keep_name = FILE_OPTIONS[option]
    if output:
        return files.output(value, what)
    return files.input(value, what, status, keep_name=keep_name)


SIGNALS = {signal.SIGINT: "interrupted (Ctrl-C)", signal.SIGTERM: "terminated (SIGTERM)",
           signal.SIGHUP: "hung up (SIGHUP)"}


class Ended(Exception):
    """A signal came: the run ends with 128 + its number."""


class Run:
    """The simulator's run: its process, the terminal between (interactive),
    and the one way out."""

    def __init__(self, folder):
        self.folder = folder
        self.child = None  # the launcher's process, in a process group of its own
        self.terminal = None  # xtermKeys.Relay of the interactive host

    def on_signal(self, number, _frame):
        if number == signal.SIGINT and self.terminal:
            self.terminal.interrupt()  # the host's own Ctrl-C key: it ends itself and says so
            return
        raise Ended(number)

    def take_signals(self):
        """Handlers for the signals that were not ignored when ./run started
        (nohup: SIGHUP stays ignored), then the signals ./run blocked."""
        for number in SIGNALS:
            if signal.getsignal(number) != signal.SIG_IGN:
                signal.signal(number, self.on_signal)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, list(SIGNALS))

    def end(self, number):
        """The one way out after a signal: the simulator gets it too, and what
        has not ended within 1.5 s is killed. Status: 128 + number; the line
        is said here unless the launcher said it (it ended with that status)."""
        for other in SIGNALS:
            if signal.getsignal(other) != signal.SIG_IGN:
                signal.signal(other, signal.SIG_IGN)
        status = None
        if self.terminal:
            status = self.terminal.end()
        elif self.child and self.child.returncode is None:
            try:
                os.killpg(self.child.pid, number)
            except OSError:
                pass
            try:
                status = self.child.wait(1.5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(self.child.pid, signal.SIGKILL)
                except OSError:
                    pass
                self.child.wait()
        if status != 128 + number:
            try:
                print(f"run: {SIGNALS[number]}", file=sys.stderr, flush=True)
            except OSError:
                pass
        return 128 + number

    def launch(self, command, interactive):
        """The launcher's status."""
        if interactive:
            self.terminal = xtermKeys.Relay(command, self.folder)
            return self.terminal.run()
        # A terminal as standard input stays this process group's: the
        # simulator reads no keys in the scripted modes.
        stdin = subprocess.DEVNULL if os.isatty(0) else None
        self.child = subprocess.Popen(command, stdin=stdin, process_group=0)
        return self.child.wait()


def stream_identities():
    """(identity, real path, what) of standard output and error where they
    are files."""
    found = []
    for fd, what in ((1, "standard output"), (2, "standard error")):
        try:
            info = os.fstat(fd)
        except OSError:
            continue
        if stat.S_ISREG(info.st_mode):
            path = os.readlink(f"/proc/self/fd/{fd}").removesuffix(" (deleted)")
            found.append(((info.st_dev, info.st_ino), path, what))
    return found


def write_back(copy, target):
    """The transcript written to a copy goes to its stream now; a stream of
    this process's own (/dev/stdout, /dev/fd/N) is written as it is, never
    opened anew (that would truncate a file at its start)."""
    fd = standard_stream(target)
    with open(copy, "rb") as source:
        data = source.read()
    if fd is not None:
        while data:
            data = data[os.write(fd, data):]
    else:
        with open(target, "wb") as out:
            out.write(data)


def asks_for_host(args):
    """No option of the scripted modes: the interactive host runs."""
    return not any(a.partition("=")[0] in SCRIPTED_OPTIONS or a.startswith("@") for a in args)


def interactive_with(args):
    """The interactive host has the terminal to itself: both standard streams
    a terminal, and no option of the scripted modes."""
    if not (os.isatty(0) and os.isatty(1)):
        return None
    return "1" if asks_for_host(args) else "0"


def main(argv):
    folder, args = os.path.abspath(argv[0]), argv[1:]
    run = Run(folder)
    status = 0
    try:
        run.take_signals()
        files = Files(folder)
        try:
            result = prepare(files, args)
            files.check_same(stream_identities())
            # The host reads its keys from standard input: one stream
            # cannot carry both.
            if files.stdin_by and asks_for_host(args):
                option = next((name for name, (what, *_) in FILE_OPTIONS.items()
                               if files.stdin_by.startswith(what + " ")), "")
                raise Refusal(2, f"the interactive host reads its keys from standard input, which {files.stdin_by} "
                                 f"takes: name it as a file or as a stream of its own ({option} <(cat FILE)), "
                                 "or use a scripted mode (./run's help lists them)")
        except Refusal as refusal:
            print(f"run: {refusal}", file=sys.stderr)
            return refusal.status
        shown_paths = "\n".join(f"{a}\n{b}" for a, b in files.shown)
        if shown_paths:
            os.environ["KORV_SHOWN_PATHS"] = shown_paths
        else:
            os.environ.pop("KORV_SHOWN_PATHS", None)
        interactive = interactive_with(args)
        command = [os.path.join(HERE, "scripts", "wine-run"), "--ready",
                   os.path.join(built_tree(), "bin", "vantreo-sim.exe"), *result]
        if interactive:
            # Wine's console cannot tell tmux's or screen's Home from End: a
            # terminal in between hands both on as xterm sends them.
            os.environ["KORV_INTERACTIVE"] = interactive
        status = run.launch(command, interactive is not None)
        # Transcripts written to copies go to their streams now. The
        # simulator's status comes first: a plug-in fault (5) is not hidden
        # by an output that failed after it (6).
        for copy, target in files.back:
            try:
                write_back(copy, target)
            except OSError as error:
                print(f"run: cannot write the transcript to {shown(target)}: output cannot be written "
                      f"({error.strerror})", file=sys.stderr)
                status = status or 6
        return status
    except Ended as ended:
        return run.end(ended.args[0])
    finally:
        # Once the run is over no signal changes its status.
        for number in SIGNALS:
            if signal.getsignal(number) not in (signal.SIG_IGN, None):
                signal.signal(number, signal.SIG_IGN)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
