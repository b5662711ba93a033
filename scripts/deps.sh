#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: it asks apt only for what is missing.
set -euo pipefail

packages=(
  # toolchain and core libraries
  build-essential cmake ninja-build pkg-config ccache python3 git
  nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev unicode-data
  # the BIP-39 English word list the seed-phrase detector's table is generated from
  python3-mnemonic
  # the Linux desktop program
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev ca-certificates
  libayatana-appindicator3-dev libx11-dev libxtst-dev libxfixes-dev
  # quick paste: XInput 2 grabs of Ctrl+V and raw key and button events
  libxi-dev
  # the monitors of an X server that knows them only through Xinerama (the toolkit asks
  # RandR alone): placing the windows and the bubble on the right one
  libxinerama-dev
  # quick paste's caret: other applications' focused text through AT-SPI 2, and the
  # accessibility bus those applications and the program meet on
  libatspi2.0-dev at-spi2-core
  # in a Wayland session: the compositor's clipboard (data control) and virtual keyboard,
  # through libwayland-client with code wayland-scanner generates, and the keyboard's US
  # layout compiled by xkbcommon
  libwayland-dev libxkbcommon-dev
  # tests of the desktop program: a private X server and X clients to drive it
  xvfb xauth xclip xdotool x11-utils imagemagick openssl dbus-daemon procps libglib2.0-bin
  # the window shortcut typed on the keyboard of a nested X server, and a keymap change
  xserver-xephyr x11-xserver-utils
  # the daily-use test: a real window manager, a panel whose tray hosts StatusNotifier
  # items, a text editor and a terminal (which pastes with its own keys) to paste into
  openbox xfce4-panel mousepad xterm
  # the quick-paste test: a nested X server whose keys come from a keyboard (not XTest),
  # and the editor's text and caret read through AT-SPI from Python
  xserver-xephyr python3-gi gir1.2-atspi-2.0
  # the Wayland test: a headless wlroots compositor with XWayland, a Wayland terminal and
  # the Wayland side's clipboard tools
  sway xwayland foot wl-clipboard
  # the same under GNOME Shell (headless), with the desktop portal and its GNOME backend,
  # whose dialog lets the program press keys in Wayland applications
  gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome
  # the same under KWin (headless), with KDE's portal backend: the window shortcut through
  # Plasma 5.27's GlobalShortcuts portal (and, on GNOME, a portal that advertises that
  # interface but cannot make a session)
  kwin-wayland xdg-desktop-portal-kde
  # the program's icons, rendered from the drawing for both packages
  librsvg2-bin
  # the Debian package's checks of its files
  desktop-file-utils appstream lintian
  # the Windows build, cross-compiled and run under Wine
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64
  # the pages' tests (Node itself below)
  chromium
  # the sanitizer builds and the fuzz targets: clang with its sanitizer and libFuzzer runtimes
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  # scripts/lint.sh: the C++ formatter and linter (the same clang release), the shell
  # scripts' linter and the Python linter (ESLint for the pages comes from npm, tests/ui)
  clang-format clang-tidy shellcheck python3-flake8
)
# Node and npm: this machine may carry its own Node build, which bundles npm and
# conflicts with Debian's npm package; only ask Debian for them when neither is there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
