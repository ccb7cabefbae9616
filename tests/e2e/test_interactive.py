"""The interactive host in an ordinary terminal: ./run in tmux, the question
answered, the list dialog drawn with its Polish letters, scrolled, a document
opened with F5, Home and End as tmux sends them, and every window closed with
Esc; the operating system's box drawn in the terminal and the reason the
session ended left on it; a terminal too small, then resized, then Ctrl-C."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from tests.e2e.sampleRows import SAMPLE_ROWS
from tests import pace
from tests.e2e.simulator import ROOT, wine_path

# One step (a key and what it draws) is about this many Wine starts of work;
# the first includes ./run's own start.
STEP_PACES = 3

TITLE = "lista faktur do zapłaty na dzień dzisiejszy i wcześniej"
QUESTION = "Czy chcesz zobaczyć listę niezapłaconych faktur?"
FIRST_ROWS = SAMPLE_ROWS[:3]
# Keeps the terminal open after ./run, with what it left on the screen.
LINGER = "sleep 600"
LAST_ROW = SAMPLE_ROWS[-1]


class Terminal:
    """A tmux session of its own, 100 columns by 30 lines unless told."""

    opened = 0

    def __init__(self, command, columns=100, lines=30):
        # A server of its own each: one that was told to end may still be
        # going when the next test starts its session.
        Terminal.opened += 1
        self.socket = f"korvandilek-{os.getpid()}-{Terminal.opened}"
        self.tmux("new-session", "-d", "-s", "host", "-x", str(columns), "-y", str(lines), command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True, check=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "host")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "host", *keys)

    def wait_for(self, condition, what):
        """Polls the screen until condition(screen) holds; fails with the screen otherwise."""
        deadline = time.monotonic() + pace.limit(STEP_PACES)
        while True:
            screen = self.screen()
            if condition(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"waited in vain for {what}; the screen:\n{screen}")
            time.sleep(1)

    def resize(self, columns, lines):
        self.tmux("resize-window", "-t", "host", "-x", str(columns), "-y", str(lines))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


# The question box's keys, as Windows takes them in a box: (the keys pressed
# in it, the answer). Tak is the default button; ←/→/Tab move the focus,
# Enter answers the focused button, Esc answers Nie wherever the focus is.
BOX_CASES = [
    (["Right", "Enter"], "Nie"),
    (["Tab", "Tab", "Enter"], "Tak"),
    (["Left", "Escape"], "Nie"),
]
ANSWERS = {"Tak": "0x5001", "Nie": "0x5002"}


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class InteractiveHostTest(unittest.TestCase):
    def test_question_box_keys(self):
        """Every case in a terminal of its own, all at once: the keys move the
        focus and answer as Windows' box does, the bottom bar holds the box's
        keys while it is open, and no key pressed in the box is a host event."""
        with tempfile.TemporaryDirectory() as tmp:
            cases = []
            try:
                for i, (keys, answer) in enumerate(BOX_CASES):
                    transcript = Path(tmp) / f"transcript{i}.txt"
                    status = Path(tmp) / f"status{i}"
                    terminal = Terminal(f"cd {ROOT} && ./run --transcript '{wine_path(transcript)}'; "
                                        f"echo $? > {status}")
                    cases.append((keys, answer, transcript, status, terminal))
                for keys, answer, transcript, status, terminal in cases:
                    terminal.wait_for(lambda s: "Kontrahenci" in s, "the host screen")
                    terminal.keys("Down")
                    screen = terminal.wait_for(lambda s: QUESTION in s, "the question")
                    self.assertIn("Esc Nie", screen.rstrip().splitlines()[-1], "the box's keys in the bottom bar")
                    terminal.keys(*keys)
                    if answer == "Tak":
                        terminal.wait_for(lambda s: TITLE in s, "the list dialog")
                        terminal.keys("Escape")
                    terminal.wait_for(lambda s: QUESTION not in s and TITLE not in s and "Esc koniec" in s,
                                      "the host screen again")
                    terminal.keys("Escape")
                for keys, answer, transcript, status, terminal in cases:
                    with self.subTest(keys=keys):
                        self.wait_for_status(status)
                        self.assertEqual(status.read_text().strip(), "0")
                        lines = transcript.read_text(encoding="utf-8").splitlines()
                        asked = [i for i, line in enumerate(lines) if line.startswith("52028 messageBox(")]
                        self.assertEqual(len(asked), 1, lines)
                        self.assertTrue(lines[asked[0]].endswith("-> " + ANSWERS[answer]), lines[asked[0]])
                        # From the key that brought the question to the answer: the box's keys, no event.
                        start = max(i for i in range(asked[0]) if lines[i] == "key down")
                        within = lines[start + 1:asked[0]]
                        self.assertEqual([line for line in within if line.startswith("key ")],
                                         ["key " + key.lower().replace("escape", "esc") for key in keys], within)
                        self.assertEqual([line for line in within if line.startswith("event ")], [], within)
            finally:
                for case in cases:
                    case[-1].close()

    def test_question_list_document_and_back(self):
        with tempfile.TemporaryDirectory() as tmp:
            transcript = Path(tmp) / "transcript.txt"
            status = Path(tmp) / "status"
            terminal = Terminal(f"cd {ROOT} && ./run --transcript '{wine_path(transcript)}'; echo $? > {status}")
            try:
                self.walk_through(terminal, status)
            finally:
                terminal.close()
            lines = transcript.read_text(encoding="utf-8").splitlines()
        self.assertIn("52128 showDocument(1, 0, 701, 3670)", lines, "the selected row's document")
        self.assertIn("dialog 1001 closed", lines)
        self.assertEqual(len([line for line in lines if line.startswith("21287 ")]), 1, "the item block freed")

    def walk_through(self, terminal, status):
        terminal.wait_for(lambda s: "Kontrahenci" in s and "Hurtownia Żuraw" in s, "the host screen")
        # The first key is the first event that may bring the question.
        terminal.keys("Down")
        screen = terminal.wait_for(lambda s: QUESTION in s, "the question")
        self.assertRegex(screen, r"Tak +Nie")

        terminal.keys("Enter")
        # Until the dialog is drawn whole: a capture may fall between the writes of one redraw.
        screen = terminal.wait_for(lambda s: TITLE in s and FIRST_ROWS[-1] in s and "Esc Anuluj" in s,
                                   "the list dialog")
        self.assertRegex(screen, r"Kontrahent +Dokument +Kwota +Termin zap\.")
        for row in FIRST_ROWS:
            self.assertIn(row, screen)
        self.assertNotIn(LAST_ROW, screen, "14 rows, 8 in view")
        self.assertIn("F5 Pokaż dokument", screen)
        self.assertIn("Esc Anuluj", screen)
        # The bottom bar holds the dialog's keys while it has the focus, not the host screen's.
        bar = screen.rstrip().splitlines()[-1]
        self.assertIn("F5 Pokaż dokument   Esc Anuluj", bar)
        self.assertNotIn("Esc koniec", bar)

        # A page down: row 7 selected, the last rows in view.
        terminal.keys("NPage")
        screen = terminal.wait_for(lambda s: LAST_ROW in s, "the list scrolled to its end")
        self.assertNotIn(FIRST_ROWS[0], screen)

        terminal.keys("F5")
        screen = terminal.wait_for(lambda s: "faktura FV 70/2026" in s, "the document view")
        self.assertIn("Apteka Pod Łabędziem (nr 36)", screen)

        terminal.keys("Escape")
        terminal.wait_for(lambda s: "faktura FV 70/2026" not in s and TITLE in s, "the document view closed")

        # End and Home as tmux sends them (ESC[4~, ESC[1~): F5 shows which row they selected.
        self.assertEqual(self.document_of(terminal, "End"), "FV 7/2026", "End selects the last row")
        self.assertEqual(self.document_of(terminal, "Home"), "FV 101/2026", "Home selects the first row")
        terminal.keys("Escape")
        terminal.wait_for(lambda s: TITLE not in s and "Kontrahenci" in s, "the dialog closed")
        terminal.keys("Escape")
        # The session ends with the simulator, so there is no screen left to show.
        deadline = time.monotonic() + pace.limit(STEP_PACES)
        while not (status.exists() and status.read_text().strip()) and time.monotonic() < deadline:
            time.sleep(1)
        self.assertEqual(status.read_text().strip(), "0", "the simulator's exit status")

    def test_operating_system_box_in_the_terminal(self):
        # Without a display the platform's box fails; the host draws it instead.
        with tempfile.TemporaryDirectory() as tmp:
            transcript = Path(tmp) / "transcript.txt"
            status = Path(tmp) / "status"
            terminal = Terminal(f"cd {ROOT} && env -u DISPLAY -u WAYLAND_DISPLAY ./run --without 52161 "
                                f"--transcript '{wine_path(transcript)}'; echo $? > {status}; {LINGER}")
            try:
                terminal.wait_for(lambda s: "Kontrahenci" in s, "the host screen")
                terminal.keys("Down")
                terminal.wait_for(lambda s: QUESTION in s, "the question")
                # Tak: the list's computation asks for copyField (52161), which this host lacks.
                terminal.keys("Enter")
                screen = terminal.wait_for(lambda s: "POWAŻNY BŁĄD WTYCZKI" in s, "the missing-service report")
                self.assertRegex(screen, r"brak wpisu  52161")
                self.assertRegex(screen, r"Abort +Retry +Ignore")
                terminal.keys("r")
                terminal.wait_for(lambda s: len(self.boxes(transcript)) == 1 and "POWAŻNY BŁĄD WTYCZKI" in s,
                                  "the report shown again after Retry")
                terminal.keys("a")
                self.wait_for_status(status)
                screen = terminal.screen()
            finally:
                terminal.close()
            self.assertEqual(status.read_text().strip(), "5", "Abort leaves the service unbound: a plug-in fault")
            self.assertEqual(self.boxes(transcript), ["4", "3"], "Retry, then Abort")
        # The screen given back, with the reason the session ended still on it.
        self.assertNotIn("Kontrahenci", screen)
        self.assertIn("vantreo-sim: plug-in fault during an event: host service 52161 could not be bound", screen)

    def test_small_terminal_resized_then_interrupted(self):
        with tempfile.TemporaryDirectory() as tmp:
            status = Path(tmp) / "status"
            terminal = Terminal(f"cd {ROOT} && ./run; echo $? > {status}; {LINGER}", columns=70, lines=20)
            try:
                screen = terminal.wait_for(lambda s: "25 wierszy" in s, "the line on the size needed")
                self.assertIn("ma 70 kolumn i 20 wierszy, a potrzeba co najmniej 80", screen)
                self.assertNotIn("Kontrahenci", screen)
                terminal.resize(84, 26)
                screen = terminal.wait_for(lambda s: "Kontrahenci" in s, "the host screen after the resize")
                frame = [line for line in screen.splitlines() if line.startswith("└")]
                self.assertEqual([len(line) for line in frame], [84], "the window as wide as the terminal")
                terminal.keys("C-c")
                self.wait_for_status(status)
                screen = terminal.screen()
            finally:
                terminal.close()
            self.assertEqual(status.read_text().strip(), "130")
        self.assertIn("vantreo-sim: interrupted (Ctrl-C)", screen)
        self.assertNotIn("Kontrahenci", screen, "the host screen given back")

    @staticmethod
    def boxes(transcript):
        """The answers of the operating system's boxes so far."""
        if not transcript.exists():
            return []
        text = transcript.read_text(encoding="utf-8", errors="replace")
        return re.findall(r"^box MessageBoxA\(.*\) -> (-?\d+)$", text, re.MULTILINE)

    def wait_for_status(self, status):
        deadline = time.monotonic() + pace.limit(STEP_PACES)
        while not (status.exists() and status.read_text().strip()) and time.monotonic() < deadline:
            time.sleep(1)

    @staticmethod
    def document_of(terminal, key):
        """Presses key and F5 in the list dialog; the document shown, its view closed again."""
        terminal.keys(key, "F5")
        shown = re.compile(r"faktura (FV \S+/2026)")
        number = shown.search(terminal.wait_for(shown.search, f"a document after {key}")).group(1)
        terminal.keys("Escape")
        terminal.wait_for(lambda s: not shown.search(s) and TITLE in s, "the document view closed")
        return number


if __name__ == "__main__":
    unittest.main()
