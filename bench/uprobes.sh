# shellcheck shell=bash
# Sourced by the bench scripts that time the show with perf's uprobes (root and perf):
# sets `work` (a scratch folder) and `tag` (this run's probe group), both gone at exit,
# and `probe`.
if [ "$(id -u)" != 0 ] || ! command -v perf >/dev/null; then echo "needs root and perf"; exit 2; fi
work=$(mktemp -d)
tag=up$$
uprobes_cleanup() { perf probe -q -d "$tag:*" >/dev/null 2>&1; rm -rf "$work"; }
trap uprobes_cleanup EXIT

# probe NAME FILE TARGET: an entry probe, and NAME_out on its return. Event names are
# the machine's, whatever their group: this run's number is in each.
probe() {
  perf probe -q -x "$2" -a "$tag:${1}_$$=$3" >/dev/null 2>&1
  perf probe -q -x "$2" -a "$tag:${1}_out_$$=$3%return" >/dev/null 2>&1
}
