#!/usr/bin/env bash
# End-to-end test of names and text no code page holds: the probe's
# unicode set (signs, Hangul, an emoji, U+20000, e with a combining mark,
# 運, empty texts) as key names, value names, string data of each type,
# file and folder names, installed into a folder whose path holds them too.
# Captured on one fresh prefix, copied to such a path on a second one and
# launched there, the application must find every value and file exactly;
# the setting and the history file it makes there travel with the package
# to a third prefix.
#   run-unicode.sh ARCH WORK_DIR QuillanCli.exe QuillanUnicodeProbe.exe Navolet.exe
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_CLI=$3 FLOW_SETUP=$4 FLOW_LAUNCHER=$5
FLOW_REPORT=UnicodeProbe-report.txt
# A launcher that stops at a message box fails its step soon.
FLOW_STEP_TIMEOUT=120
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

# e and U+0301, spelled as bytes: the script may run in any locale.
e_acute=$'e\xcc\x81'
program='앱 ®.exe'

# holds FILE TEXT: the file holds that text, line ends aside.
holds() { [ -f "$1" ] && [ "$(tr -d '\r' <"$1")" = "$2" ]; }
# utf16_text FILE: a file in UTF-16 LE with its byte order mark, as UTF-8
# without line-end carriage returns; fails for any other file.
utf16_text() {
  [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ] && iconv -f UTF-16 -t UTF-8 <"$1" | tr -d '\r'
}
key_gone() { ! flow_wine "$1" reg query "$2" >/dev/null 2>&1; }
key='HKCU\Software\QuillanUnicode ®™©'

flow_begin_test

echo "# capture into a folder outside code page 936"
reference=$FLOW_WORK/reference/prefix
flow_new_prefix "$reference" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
install="C:\\Unicode ®\\앱 😀 𠀀\\$e_acute 運"
flow_wine "$reference" "$FLOW_CLI" capture --install-dir "$install" --program "$install\\$program" -- \
  "$(winepath_of "$FLOW_SETUP")" install unicode "$install" >/dev/null 2>"$out/capture.err.raw"
check "capture exits 0" test $? = 0
flow_utf8 <"$out/capture.err.raw" | tr -d '\r' >"$out/capture.err"
package=$(flow_unix_path "$reference" "$install")
[ -d "$package/KelpRegSystem32" ] || flow_finish unicode  # nothing to launch
captured=$package/KelpRegSystem32
check "the application data's file is captured under its name" \
  holds "$captured/AppData/QuillanUnicode ®/한국어 😀/𠀀 $e_acute 運.ini" $'[®]\nruns=0'
check "  ... and the system folder's, in a folder of its own" \
  holds "$captured/System32/QuillanUnicode ™/운영 😀.dat" 'system ™'
check "  ... and the 32-bit system folder's" holds "$captured/SysWOW64/QuillanUnicode ©.dat" 'system32 ©'
utf16_text "$package/Navolet.ini" >"$out/ini" 2>/dev/null
check "Navolet.ini is UTF-16 and names the program" grep -qxF "path=$program" "$out/ini"
flow_wine "$reference" "$FLOW_CLI" show "$install" >"$out/show.raw" 2>/dev/null
check "show exits 0" test $? = 0
utf16_text "$out/show.raw" >"$out/show" 2>/dev/null
check "  ... with a registry file in UTF-16 (version 5)" \
  grep -qxF 'Windows Registry Editor Version 5.00' "$out/show"
check "  ... that names the deepest key" \
  grep -qxF "[$(sed 's/^HKCU/HKEY_CURRENT_USER/' <<<"$key")\\®™©\\한국어\\😀\\𠀀\\$e_acute\\運]" "$out/show"

# What the installer writes for the folder the package is launched from:
# installed there on the reference machine, the application's dump.
relocated='C:\휴대용 ™\😀 便携\運 𠀀 ©'
flow_wine "$reference" "$(winepath_of "$FLOW_SETUP")" install unicode "$relocated" >/dev/null 2>&1
flow_wine "$reference" "$relocated\\$program" >/dev/null 2>&1
cp "$(flow_unix_path "$reference" "$relocated")/UnicodeProbe-dump.txt" "$out/expected.dump" 2>/dev/null

echo "# launched from another such folder on a fresh machine"
target=$FLOW_WORK/target/prefix
flow_new_prefix "$target" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
destination=$(flow_unix_path "$target" "$relocated")
mkdir -p "$(dirname "$destination")"
cp -a "$package" "$destination"
flow_launch "$target" "$relocated" >/dev/null
check "the application found every value and file" test $? = 0
tr -d '\r' <"$destination/$FLOW_REPORT" >"$out/report" 2>/dev/null
grep -v '^OK' "$out/report" | sed 's/^/      /'
check "  ... exactly what the installer writes for that folder, nothing more" \
  cmp -s "$out/expected.dump" "$destination/UnicodeProbe-dump.txt"
diff "$out/expected.dump" "$destination/UnicodeProbe-dump.txt" | sed 's/^/      /'
check "  ... and no setting of its own yet" contains "$out/report" "setting found: none"
check "after the run no key of the package is left" key_gone "$target" "$key"
check "  ... nor a file or folder of the package in the application data and the system folders" \
  test -z "$(ls -d "$target"/drive_c/users/*/AppData/Roaming/'QuillanUnicode ®' \
                   "$target/drive_c/windows/system32/QuillanUnicode ™" \
                   "$target/drive_c/windows/syswow64/QuillanUnicode ©.dat" 2>/dev/null)"
check "  ... nor a journal or a log in the package" \
  test ! -e "$destination/Navolet.journal" -a ! -e "$destination/Navolet.log"
check "the package keeps the history file the application made" \
  holds "$destination/KelpRegSystem32/AppData/QuillanUnicode ®/한국어 😀/기록 😀.txt" "run 1 from $relocated"
# It names the package's folder: a later launch rewrites it for its own.
check "  ... and lists it among the files that name the package's folder" \
  contains <(flow_utf8 <"$destination/KelpRegSystem32/RelocatedFiles.txt") \
  'file=KelpRegSystem32\AppData\QuillanUnicode ®\한국어 😀\기록 😀.txt'

echo "# carried on to a third machine"
other=$FLOW_WORK/other/prefix
carried='C:\®™©\한국어 😀'
flow_new_prefix "$other" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
carried_folder=$(flow_unix_path "$other" "$carried")
mkdir -p "$(dirname "$carried_folder")"
cp -a "$destination" "$carried_folder"
flow_launch "$other" "$carried" >/dev/null
check "the application found every value and file" test $? = 0
tr -d '\r' <"$carried_folder/$FLOW_REPORT" >"$out/carried.report" 2>/dev/null
grep -v '^OK' "$out/carried.report" | sed 's/^/      /'
check "  ... and the setting its run on the second machine saved" \
  contains "$out/carried.report" "setting found: runs=1 ®™© 𠀀 $e_acute 運"
check "  ... and the history, rewritten for this folder" contains "$out/carried.report" "run 1 from $carried"
check "the package's history holds both runs" \
  holds "$carried_folder/KelpRegSystem32/AppData/QuillanUnicode ®/한국어 😀/기록 😀.txt" \
  "$(printf 'run 1 from %s\nrun 2 from %s' "$carried" "$carried")"
check "after the run no key of the package is left" key_gone "$other" "$key"

flow_finish unicode
