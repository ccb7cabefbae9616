# shellcheck shell=bash
# What every script of the kit shares; sourced at its start, before any work.
#
#   kit_begin NAME       lines start "NAME: "; INT, TERM and HUP become exits
#                        130, 143 and 129 through one exit path (as git's
#                        test library does: a trap that exits, one EXIT handler)
#   kit_run [--speaks] [--stdin] [--err FD] CMD...
#                        CMD as the child being waited for; its status
#   kit_tmpdir KIND      $kit_tmp: a folder korvandilek-KIND.XXXXXX in $TMPDIR,
#                        removed on every way out
#   kit_on_exit CMD      CMD (a function's name) runs on the way out
#   kit_lock shared|exclusive [--try]
#                        the build trees' lock, build/.lock
#   kit_open_lock PATH NAME HINT
#                        $kit_opened: a lock file open for flock
#   kit_say TEXT         one line "NAME: TEXT" on standard error
#   kit_close_fds        no descriptor kept but the standard streams
#
# The exit path ends the child, runs the hooks, removes the temporary folder
# and, when a signal ended the run, says one line: unless the child said it
# (--speaks: a script of the kit, ended by the same signal with its status).
# A signal the script was started with ignored (nohup) stays ignored: bash
# never traps it, and no child gets it from the process group (each runs in
# a group of its own and is handed the signals this script takes).

kit_name=kit
kit_child=""        # the child being waited for
kit_child_own=1     # 1: in a process group of its own
kit_child_speaks=0
kit_child_status=""
kit_waited=""       # the last child waited for to its end
kit_signal=""       # 130, 143 or 129 once a signal came
kit_said=0          # 1 once the signal's line is said (by a child or a hook)
kit_tmp=""
kit_hooks=()
kit_lock_fd=""
kit_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

kit_say() { echo "$kit_name: $*" >&2; }

kit_begin() {
    kit_name=$1
    kit_child="" kit_tmp="" kit_hooks=() kit_signal="" kit_said=0
    # The script's own standard error, for the way out's line: a trap runs
    # with the redirections of the command it interrupts (a log, say).
    exec {kit_err}>&2
    # Ctrl-C as this script got it: bash ignores it in a child it starts in
    # the background in its own group, which must take it as this script does.
    case $(trap -p INT) in *"''"*) kit_int=IGNORE ;; *) kit_int=DEFAULT ;; esac
    trap 'kit_signal=130; exit 130' INT
    trap 'kit_signal=143; exit 143' TERM
    trap 'kit_signal=129; exit 129' HUP
    trap kit__exit EXIT
}

kit_on_exit() { kit_hooks+=("$1"); }

# The signal's name for its status.
kit__signal_name() { case $1 in 130) echo INT ;; 143) echo TERM ;; 129) echo HUP ;; *) echo TERM ;; esac; }

kit__exit() {
    local status=$? hook
    trap '' INT TERM HUP
    set +e
    # A signal between a child's start and its record: $! is that child.
    if [ -z "$kit_child" ] && [ -n "${!:-}" ] && [ "$!" != "$kit_waited" ] && kill -0 "$!" 2>/dev/null; then
        kit_child=$!
    fi
    [ -z "$kit_child" ] || kit__end_child "$(kit__signal_name "${kit_signal:-143}")"
    for hook in "${kit_hooks[@]}"; do "$hook"; done
    [ -z "$kit_tmp" ] || rm -rf "$kit_tmp"
    if [ -n "$kit_signal" ]; then
        if [ "$kit_child_speaks" = 1 ] && [ "$kit_child_status" = "$kit_signal" ]; then kit_said=1; fi
        if [ "$kit_said" = 0 ]; then
            case $kit_signal in
                130) kit_say "interrupted (Ctrl-C)" ;;
                143) kit_say "terminated (SIGTERM)" ;;
                129) kit_say "hung up (SIGHUP)" ;;
            esac 2>&"$kit_err"
        fi
        status=$kit_signal
    fi
    exit "$status"
}

# kit__end_child SIGNAL: the child gets the signal this script took and ends
# within two seconds. One in a group of its own did not get it from the
# group, and is handed it at once (a script of the kit alone, which ends its
# own child so); one in this script's group (it reads the
# terminal) got a signal sent to the group already, and is handed it only
# when it has not ended after a moment (the signal came to this script
# alone). What has not ended then is killed. Waited for with `wait`, which
# also finds a child that ended before: never a poll that can miss its end.
kit__end_child() {
    local signal=$1 pid=$kit_child target=$kit_child watchdog
    [ "$kit_child_own" = 0 ] || target=-$kit_child
    if [ "$kit_child_own" = 1 ]; then
        # A script of the kit ends its own children; another program is
        # handed the signal with its whole group, as a terminal would.
        if [ "$kit_child_speaks" = 1 ]; then kill -s "$signal" "$pid"; else kill -s "$signal" -- "$target"; fi 2>/dev/null
        kit__watchdog 0 "$signal" 1.5 "$target" &
    else
        kit__watchdog 0.5 "$signal" 1 "$target" &
    fi
    watchdog=$!
    # (Its end by a signal is no news: bash's report of it goes nowhere.)
    wait "$pid" 2>/dev/null
    kit_child_status=$?
    kill -KILL "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    kit_waited=$pid
    kit_child=""
}

# kit__watchdog FIRST SIGNAL THEN TARGET: after FIRST seconds TARGET gets
# SIGNAL (none when FIRST is 0), THEN seconds later SIGKILL. A process of
# its own that holds no descriptor but the standard streams (the build lock
# goes with the script) and waits with the builtin read on a pipe of its own,
# so that when it is killed no sleep is left behind.
kit__watchdog() {
    local idle
    kit_close_fds
    exec </dev/null >/dev/null 2>&1 {idle}<> <(:)
    [ "$1" = 0 ] || { read -r -t "$1" -u "$idle"; kill -s "$2" -- "$4"; }
    read -r -t "$3" -u "$idle"
    kill -KILL -- "$4"
}

# kit_close_fds: this process keeps no descriptor but the standard streams
# (a lock, a pipe that someone reads to its end).
kit_close_fds() {
    local fd
    for fd in /proc/$BASHPID/fd/*; do
        fd=${fd##*/}
        [ "$fd" -le 2 ] || eval "exec $fd>&-" 2>/dev/null
    done
}

# kit_run [--speaks] [--stdin] [--err FD] CMD...: CMD's status. It runs in the background
# so that a signal's trap runs at once (and ends CMD), in a process group of
# its own with standard input from /dev/null; with --stdin in this script's
# group with this script's standard input (it may read the terminal).
# --speaks: CMD is a script of the kit, which says its own signal's line.
# --err FD: CMD's standard error is FD (this script's own stays where it is,
# for the line of the way out).
kit_run() {
    local speaks=0 own=1 status err=2 err_copy
    while :; do
        case $1 in
            --speaks) speaks=1; shift ;;
            --stdin) own=0; shift ;;
            --err) err=$2; shift 2 ;;
            *) break ;;
        esac
    done
    kit_child_speaks=$speaks kit_child_own=$own kit_child_status=""
    # (FD itself is not handed on: a server a program starts keeps what it
    # inherits beyond the standard streams, and would hold FD's pipe open.)
    [ "$err" = 2 ] && err_copy=2 || err_copy=$err
    # Nor is this script's copy of its standard error (for the same reason:
    # a caller reading it would wait for the server's end).
    if [ "$own" = 1 ]; then
        set -m
        if [ "$err" = 2 ]; then
            "$@" </dev/null {kit_err}>&- &
        else
            "$@" </dev/null 2>&"$err" {err_copy}>&- {kit_err}>&- &
        fi
        set +m
    elif [ "$err" = 2 ]; then
        perl -e '$SIG{INT} = $SIG{QUIT} = shift; exec { $ARGV[0] } @ARGV; exit 127' "$kit_int" "$@" <&0 {kit_err}>&- &
    else
        perl -e '$SIG{INT} = $SIG{QUIT} = shift; exec { $ARGV[0] } @ARGV; exit 127' "$kit_int" "$@" <&0 \
            2>&"$err" {err_copy}>&- {kit_err}>&- &
    fi
    kit_child=$!
    wait "$kit_child" 2>/dev/null
    status=$?
    kit_waited=$kit_child
    kit_child=""
    return "$status"
}

# kit_tmpdir KIND: $kit_tmp, a fresh folder in $TMPDIR (else /tmp), or one
# line that names what is wrong with that folder and status 6.
kit_tmpdir() {
    local base=${TMPDIR:-/tmp} why="" error
    if [ ! -e "$base" ]; then
        why="does not exist"
    elif [ ! -d "$base" ]; then
        why="is not a folder"
    elif [ ! -w "$base" ] || [ ! -x "$base" ]; then
        why="cannot be written"
    elif ! kit_tmp=$(mktemp -d "$base/korvandilek-$1.XXXXXX" 2>/dev/null); then
        why="cannot be written"
        kit_tmp=""
    elif ! error=$({ head -c 65536 /dev/zero >"$kit_tmp/room"; } 2>&1); then
        why="cannot be written (${error##*: })"
    fi
    if [ -n "$why" ]; then
        kit_say "the temporary folder ${TMPDIR:+TMPDIR=}$base $why: set TMPDIR to a folder with room that you can write"
        exit 6
    fi
    rm -f "$kit_tmp/room"
}

# kit_lock shared|exclusive [--try]: holds build/.lock. A lock that another
# program holds is waited for, with a line that says so; with --try, status 1
# instead. A read-only checkout holds it on a descriptor open for reading.
kit_lock() {
    local mode=-s
    [ "$1" = shared ] || mode=-x
    if [ -z "$kit_lock_fd" ]; then
        mkdir -p "$kit_root/build" 2>/dev/null
        kit_open_lock "$kit_root/build/.lock" "the build trees' lock $kit_root/build/.lock" \
            "build this checkout once where it can be written"
        kit_lock_fd=$kit_opened
    fi
    flock -n "$mode" "$kit_lock_fd" && return 0
    [ "${2:-}" != --try ] || return 1
    if [ "$mode" = -s ]; then
        kit_say "waiting for a build in this checkout to end (build/.lock)"
    else
        kit_say "waiting for ./run, ./test or a release in this checkout to finish with the build trees (build/.lock)"
    fi
    kit_run flock "$mode" "$kit_lock_fd"
}

# kit_open_lock PATH NAME HINT: $kit_opened, PATH open for flock: for
# writing, else for reading (a read-only checkout can still be locked), else
# one line "cannot open NAME: HINT" and status 1.
kit_open_lock() {
    { exec {kit_opened}>>"$1"; } 2>/dev/null || { exec {kit_opened}<"$1"; } 2>/dev/null || {
        kit_say "cannot open $2: $3"
        exit 1
    }
}

# kit_cache: $kit_cache, the kit's folder in the user's cache folder
# (the compiler cache, the Wine prefix's template), or status 1 and
# $kit_cache_why when it cannot be used: HOME missing, or the nearest folder
# that exists on its way cannot be written (nothing is made outside it).
kit_cache() {
    local base=${XDG_CACHE_HOME:-} near
    kit_cache="" kit_cache_why=""
    if [ -z "$base" ]; then
        if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
            kit_cache_why="HOME${HOME:+ $HOME} is missing"
            return 1
        fi
        base=$HOME/.cache
    fi
    near=$base/korvandilek
    while [ ! -e "$near" ] && [ "$near" != / ] && [ "$near" != . ]; do near=$(dirname "$near"); done
    if [ ! -d "$near" ] || [ ! -w "$near" ]; then
        kit_cache_why="$near cannot be written"
        return 1
    fi
    kit_cache=$base/korvandilek
}

# kit_unlock: lets the build trees' lock go.
kit_unlock() {
    [ -z "$kit_lock_fd" ] || exec {kit_lock_fd}>&-
    kit_lock_fd=""
}
