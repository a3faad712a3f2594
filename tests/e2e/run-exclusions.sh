#!/usr/bin/env bash
# End-to-end test of the exclusion rules: QuillanCli capture with the
# built-in list, without it and with a rules file of the user's, a rules
# file with a bad line, QuillanCli exclusions, and QuillanCli prune
# (including one that must leave the package as it was).
#   run-exclusions.sh ARCH WORK_DIR QuillanCli.exe QuillanNoisySetup.exe Navolet.exe DefaultExclusions.txt
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_CLI=$3 FLOW_SETUP=$4 FLOW_LAUNCHER=$5
default_list=$6
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

one_line() { [ "$(wc -l <"$1")" = 1 ]; }

flow_begin_test
reference=$FLOW_WORK/reference/prefix
flow_new_prefix "$reference" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
setup=$(winepath_of "$FLOW_SETUP")

# capture RUN_NAME 'C:\dir' [OPTIONS...]: the noisy installer captured into dir.
capture() {
  local name=$1 dir=$2
  shift 2
  cli "$name" capture --install-dir "$dir" --program "$dir\\NoisyApp.exe" "$@" -- "$setup" "$dir"
}
uninstall() { flow_wine "$reference" "$FLOW_SETUP" /uninstall "$1" >/dev/null 2>&1; }
# registry PACKAGE: the registry part of QuillanCli show, sorted.
registry() { flow_show "$reference" "$1" 2>/dev/null | sed -n '/^REGEDIT4$/,/^; /p' | grep -v '^; ' | grep -v '^$' | sort; }
files() { find "$(flow_unix_path "$reference" "$1")/KelpRegSystem32/System32" -type f -printf '%P\n' 2>/dev/null | sort; }
tree_sums() { (cd "$1" && find . -type f -exec md5sum {} + | sort -k2); }
windows_file() { winepath_of "$1"; }

echo "# QuillanCli exclusions prints the built-in list"
cli list exclusions
check "exits 0" test "$(rc list)" = 0
check "  ... with DefaultExclusions.txt as it is in the source tree" \
  cmp -s <(tr -d '\r' <"$default_list") "$out/list.out"

echo "# a rules file with a bad line: nothing is captured"
printf '# mine\r\nHKCU\\Software\\QuillanNoisy\\Cache\r\nHKEY_LOCAL\\Software\\x\r\n' >"$FLOW_WORK/bad-rules.txt"
mkdir -p "$(flow_unix_path "$reference" 'C:\Bad')"
capture bad 'C:\Bad' --exclude "$(windows_file "$FLOW_WORK/bad-rules.txt")"
check "exits 2" test "$(rc bad)" = 2
check "  ... with one line" one_line "$out/bad.err"
check "  ... naming the file and the line" contains "$out/bad.err" "bad-rules.txt 第 3 行"
check "  ... before the installer ran" test ! -e "$(flow_unix_path "$reference" 'C:\Bad\NoisyApp.exe')"
check "  ... and before anything was written" test ! -e "$(flow_unix_path "$reference" 'C:\Bad\KelpRegSystem32')"
cli missing capture --install-dir 'C:\Bad' --program 'C:\Bad\NoisyApp.exe' --exclude 'C:\no such rules.txt' -- "$setup" 'C:\Bad'
check "a rules file that cannot be read exits 2 with one line" test "$(rc missing)" = 2 -a "$(wc -l <"$out/missing.err")" = 1

application_registry=(
  'REGEDIT4'
  '"Edition"=dword:00000001'
  '"Entry"=dword:00000001'
  '"InstallDir"="%CIDir%"'
  '[HKEY_CURRENT_USER\Software\QuillanNoisy\Cache]'
  '[HKEY_CURRENT_USER\Software\QuillanNoisy]'
  '[HKEY_LOCAL_MACHINE\Software\QuillanNoisy]'
)

echo "# capture with the built-in list: exactly the application's records"
mkdir -p "$(flow_unix_path "$reference" 'C:\Noisy')"
capture default 'C:\Noisy'
check "exits 0" test "$(rc default)" = 0
registry 'C:\Noisy' >"$out/default.registry"
printf '%s\n' "${application_registry[@]}" | sort >"$out/application.registry"
check "  ... the registry holds the application's keys and values and nothing else" \
  cmp -s "$out/application.registry" "$out/default.registry"
check "  ... the system files are the application's" \
  test "$(files 'C:\Noisy' | tr '\n' ' ')" = "QuillanNoisy.dll QuillanNoisy.log "
check "  ... the summary counts what was left out" contains "$out/default.err" "排除规则略去"
check "  ... and names the uninstall rule" contains "$out/default.err" 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\*（内置列表'
uninstall 'C:\Noisy'

echo "# capture with --no-default-exclusions: everything"
all='C:\NoisyAll'
mkdir -p "$(flow_unix_path "$reference" "$all")"
capture all "$all" --no-default-exclusions
check "exits 0" test "$(rc all)" = 0
flow_show "$reference" "$all" >"$out/all.show" 2>/dev/null
for line in "${application_registry[@]}" \
  '"LocalPackage"="C:\\Windows\\Installer\\5f3a2.msi"' \
  '[HKEY_LOCAL_MACHINE\Software\Classes\Installer\Products\E1B5A0C6D3F2A7B4C9D1E0F4A5B6C7D8]' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Installer\Products\E1B5A0C6D3F2A7B4C9D1E0F4A5B6C7D8]' \
  '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6C0A5B1E-2F3D-4B7A-9C1D-0E4F5A6B7C8D}]' \
  '"MRUList"="a"'; do
  check "  ... show: $line" grep -qxF -- "$line" "$out/all.show"
done
check "  ... the config file is captured too" test -f "$(flow_unix_path "$reference" "$all")/KelpRegSystem32/System32/config/QuillanNoisy.dat"
check "  ... the summary mentions no rules" lacks "$out/all.err" "排除规则略去"
uninstall "$all"

echo "# capture with a rules file of the user's, on top of the built-in list"
printf '# the application'"'"'s cache and log\r\nHKCU\\Software\\QuillanNoisy\\Cache\r\n%%SystemDir%%\\QuillanNoisy.log\r\n' >"$FLOW_WORK/my-rules.txt"
mkdir -p "$(flow_unix_path "$reference" 'C:\NoisyMine')"
capture mine 'C:\NoisyMine' --exclude "$(windows_file "$FLOW_WORK/my-rules.txt")"
check "exits 0" test "$(rc mine)" = 0
registry 'C:\NoisyMine' >"$out/mine.registry"
grep -vF 'Cache' "$out/application.registry" | grep -vxF '"Entry"=dword:00000001' >"$out/mine.expected"
check "  ... the user's key is left out as well" cmp -s "$out/mine.expected" "$out/mine.registry"
check "  ... and the user's file" test "$(files 'C:\NoisyMine' | tr '\n' ' ')" = "QuillanNoisy.dll "
check "  ... the summary names the user's rule" contains "$out/mine.err" 'HKCU\Software\QuillanNoisy\Cache（'
uninstall 'C:\NoisyMine'

echo "# prune: the built-in list applied to the package captured without it"
cp "$out/list.out" "$FLOW_WORK/default.txt"
package=$(flow_unix_path "$reference" "$all")
chmod a-w "$package/KelpRegSystem32/System32/config/QuillanNoisy.dat"
tree_sums "$package" >"$out/before.sums"
cli readonly prune "$all" --exclude "$(windows_file "$FLOW_WORK/default.txt")"
check "a read-only excluded file: exit 1" test "$(rc readonly)" = 1
check "  ... naming it" contains "$out/readonly.err" 'config\QuillanNoisy.dat 是只读的'
tree_sums "$package" >"$out/after.sums"
check "  ... and the package is as it was" cmp -s "$out/before.sums" "$out/after.sums"
check "  ... with no staging folder left" test ! -e "$package/KelpRegSystem32/Pruning"
chmod u+w "$package/KelpRegSystem32/System32/config/QuillanNoisy.dat"

cli prune prune "$all" --exclude "$(windows_file "$FLOW_WORK/default.txt")"
check "prune exits 0" test "$(rc prune)" = 0
check "  ... saying what it removed" contains "$out/prune.err" "已从软件包中删去"
registry "$all" >"$out/pruned.registry"
check "  ... the registry is the application's, as the capture with the list made it" \
  cmp -s "$out/application.registry" "$out/pruned.registry"
check "  ... the config file is gone, the application's files stay" \
  test "$(files "$all" | tr '\n' ' ')" = "QuillanNoisy.dll QuillanNoisy.log "
check "  ... and so is the emptied config folder" test ! -e "$package/KelpRegSystem32/System32/config"
cli again prune "$all" --exclude "$(windows_file "$FLOW_WORK/default.txt")"
check "pruning again changes nothing and exits 0" test "$(rc again)" = 0
check "  ... saying so" contains "$out/again.err" "未作改动"

flow_finish exclusion
