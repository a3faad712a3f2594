#!/usr/bin/env bash
# End-to-end test of a package an earlier build made (tests/fixtures/
# gbk-package: its content file and Navolet.ini in code page 936, names and
# strings with the backslash second byte of 運 and 誠, string values naming
# the install directory in three spellings, a list, an expandable string,
# a number, binary data, and files with Chinese names in the package, the
# application data and both system folders). This build's launcher,
# started from the package on a fresh prefix, must restore exactly what the
# earlier build's launcher restored, byte for byte, save the settings back
# as it did, and leave the machine as it was.
#   run-legacy-package.sh ARCH WORK_DIR Navolet.exe QuillanUnicodeProbe.exe FIXTURE_DIR
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_LAUNCHER=$3 probe=$4 fixture=$5
FLOW_CLI= FLOW_SETUP=
FLOW_REPORT=UnicodeProbe-report.txt
# A launcher that stops at a message box fails its step soon.
FLOW_STEP_TIMEOUT=120
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

flow_begin_test

echo "# the earlier build's package, launched by this build's Navolet"
target=$FLOW_WORK/target/prefix
flow_new_prefix "$target" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
# Where the earlier build's launcher ran it (restored.txt).
relocated='C:\旧包\運表 工具'
destination=$(flow_unix_path "$target" "$relocated")
mkdir -p "$(dirname "$destination")"
cp -a "$fixture/package" "$destination"
cp "$FLOW_LAUNCHER" "$destination/Navolet.exe"
cp "$probe" "$destination/運表工具.exe"
flow_launch "$target" "$relocated" >/dev/null
check "the application found every value and file" test $? = 0
tr -d '\r' <"$destination/$FLOW_REPORT" >"$out/report" 2>/dev/null
grep -v '^OK' "$out/report" | sed 's/^/      /'
check "keys, values and files are what the earlier build's launcher restored, byte for byte" \
  cmp -s "$fixture/restored.txt" "$destination/UnicodeProbe-dump.txt"
diff "$fixture/restored.txt" "$destination/UnicodeProbe-dump.txt" | sed 's/^/      /'

echo "# after the run"
# The string values that name the folder were captured with that
# folder's length, so the settings saved back differ from the captured ones.
saved=$destination/KelpRegSystem32/Registry/KelpReg.fcr
check "the content file saved back holds what the earlier build's launcher saved: names, types and texts" \
  cmp -s <(content_records "$fixture/saved.fcr" | text_ends) <(content_records "$saved" | text_ends)
diff <(content_records "$fixture/saved.fcr" | text_ends) <(content_records "$saved" | text_ends) |
  sed 's/^/      /'
check "  ... byte for byte, with as many zeros after a relocated text as the value had" \
  cmp -s "$fixture/saved.fcr" "$saved"
diff <(content_records "$fixture/saved.fcr") <(content_records "$saved") | sed 's/^/      /'
check "Navolet.ini is unchanged" cmp -s "$fixture/package/Navolet.ini" "$destination/Navolet.ini"
key_gone() { ! flow_wine "$target" reg query "$1" >/dev/null 2>&1; }
check "no key of the package is left under HKEY_CURRENT_USER" key_gone 'HKCU\Software\旧版運表'
check "  ... nor under HKEY_LOCAL_MACHINE" key_gone 'HKLM\Software\旧版運表'
check "  ... nor its files in the system folders and the application data" \
  test ! -e "$target/drive_c/windows/system32/旧版運表" -a \
       ! -e "$target/drive_c/windows/syswow64/旧版運表32 誠.dat" -a \
       -z "$(ls -d "$target"/drive_c/users/*/AppData/Roaming/旧版運表 2>/dev/null)"
check "  ... nor a journal or a log in the package" \
  test ! -e "$destination/Navolet.journal" -a ! -e "$destination/Navolet.log"

flow_finish legacy-package
