# The Debian packages the show builds, tests, packages and plays with, by group: the one
# table install-deps.sh installs from and the build scripts check against.
# shellcheck shell=sh
# Its own variables are named pkg_*: the scripts sourcing it are sh, without locals.

# packages_of GROUP...: the packages of the groups, one line.
#   build      the native build and the default test suite (ffmpeg for --video's test,
#              the scripts' linter for the test that reads them all, and the load
#              for the X server's test on a busy machine)
#   packaging  the install tree, the Debian package, the Windows zip and their tests
#   sound      the sound servers the sound tests start, the recorder and the load
#   web-build  the browser build
#   web        the browser build and the browser test's engines and servers
packages_of() {
  pkg_list=""
  for pkg_group in "$@"; do
    pkg_list="$pkg_list $(package_group "$pkg_group")" || return 1
  done
  # shellcheck disable=SC2086 # the words, one space between
  echo $pkg_list
}
package_group() {
    case $1 in
      build) echo "build-essential cmake pkg-config libsdl2-dev libopenmpt-dev libpng-dev libssl-dev" \
                  "libgtest-dev libgmock-dev libbenchmark-dev libx11-dev xvfb xauth xdotool x11-utils" \
                  "openbox perl ffmpeg shellcheck stress-ng" ;;
      packaging) echo "dpkg-dev debhelper lintian desktop-file-utils appstream man-db file xtrace zip unzip psmisc libxml2-utils" \
                      "g++-mingw-w64-x86-64-posix wine wine64 icoutils" ;;
      sound) echo "libpulse-dev pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse" \
                  "wireplumber dbus-daemon stress-ng" ;;
      web-build) echo "emscripten dpkg-dev brotli util-linux nodejs" ;;
      web) echo "$(package_group web-build) python3 chromium firefox-esr gir1.2-webkit2-4.1 python3-gi" \
                "xvfb xdotool openbox pulseaudio" ;;
      *) echo "packages.sh: no group $1" >&2; return 1 ;;
    esac
}

# missing_packages PACKAGE...: those not installed, one line (empty when none is missing).
missing_packages() {
  pkg_missing=""
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || pkg_missing="$pkg_missing $pkg"
  done
  echo "${pkg_missing# }"
}

# require_groups WHO GROUP...: fails, naming what is missing and how to install it, unless
# every package of the groups is installed. For the scripts that need them, which install
# nothing themselves: CI installs every group before its stages run side by side.
require_groups() {
  pkg_who=$1
  shift
  pkg_list=$(packages_of "$@") || return 1
  # shellcheck disable=SC2086 # one package a word
  pkg_missing=$(missing_packages $pkg_list)
  [ -z "$pkg_missing" ] && return 0
  pkg_options=""
  for pkg_group in "$@"; do
    case $pkg_group in build) ;; web-build) pkg_options="$pkg_options --web" ;; *) pkg_options="$pkg_options --$pkg_group" ;; esac
  done
  echo "$pkg_who: missing packages: $pkg_missing" >&2
  echo "Install them with: scripts/install-deps.sh$pkg_options (as root), or sudo apt-get install -y $pkg_missing" >&2
  return 1
}
