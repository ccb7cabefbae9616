"""The kit's shared rows (scripts/kit.tsv) for its Python programs."""
import os
import signal

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit.tsv")


def rows(kind):
    """The fields after the kind of every row of that kind."""
    with open(TABLE, encoding="utf-8") as table:
        return [line.rstrip("\n").split("\t")[1:] for line in table if line.startswith(kind + "\t")]


# Each signal that ends a run: its line ("interrupted (Ctrl-C)", ...).
SIGNALS = {signal.Signals["SIG" + name]: line for name, _, line in rows("signal")}
# Seconds a program has, once handed its signal, before it is killed.
KILL_AFTER = float(dict(rows("bound"))["kill"])
# The kit's own statuses: failed, refused, output.
STATUS = {name: int(status) for name, status in rows("status")}
