#!/usr/bin/env bash
# Runs one test under an X server of its own, so that GUI tests can run side by side.
#   xvfb-test.sh XVFB PROGRAM [ARGUMENTS...]     (XVFB: the Xvfb program)
# Xvfb picks a free display itself and tells it through -displayfd once it takes
# connections (xvfb-run -a guesses one from lock files, which races). The test's
# exit status is passed through; a test ended by a signal ends this script by the
# same signal, so that CTest reports it as a crash. The server goes with the test.
set -u
xvfb=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/quill-xvfb.XXXXXX") || exit 1
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkfifo "$work/display" || exit 1
# -noreset: a test that closes its last connection and opens another (a new
# QApplication per suite) would otherwise meet the server in its reset.
"$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
# The read ends at the display number, or empty when the server dies first.
read -r display <"$work/display"
if [ -z "${display:-}" ]; then
    echo "xvfb-test.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$display" "$@"
status=$?
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
    cleanup
    trap - EXIT TERM INT
    kill -s "$((status - 128))" $$
fi
exit "$status"
