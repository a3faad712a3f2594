#!/usr/bin/env bash
# End-to-end test of both registry views and both system folders of 64-bit
# Windows: an installer writes a key into each view and a library into
# each system folder; the package is relocated into a fresh prefix and
# launched there, and each key and file must land in its own view and
# folder, and nothing in the other. A package without the SysWOW64 folder
# (an older one) must restore as before.
#   run-views.sh ARCH WORK_DIR QuillanCli.exe ViewsProbe.exe BITS
# BITS is the programs' own bitness (32 or 64); the prefix is 64-bit
# Windows either way.
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_CLI=$3
probe=$4 bits=$5
FLOW_SETUP=$probe FLOW_LAUNCHER=
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

flow_begin_test

reference=$FLOW_WORK/reference/prefix
flow_new_prefix "$reference" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
install='C:\Views'
flow_wine "$reference" "$FLOW_CLI" capture --install-dir "$install" --program "$install\\App.exe" -- \
  "$(winepath_of "$probe")" install "$install" >/dev/null 2>"$out/capture.err"
check "capture exits 0" test $? = 0
package=$(flow_unix_path "$reference" "$install")
check "the native system folder's library is in KelpRegSystem32\\System32" \
  test -f "$package/KelpRegSystem32/System32/QuillanViews64.dll"
check "the 32-bit system folder's library is in KelpRegSystem32\\SysWOW64" \
  test -f "$package/KelpRegSystem32/SysWOW64/QuillanViews32.dll"
check "  ... and neither in the other" \
  test ! -e "$package/KelpRegSystem32/System32/QuillanViews32.dll" -a \
       ! -e "$package/KelpRegSystem32/SysWOW64/QuillanViews64.dll"
flow_show "$reference" "$install" >"$out/show.out" 2>/dev/null
check "show: the 64-bit view's key" grep -qxF '[HKEY_LOCAL_MACHINE\Software\QuillanViews]' "$out/show.out"
check "show: the 32-bit view's key, under Wow6432Node" \
  grep -qxF '[HKEY_LOCAL_MACHINE\Software\Wow6432Node\QuillanViews]' "$out/show.out"
check "show: the SysWOW64 files in their own list" \
  grep -qF '; 捕获的 32 位系统文件（KelpRegSystem32\SysWOW64）：' "$out/show.out"

# launch PREFIX: a fresh prefix receives a copy of the package at
# C:\便携\Views and starts its launcher; the probe's report goes to
# $out/<name>.report.
launch() {
  local name=$1 prefix=$2 relocated='C:\便携\Views' destination report
  flow_new_prefix "$prefix" || return 1
  destination=$(flow_unix_path "$prefix" "$relocated")
  mkdir -p "$(dirname "$destination")"
  cp -a "$package" "$destination"
  [ "$name" = old ] && rm -rf "$destination/KelpRegSystem32/SysWOW64"
  report="$destination/ViewsProbe-report.txt"
  flow_wine "$prefix" "$relocated\\Navolet.exe" >/dev/null 2>&1
  for _ in $(seq 300); do
    if [ -f "$report" ] && grep -q '^RESULT:' "$report"; then break; fi
    sleep 0.1
  done
  tr -d '\r' <"$report" >"$out/$name.report" 2>/dev/null
}

launch relocated "$FLOW_WORK/target/prefix"
check "relocated: each key in its own view, each library in its own folder" \
  grep -qx 'RESULT: ok' "$out/relocated.report"
sed 's/^/      /' "$out/relocated.report"

# Without SysWOW64 the package's System32 files go where the launcher's
# GetSystemDirectoryA points, as before: for the 64-bit launcher the
# native folder, for the 32-bit one the 32-bit folder.
launch old "$FLOW_WORK/old/prefix"
if [ "$bits" = 64 ]; then
  check "a package without SysWOW64: its System32 library in the system folder" \
    grep -qx 'system folder: QuillanViews64.dll' "$out/old.report"
  check "  ... and nothing in the 32-bit system folder" \
    grep -qx '32-bit system folder: ' "$out/old.report"
else
  check "a package without SysWOW64: its System32 library in the 32-bit system folder, as before" \
    grep -qx '32-bit system folder:  and the 64-bit library' "$out/old.report"
  check "  ... and nothing in the native system folder" \
    grep -qx 'system folder: ' "$out/old.report"
fi

flow_finish view
