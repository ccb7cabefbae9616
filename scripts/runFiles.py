"""The file rules of ./run (docs/simulator.md, "Files and streams"): what
each name the simulator is given becomes, before it starts. Wine's server
opens files in a process of its own and reads names as Windows does, so:
  - a stream (standard input as "-", a pipe, /dev/stdin, <(...)) is read
    here into a copy in FOLDER, at most LIMIT bytes;
  - a name Windows cannot spell (" * ? < > | : \\, a control character, bytes
    that are no UTF-8, a part ending in a dot or blank), one that does not
    exist exactly as written (Wine would take another case of it), or a
    relative one when Wine cannot enter the current folder (too long for
    it) reaches the simulator as a symbolic link in FOLDER with a plain name;
  - an option file (@FILE) is read here, its nested option files beside it,
    and the simulator gets one file of all their lines with the names in it
    so treated;
  - the simulator names the originals in its messages (KORV_SHOWN_PATHS:
    lines "name the simulator gets", "name to show").
An output (a file an option writes, and standard output or error when they
are files) never names an input (a file an option reads, an option file), by
any name or link; nor a file of the kit (scripts/kitFiles.pl, the kit's one rule, which
./run ran for its standard streams as it started). A transcript is not
standard output's or error's file unless it is "-". Refused before anything
is written, status 2.

Which options name files, and which leave no interactive host, is the
simulator's option table's to say: the build writes it (kit_options)."""
import os
import stat
import subprocess
import sys

from kitTable import STATUS

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))



def built_tree():
    """The build tree whose simulator runs: build/win32, or another tree of
    the same programs named by KORV_BUILD (CI's clang tree, build/clang)."""
    return os.environ.get("KORV_BUILD") or os.path.join(HERE, "build", "win32")


def kit_options():
    """What the simulator's option table tells the kit, written by the build
    (kitOptions.tsv in the build tree: name, use, what, status): the options
    whose value names a file, {name: (what it is, output?, status when a
    stream fails, loaded by its name?)}, and those that leave no interactive
    host."""
    files, scripted = {}, set()
    with open(os.path.join(built_tree(), "kitOptions.tsv"), encoding="utf-8") as table:
        for line in table:
            name, use, what, status = line.rstrip("\n").split("\t")
            if use == "scripted":
                scripted.add(name)
            else:
                files[name] = (what, use == "writes", int(status), use == "loads")
    return files, scripted


FILE_OPTIONS, SCRIPTED_OPTIONS = kit_options()

# The largest ledger the format allows in practice is 48.9 MiB
# (bench/largestLedger.py); a stream is copied up to about twice that.
LIMIT = 96 * 1024 * 1024
CHUNK = 1 << 20
UNSAFE = set('"*:<>?\\|')
MAX_DEPTH = 16
WINE_CWD_LIMIT = 240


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
    """status, and the line (None: said already). not_on_stderr: standard
    error is the file refused, and gets nothing."""

    def __init__(self, status, text, not_on_stderr=False):
        super().__init__(text)
        self.status = status
        self.not_on_stderr = not_on_stderr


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


def wine_can_enter(folder):
    """Wine starts a program in a folder whose Windows form (Z:\\...\\)
    fits in MAX_PATH (260 UTF-16 units) with room for a name; past about
    320 it cannot enter it at all. Beyond WINE_CWD_LIMIT the simulator starts
    in another folder and gets every relative name as a link."""
    return len(("Z:" + os.fsdecode(folder) + "\\").encode("utf-16-le", "surrogatepass")) // 2 < WINE_CWD_LIMIT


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
        self.cwd_enterable = wine_can_enter(os.getcwd())

    def near(self, name):
        """The simulator can open the name as it is: an absolute one, or a
        relative one from a current folder Wine can enter."""
        return os.path.isabs(name) or self.cwd_enterable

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
                raise Refusal(STATUS["refused"], f"{what} {shown(name)}: standard input is read already, for {self.stdin_by}")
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
        if name == value and plain(value) and os.path.exists(value) and self.near(value):
            return value
        return self.link_to(name, keep_name)

    def output(self, value, what):
        if value == "":
            return value
        name = "/dev/stdout" if value == "-" else self.linux_name(value)
        ident = self.identity(name)
        if ident and not standard_stream(name):
            self.outputs.append((ident, value, what))
        self.written.append((name, value, what))
        if is_stream(name):
            path = self.fresh()
            open(path, "wb").close()
            self.back.append((path, name))
            return self.windows(path, "standard output" if value == "-" else shown(value))
        if name == value and plain(value) and os.path.exists(value) and self.near(value):
            return value
        # Created through the link by the simulator: the name exactly as
        # written, never another case of it that Wine would find.
        return self.link_to(name)

    def check_same(self, streams=()):
        """Refuses an output that names an input or a file of the kit.
        streams: (identity, real path, what) of standard output and error
        where they are files (./run checked them against the kit's files as
        it started)."""
        for ident, name, what in self.outputs:
            for other, input_name, input_what in self.inputs:
                if ident == other:
                    raise Refusal(STATUS["refused"], f"{what} {shown(name)} names the same file as {input_what} "
                                     f"{shown(input_name)}: an input is never overwritten")
            for other, _, stream in streams:
                if ident == other:
                    raise Refusal(STATUS["refused"], f"{what} {shown(name)} is the same file as {stream}: give "
                                     f"{what} - to have the transcript follow what the run prints")
        kit_check(self.written)
        for ident, real, stream in streams:
            for other, input_name, input_what in self.inputs:
                if ident == other:
                    raise Refusal(STATUS["refused"], f"{stream} is the same file as {input_what} {shown(input_name)}: "
                                     "an input is never overwritten", stream == "standard error")


def kit_check(written):
    """The kit's one rule for outputs (scripts/kitFiles.pl) over every file
    an output would write: (Linux name, name as written, what). It says its
    own line. It inherits this process's descriptors, so that /dev/fd/N and
    /proc/self/... name there what they name here."""
    if not written:
        return
    args = []
    for name, value, what in written:
        args += ["--name", what, shown(value), name]
    done = subprocess.run(["perl", os.path.join(HERE, "scripts", "kitFiles.pl"), "--entry", "run", *args],
                          close_fds=False)
    if done.returncode:
        raise Refusal(done.returncode, None)


def option_lines(files, name, base, depth):
    """The lines of option file `name` (relative to folder `base`), nested
    files expanded."""
    if depth >= MAX_DEPTH:
        raise Refusal(STATUS["refused"], f"option files nested more than {MAX_DEPTH} deep at @{shown(name)}")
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
            raise Refusal(STATUS["refused"], f"cannot read the option file {shown(name)}: {why}")
        if len(text) > LIMIT:
            raise Refusal(STATUS["refused"], f"cannot read the option file {shown(name)}: longer than {LIMIT // (1024 * 1024)} MiB")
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
