#!/usr/bin/env bash
# End-to-end test of a package carried from one code page to another: the
# probe's Chinese names and strings (tests/fixtures/gbk-package's set),
# captured on a machine running code page 936, must be written as the
# earlier build wrote them, with a record of their code page, and arrive
# intact on a machine running code page 1252, where the same bytes would
# read as other characters.
#   run-code-page.sh ARCH WORK_DIR QuillanCli.exe QuillanUnicodeProbe.exe Navolet.exe FIXTURE_DIR
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_CLI=$3 FLOW_SETUP=$4 FLOW_LAUNCHER=$5 fixture=$6
FLOW_REPORT=UnicodeProbe-report.txt
# A launcher that stops at a message box fails its step soon.
FLOW_STEP_TIMEOUT=120
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

flow_begin_test

echo "# capture on code page 936"
reference=$FLOW_WORK/reference/prefix
flow_new_prefix "$reference" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
# The fixture's install directory: the same capture as the earlier build's.
install='C:\旧版\運表工具'
program='運表工具.exe'
flow_wine "$reference" "$FLOW_CLI" capture --install-dir "$install" --program "$install\\$program" -- \
  "$(winepath_of "$FLOW_SETUP")" install gbk "$install" >/dev/null 2>"$out/capture.err.raw"
check "capture exits 0" test $? = 0
flow_utf8 <"$out/capture.err.raw" | tr -d '\r' >"$out/capture.err"
package=$(flow_unix_path "$reference" "$install")
[ -d "$package/KelpRegSystem32" ] || flow_finish code-page  # nothing to launch
registry=KelpRegSystem32/Registry
# The two roots' watchers report side by side, so their records may come in
# another interleaving: each record must be the earlier build's, byte for
# byte.
content_records "$fixture/package/$registry/KelpReg.fcr" | sort >"$out/fixture.records"
content_records "$package/$registry/KelpReg.fcr" | sort >"$out/captured.records"
check "the content file holds the earlier build's records: names, types and texts" \
  cmp -s <(text_ends <"$out/fixture.records") <(text_ends <"$out/captured.records")
diff <(text_ends <"$out/fixture.records") <(text_ends <"$out/captured.records") | sed 's/^/      /'
check "  ... byte for byte, with as many zeros after a relocated text as the value had" \
  cmp -s "$out/fixture.records" "$out/captured.records"
diff "$out/fixture.records" "$out/captured.records" | sed 's/^/      /'
check "  ... with a record of its code page: 936" \
  test "$(tr -d '\r\n' <"$package/$registry/KelpReg.codepage" 2>/dev/null)" = 936
# package_files DIR: the package's captured files, with their checksums.
package_files() {
  (cd "$1" && find . -type f ! -name 'Navolet.*' ! -name "$program" ! -name 'KelpReg.*' -printf '%P\n' |
    sort | while IFS= read -r file; do printf '%s %s\n' "$(md5sum <"$file" | cut -c1-32)" "$file"; done)
}
package_files "$fixture/package" >"$out/fixture.files"
package_files "$package" >"$out/captured.files"
check "the captured files are the earlier build's, names included" \
  cmp -s "$out/fixture.files" "$out/captured.files"
diff "$out/fixture.files" "$out/captured.files" | sed 's/^/      /'

echo "# launched on code page 1252"
FLOW_LOCALE=en_US.UTF-8
target=$FLOW_WORK/target/prefix
flow_new_prefix "$target" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
# Where the earlier build's launcher ran the fixture (restored.txt).
relocated='C:\旧包\運表 工具'
destination=$(flow_unix_path "$target" "$relocated")
mkdir -p "$(dirname "$destination")"
cp -a "$package" "$destination"
flow_launch "$target" "$relocated" >/dev/null
check "the application found every value and file" test $? = 0
tr -d '\r' <"$destination/$FLOW_REPORT" >"$out/report" 2>/dev/null
grep -v '^OK' "$out/report" | sed 's/^/      /'
check "  ... on code page 1252" contains "$out/report" "code page: 1252"
check "  ... byte for byte what a launch on code page 936 restores" \
  cmp -s "$fixture/restored.txt" "$destination/UnicodeProbe-dump.txt"
diff "$fixture/restored.txt" "$destination/UnicodeProbe-dump.txt" | sed 's/^/      /'
key_gone() { ! flow_wine "$target" reg query "$1" >/dev/null 2>&1; }
check "after the run no key of the package is left" \
  key_gone 'HKCU\Software\旧版運表'
# The settings saved back hold Chinese text, which code page 1252 cannot.
flow_wine "$target" "$FLOW_CLI" show "$relocated" >"$out/show.raw" 2>/dev/null
check "the settings saved back on code page 1252 can be read: show exits 0" test $? = 0
show_text() {
  [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ] && iconv -f UTF-16 -t UTF-8 <"$1" | tr -d '\r'
}
check "  ... and names the package's keys" \
  grep -qxF '[HKEY_CURRENT_USER\Software\旧版運表\誠實\運算]' <(show_text "$out/show.raw")

flow_finish code-page
