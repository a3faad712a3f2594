# Shared by the scripts in this folder; sourced, not run.

QUILLAN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The Windows architecture whose programs this host's Wine can run.
# A 32-bit Wine needs the kernel to run 32-bit Linux programs; some
# virtual machines switch that off, and then only the 64-bit build of the
# same sources can be tested here.
quillan_test_arch() {
  if [ -n "${QUILLAN_ARCH:-}" ]; then
    echo "$QUILLAN_ARCH"
  elif [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo i686
  else
    echo x86_64
  fi
}

quillan_wine_loader() {  # $1: win32 | win64
  if [ "$1" = win64 ]; then
    if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else command -v wine64; fi
  else
    command -v wine
  fi
}

quillan_wineserver() {
  if [ -x /usr/lib/wine/wineserver ]; then echo /usr/lib/wine/wineserver; else command -v wineserver; fi
}
