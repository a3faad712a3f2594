#!/usr/bin/env bash
# End-to-end test of what a package relocates beyond the registry: an
# installer that names its install directory in its own files (an INI in
# the code page, an XML, a JSON with doubled backslashes, a UTF-16 file, a
# UTF-8 file in the roaming application data, and a binary file that must
# stay as it is), appends its bin folder to the user's PATH, sets a
# variable of its own and installs a font. Captured on one prefix,
# launched from another folder on a fresh prefix, the application must
# find its new folder in every file and spelling, its PATH entry beside
# the machine's own PATH, its variable and its font; afterwards the
# machine's environment keys and fonts are as they were. A second launch
# from yet another folder rewrites the files again.
#   run-relocation.sh ARCH WORK_DIR QuillanCli.exe QuillanRelocationProbe.exe Navolet.exe FONT.ttf
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_CLI=$3 FLOW_SETUP=$4 FLOW_LAUNCHER=$5 FONT=$6
FLOW_REPORT=QuillanReloc-report.txt
FLOW_STEP_TIMEOUT=120
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

environment_keys() {  # environment_keys PREFIX: both environment keys, as reg prints them
  flow_wine "$1" reg query 'HKCU\Environment' 2>/dev/null | tr -d '\r'
  flow_wine "$1" reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' 2>/dev/null |
    tr -d '\r'
}
font_keys() {  # font_keys PREFIX: the fonts the machine has registered
  flow_wine "$1" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' 2>/dev/null | tr -d '\r'
  flow_wine "$1" reg query 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts' 2>/dev/null | tr -d '\r'
}
ini_text() {  # ini_text FILE: Navolet.ini as UTF-8, whichever form it has
  flow_utf8 <"$1" | tr -d '\r'
}

flow_begin_test

echo "# capture: an installer that names its folder in its files, its environment, and a font"
reference=$FLOW_WORK/reference/prefix
flow_new_prefix "$reference" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
install='C:\Program Files\QuillanReloc'
flow_wine "$reference" "$FLOW_CLI" capture --install-dir "$install" \
  --program "$install\\QuillanRelocationProbe.exe" -- \
  "$(winepath_of "$FLOW_SETUP")" install "$install" "$(winepath_of "$FONT")" \
  >"$out/capture.out" 2>"$out/capture.err.raw"
check "capture exits 0" test $? = 0
flow_utf8 <"$out/capture.err.raw" | tr -d '\r' >"$out/capture.err"
sed 's/^/      /' "$out/capture.err"
package=$(flow_unix_path "$reference" "$install")
[ -d "$package/KelpRegSystem32" ] || flow_finish relocation  # nothing to launch

list=$package/KelpRegSystem32/RelocatedFiles.txt
flow_utf8 <"$list" 2>/dev/null | tr -d '\r' >"$out/list"
for file in 'app.ini' 'config.xml' 'settings.json' 'paths.txt' 'KelpRegSystem32\AppData\QuillanReloc\prefs.js'; do
  check "the list of files to relocate names $file" contains "$out/list" "file=$file"
done
check "  ... but not the binary file" lacks "$out/list" 'data.bin'
check "  ... nor the program" lacks "$out/list" 'QuillanRelocationProbe.exe'
ini_text "$package/Navolet.ini" >"$out/ini"
sed 's/^/      /' "$out/ini"
check "Navolet.ini extends PATH by the bin folder" contains "$out/ini" 'PATH=%PATH%;%CIDir%\bin'
check "  ... and sets the application's variable" contains "$out/ini" 'QUILLAN_RELOC_HOME=%CIDir%'
check "the font is in the package" test -f "$package/KelpRegSystem32/Fonts/QuillanTestSans.ttf"
flow_show "$reference" "$install" >"$out/show" 2>/dev/null
check "show lists the files to relocate" contains "$out/show" 'settings.json'
check "  ... and no environment value or font registration as a registry record" \
  lacks "$out/show" 'Quillan Test Sans (TrueType)'
check "  ... nor the environment keys" lacks "$out/show" 'QUILLAN_RELOC_HOME'

echo "# relocated into a fresh prefix, at a folder whose GBK name has a 0x5C trail byte"
target=$FLOW_WORK/target/prefix
relocated='C:\便携 運\QuillanReloc'
flow_new_prefix "$target" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
environment_keys "$target" >"$out/environment.before"
font_keys "$target" >"$out/fonts.before"
destination=$(flow_unix_path "$target" "$relocated")
mkdir -p "$(dirname "$destination")"
cp -a "$package" "$destination"
flow_launch "$target" "$relocated" >"$out/first.report"
check "the application found its new folder, its environment and its font" test $? = 0
sed 's/^/      /' "$out/first.report"
environment_keys "$target" >"$out/environment.after"
check "after the run: the machine's environment keys are unchanged" \
  cmp -s "$out/environment.before" "$out/environment.after"
font_keys "$target" >"$out/fonts.after"
check "  ... no font is registered" cmp -s "$out/fonts.before" "$out/fonts.after"
check "  ... and none is in the machine's Fonts folder" \
  test -z "$(find "$target/drive_c/windows/Fonts" -iname 'QuillanTestSans*' 2>/dev/null)"
flow_utf8 <"$destination/KelpRegSystem32/RelocatedFiles.txt" | tr -d '\r' >"$out/list.after"
check "  ... and the list records the new folder" contains "$out/list.after" "folder=$relocated"

echo "# launched again from yet another folder"
again='C:\Another Place\QR'
moved=$(flow_unix_path "$target" "$again")
mkdir -p "$(dirname "$moved")"
mv "$destination" "$moved"
flow_launch "$target" "$again" >"$out/second.report"
check "the files name the folder of the second launch" test $? = 0
sed 's/^/      /' "$out/second.report"

flow_finish relocation
