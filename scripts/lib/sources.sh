# Reads the lines scripts/debian-source.sh prints ("PACKAGE VERSION DIR [NEWER...]").
# shellcheck shell=sh

# source_version PACKAGE FILE...: the version unpacked.
source_version() {
  package=$1
  shift
  awk -v p="$package" '$1 == p { print $2; exit }' "$@"
}

# source_dir PACKAGE FILE...: the folder it is unpacked in.
source_dir() {
  package=$1
  shift
  awk -v p="$package" '$1 == p { print $3; exit }' "$@"
}
