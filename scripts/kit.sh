# shellcheck shell=bash
# What every script of the kit shares; sourced first, before any work: from
# then on a signal ends the script with one line (scripts/kit.tsv names the
# signals, their statuses and lines, the time bounds and the kit's places).
#
#   kit_begin NAME       lines start "NAME: "; standard output and error
#                        checked (a file of the kit is refused, status 2)
#   kit_run [--speaks] [--stdin] [--err FD] CMD...
#                        CMD as the child being waited for; its status
#   kit_tmpdir KIND      $kit_tmp: a folder korvandilek-KIND.XXXXXX in $TMPDIR,
#                        removed on every way out
#   kit_mkdir PATH       a folder made with the kit's mark
#   kit_remove PATH      removes a folder the kit made (it has the mark), or
#                        says that it did not make it, status 1
#   kit_on_exit CMD      CMD (a function's name) runs on the way out
#   kit_lock shared|exclusive [--try]
#                        the build trees' lock, build/.lock
#   kit_open_lock PATH NAME HINT
#                        $kit_opened: a lock file open for flock
#   kit_say TEXT         one line "NAME: TEXT" on standard error (status 6
#                        when it cannot be written)
#   kit_close_fds        no descriptor kept but the standard streams
#
# The exit path ends the child, runs the hooks, removes the temporary folder
# and, when a signal ended the run, says one line: exactly one for the whole
# run, whichever of its scripts says it. The first to say it claims it by
# making the folder KORV_SIGNAL_SAID (in the temporary folder of the run's
# first script), which a script hands only to the kit's scripts it runs
# (--speaks); a script without one (run alone) says its own, and a child's
# end by its signal's status stands for its line.
# A signal the script was started with ignored (nohup) stays ignored: bash
# never traps it, and no child gets it from the process group (each runs in
# a group of its own and is handed the signals this script takes).

# (No subshell before the traps: a program this script waits for that a
# signal to the group ends has bash say so, in a line of its own.)
kit__from=$PWD
cd -- "${BASH_SOURCE[0]%/*}/.." && kit_root=$PWD && cd -- "$kit__from" ||
    { echo "${0##*/}: cannot come back to the current folder $kit__from" >&2; exit 1; }
unset kit__from
# The kit's Python: Debian's, the one set-up installs packages for. A
# version manager's shim found first on PATH (pyenv's, a chain of bash
# scripts) costs a tenth of a second each start, and a run starts Python
# tens of times. Where Debian's is not there yet, set-up installs it.
kit_python=/usr/bin/python3
[ -x "$kit_python" ] || kit_python=python3
# The shared rows (scripts/kit.tsv).
kit_signals=()      # NAME:STATUS
declare -A kit_line=() kit_bound=() kit_status=() kit_signal_of=()
kit_mark="" kit_prefix="" kit_places=() kit_caches=() kit_envs=()
while IFS=$'\t' read -r kit__kind kit__a kit__b kit__c; do
    case $kit__kind in
        signal) kit_signals+=("$kit__a:$kit__b"); kit_line[$kit__b]=$kit__c; kit_signal_of[$kit__a]=$kit__b ;;
        bound) kit_bound[$kit__a]=$kit__b ;;
        status) kit_status[$kit__a]=$kit__b ;;
        mark) kit_mark=$kit__a ;;
        prefix) kit_prefix=$kit__a ;;
    esac
done <"$kit_root/scripts/kit.tsv"
unset kit__kind kit__a kit__b kit__c
# A signal ignored on entry (nohup) as the children that read the terminal
# must get it back: bash ignores SIGINT and SIGQUIT in a child it starts in
# the background.
kit__ignored=0
while read -r kit__a kit__b; do [ "$kit__a" != SigIgn: ] || kit__ignored=$((16#$kit__b)); done </proc/$$/status
kit_int=DEFAULT kit_quit=DEFAULT
(((kit__ignored >> 1) & 1)) && kit_int=IGNORE
(((kit__ignored >> 2) & 1)) && kit_quit=IGNORE
unset kit__ignored kit__a kit__b
kit_name=${0##*/}
kit_name=${kit_name%.sh}
kit_signal=""       # the status of the signal that came
kit__signal() { kit_signal=$1; exit "$1"; }
# The traps: here, and anew in a subshell that begins as a script of its own.
kit__traps() {
    local s
    for s in "${kit_signals[@]}"; do
        # shellcheck disable=SC2064 # the status is fixed now
        trap "kit__signal ${s#*:}" "${s%%:*}"
    done
    trap kit__exit EXIT
}
# Where the run's one signal line is claimed: handed by the script that
# started this one, never taken from an environment beyond it.
kit_said_path=${KORV_SIGNAL_SAID:-}
kit_checked=${KORV_STREAMS_CHECKED:-}
unset KORV_SIGNAL_SAID KORV_STREAMS_CHECKED

kit_child=""        # the child being waited for
kit_child_own=1     # 1: in a process group of its own
kit_child_speaks=0
kit_child_status=""
kit_waited=""       # the last child waited for to its end
kit_said=0          # 1 once the signal's line is said (by a child or a hook)
kit_tmp=""
kit_hooks=()
kit_lock_fd=""

kit_say() { echo "$kit_name: $*" >&"${kit_err:-2}" 2>/dev/null || exit "${kit_status[output]}"; }

kit_begin() {
    kit_name=$1
    kit_child="" kit_tmp="" kit_hooks=() kit_said=0 kit_signal=""
    kit__traps
    # The script's own standard error, for the way out's line: a trap runs
    # with the redirections of the command it interrupts (a log, say).
    exec {kit_err}>&2
    # Standard output and error: never a file of the kit (scripts/kitFiles.pl).
    # A script of the kit started by another has them checked already.
    # (In a process group of its own, as every child: see kit_run.)
    # A closed stream is no file (and perl would open its script on it).
    if [ -z "$kit_checked" ]; then
        local streams=()
        [ ! -e /proc/$$/fd/1 ] || streams+=(--fd 1 "standard output")
        [ ! -e /proc/$$/fd/2 ] || streams+=(--fd 2 "standard error")
        [ ${#streams[@]} = 0 ] || kit_run perl "$kit_root/scripts/kitFiles.pl" --entry "$kit_name" "${streams[@]}" || exit
        kit_checked=1
    fi
}

kit_on_exit() { kit_hooks+=("$1"); }

# The signal's name for its status.
kit__signal_name() {
    local s
    for s in "${kit_signals[@]}"; do [ "${s#*:}" != "$1" ] || { echo "${s%%:*}"; return; }; done
    echo TERM
}

# kit__claim: 0 when this script is to say the run's signal line (and has
# claimed it), 1 when another said it.
kit__claim() {
    local path
    [ "$kit_said" = 0 ] || return 1
    kit_said=1
    path=$(kit__said_path)
    [ -n "$path" ] || return 0
    mkdir "$path" 2>/dev/null && return 0
    # Made already, or its folder gone with the run's first script, which
    # has said it then.
    return 1
}

# The path this script hands its kit children for the claim.
kit__said_path() {
    if [ -n "$kit_said_path" ]; then
        echo "$kit_said_path"
    elif [ -n "$kit_tmp" ]; then
        echo "$kit_tmp/said"
    fi
}

kit__exit() {
    local status=$? hook
    trap '' "${kit_signals[@]%%:*}"
    set +e
    # A signal between a child's start and its record: $! is that child.
    if [ -z "$kit_child" ] && [ -n "${!:-}" ] && [ "$!" != "$kit_waited" ] && kill -0 "$!" 2>/dev/null; then
        kit_child=$!
    fi
    [ -z "$kit_child" ] || kit__end_child "$(kit__signal_name "${kit_signal:-143}")"
    for hook in "${kit_hooks[@]}"; do "$hook"; done
    if [ -n "$kit_signal" ]; then
        # A kit child with nobody to claim with said its own when it ended
        # by the signal's status.
        if [ "$kit_child_speaks" = 1 ] && [ -z "$(kit__said_path)" ] && [ "$kit_child_status" = "$kit_signal" ]; then
            kit_said=1
        fi
        if kit__claim; then
            echo "$kit_name: ${kit_line[$kit_signal]}" >&"${kit_err:-2}" 2>/dev/null
        fi
        status=$kit_signal
    fi
    [ -z "$kit_tmp" ] || kit_remove "$kit_tmp"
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
        kit__watchdog 0 "$signal" "${kit_bound[kill]}" "$target" &
    else
        kit__watchdog "${kit_bound[handoff]}" "$signal" "${kit_bound[handed]}" "$target" &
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
# --speaks: CMD is a script of the kit: it is handed where the run's signal
# line is claimed, and its standard streams as checked.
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
    local said="" checked=""
    if [ "$speaks" = 1 ]; then
        said=$(kit__said_path)
        checked=$kit_checked
    fi
    # (FD itself is not handed on: a server a program starts keeps what it
    # inherits beyond the standard streams, and would hold FD's pipe open.)
    [ "$err" = 2 ] && err_copy=2 || err_copy=$err
    # Nor is this script's copy of its standard error (for the same reason:
    # a caller reading it would wait for the server's end).
    if [ "$own" = 1 ]; then
        set -m
        if [ "$err" = 2 ]; then
            KORV_SIGNAL_SAID=$said KORV_STREAMS_CHECKED=$checked "$@" </dev/null {kit_err}>&- &
        else
            KORV_SIGNAL_SAID=$said KORV_STREAMS_CHECKED=$checked "$@" </dev/null 2>&"$err" {err_copy}>&- {kit_err}>&- &
        fi
        set +m
    elif [ "$err" = 2 ]; then
        KORV_SIGNAL_SAID=$said KORV_STREAMS_CHECKED=$checked \
            perl -e '($SIG{INT}, $SIG{QUIT}) = splice(@ARGV, 0, 2); exec { $ARGV[0] } @ARGV; exit 127' "$kit_int" "$kit_quit" "$@" <&0 {kit_err}>&- &
    else
        KORV_SIGNAL_SAID=$said KORV_STREAMS_CHECKED=$checked \
            perl -e '($SIG{INT}, $SIG{QUIT}) = splice(@ARGV, 0, 2); exec { $ARGV[0] } @ARGV; exit 127' "$kit_int" "$kit_quit" "$@" <&0 \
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
    # Made with its mark at once: a signal to the group cannot come between.
    elif ! kit_tmp=$(trap '' "${kit_signals[@]%%:*}"
        made=$(mktemp -d "$base/korvandilek-$1.XXXXXX" 2>/dev/null) && : >"$made/$kit_mark" && echo "$made"); then
        why="cannot be written"
        kit_tmp=""
    elif ! error=$({ head -c 65536 /dev/zero >"$kit_tmp/room"; } 2>&1); then
        why="cannot be written (${error##*: })"
    fi
    if [ -n "$why" ]; then
        kit_say "the temporary folder ${TMPDIR:+TMPDIR=}$base $why: set TMPDIR to a folder with room that you can write"
        [ -z "$kit_tmp" ] || kit_remove "$kit_tmp"
        kit_tmp=""
        exit "${kit_status[output]}"
    fi
    rm -f "$kit_tmp/room"
}

# kit_mkdir PATH: PATH made as a folder of the kit's (with its mark), its
# parents too; status 1 when it is there already or cannot be made.
kit_mkdir() {
    mkdir -p -- "$(dirname -- "$1")" 2>/dev/null && mkdir -- "$1" 2>/dev/null && : >"$1/$kit_mark"
}

# kit_remove PATH: the one way the kit removes a folder. Only one the kit
# made goes (it holds the kit's mark, made with it: kit_mkdir, kit_tmpdir);
# anything else stays as it is, said in one line, status 1. A missing PATH
# is no error.
kit_remove() {
    if [ ! -e "$1" ] && [ ! -L "$1" ]; then
        return 0
    fi
    if [ -d "$1" ] && [ ! -L "$1" ] && [ -f "$1/$kit_mark" ]; then
        rm -rf -- "$1"
        return
    fi
    kit_say "$1 was not made by the kit (it has no $kit_mark): it is left as it is; move or remove it yourself"
    return 1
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

# Last, once every function the way out calls is defined.
kit__traps
