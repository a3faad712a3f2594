#!/usr/bin/env bash
# End-to-end test of QuillanCli, the package and the launcher.
#   run-e2e.sh ARCH WORK_DIR QuillanCli.exe QuillanSampleSetup.exe Navolet.exe QuillanSample.dll
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_CLI=$3 FLOW_SETUP=$4 FLOW_LAUNCHER=$5
sample_library=$6
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

# hex_bytes PRINTF_FORMAT: a string's hex() list in a version 5 registry
# file, its UTF-16 LE bytes (25,00,43,00,..).
hex_bytes() { printf "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ *//; s/ *$//; s/ /,/g'; }

flow_begin_test

reference=$FLOW_WORK/reference/prefix
target="$FLOW_WORK/目标 机器/prefix"
flow_new_prefix "$reference" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }

one_line() { [ "$(wc -l <"$1")" = 1 ]; }

echo "# usage and refusals that come before any scan"
cli help --help
check "--help exits 0 with the usage" test "$(rc help)" = 0
check "--help names the three forms" contains "$out/help.out" "QuillanCli capture --install-dir DIR --program PATH"
cli unknown capture --frobnicate
check "an unknown option exits 2" test "$(rc unknown)" = 2
check "with one line naming it" one_line "$out/unknown.err"
check "  ... naming it" contains "$out/unknown.err" "未知选项：--frobnicate"

setup=$(winepath_of "$FLOW_SETUP")
cli boundary capture --install-dir 'C:\Game' --program 'C:\Games\x.exe' -- "$setup" 'C:\Game'
check "D:\\Game with D:\\Games\\x.exe is refused with exit 2" test "$(rc boundary)" = 2
check "  ... with the dialog's text" contains "$out/boundary.err" "游戏安装路径非法，请检查！"
check "  ... before the installer ran" test ! -e "$(flow_unix_path "$reference" 'C:\Game')"

cli nosetup capture --install-dir 'C:\A' --program 'C:\A\a.exe' 'C:\no such\setup.exe'
check "an installer that cannot be started exits 2" test "$(rc nosetup)" = 2
check "  ... saying so" contains "$out/nosetup.err" "无法启动安装程序"

echo "# capture: the installer hands half its work to a child and exits first"
install='C:\QuillanSample'
package=$(flow_unix_path "$reference" "$install")
mkdir -p "$package"
printf '[Other]\r\nkeep=yes\r\n[ExePro]\r\npath=old.exe\r\nextra=1\r\n' >"$package/Navolet.ini"
# A folder in a watched one whose Thai name has no GBK form: listed like
# any other, never reported as unreadable.
unlistable=$reference/drive_c/ProgramData/QuillanUnlistable
mkdir -p "$unlistable/ก"
flow_capture "$reference" "$install" /child 2>"$out/capture.err"
status=$?
rm -rf "$unlistable"
check "capture exits 0" test $status = 0
check "  ... with a summary naming the package" contains "$out/capture.err" "软件包位于 C:\\QuillanSample"
check "  ... that counts 2 system files" contains "$out/capture.err" "系统文件 2 个"
check "  ... and lists a folder named outside the code page" lacks "$out/capture.err" 'QuillanUnlistable'
check "Navolet.exe is the launcher of this build, byte for byte" cmp -s "$FLOW_LAUNCHER" "$package/Navolet.exe"
tr -d '\r' <"$package/Navolet.ini" >"$out/ini"
check "Navolet.ini names the program" contains "$out/ini" "path=QuillanSample.exe"
check "  ... and keeps the other section" contains "$out/ini" "[Other]"
check "  ... and the other key of ExePro" contains "$out/ini" "extra=1"
asks_for_tracked_launch() {
  grep -qxF '[Session]' "$1" && grep -qxF 'CleanUp=1' "$1" && grep -qxF 'SaveSettings=1' "$1"
}
check "  ... and asks for a tracked launch" asks_for_tracked_launch "$out/ini"
check "the system library is captured" cmp -s "$sample_library" "$package/KelpRegSystem32/System32/QuillanSample.dll"
check "  ... and the one in a subfolder (written by the child)" cmp -s "$sample_library" "$package/KelpRegSystem32/System32/drivers/QuillanSampleHelper.dll"

flow_show "$reference" "$install" >"$out/show.out" 2>"$out/show.err"
check "show exits 0" test $? = 0
# The sample's Title is outside GBK: show writes a version 5 file.
expected_lines=(
  'Windows Registry Editor Version 5.00'
  '[HKEY_CURRENT_USER\Software\QuillanSample]'
  '@="Quillan Sample"'
  '"InstallDir"="%CIDir%"'
  "\"DataFolder\"=hex(2):$(hex_bytes '%%APPDATA%%\\QuillanSample\0')"
  '"Version"=dword:00010203'
  '"Signature"=hex(3):51,75,00,ff,5c,80'
  "\"Plugins\"=hex(7):$(hex_bytes 'alpha\0beta "two"\0\0')"
  '[HKEY_CURRENT_USER\Software\QuillanSample\Settings]'
  '"Language"="简体中文"'
  '"Title"="Acc® Viewer™ 한국어 😀"'
  '[HKEY_CURRENT_USER\Software\QuillanSample\Paths]'
  '"CommandLine"="\"%CIDir%\\QuillanSample.exe\" /data=\"%CIDir%\\data\\welcome.txt\""'
  '"SearchPath"="%CIDir%;%CIDir%\\data"'
  '"ShortProgram"="%CIDirShort%\\QuillanSample.exe"'
  '"SlashData"="%CIDirSlash%/data/welcome.txt"'
  '"DoubledProgram"="%CIDirDouble%\\\\QuillanSample.exe"'
  "\"ExpandData\"=hex(2):$(hex_bytes '%%CIDir%%\\data\\welcome.txt\0')"
  "\"Modules\"=hex(7):$(hex_bytes '%%CIDir%%\\QuillanSample.exe\0%%CIDirShort%%\\data\\welcome.txt\0%%CIDirSlash%%/data\0plain\0\0')"
  '"Mode"="Record:on"'
  '"Sibling"="C:\\QuillanSampleBackup\\old.txt"'
  '"Flag"=""'
  '"EmptyText"=""'
  '"Marker"=hex(3):'
  '[HKEY_LOCAL_MACHINE\Software\QuillanSample]'
  '"Program"="%CIDir%\\QuillanSample.exe"'
  '"Edition"=dword:00000002'
  ';   QuillanSample.dll'
  ';   drivers\QuillanSampleHelper.dll'
  '; 启动程序（Navolet.ini [ExePro] path）：QuillanSample.exe'
)
for line in "${expected_lines[@]}"; do
  check "show: $line" grep -qxF -- "$line" "$out/show.out"
done

echo "# relocation: a fresh prefix, a folder with a space and Chinese characters"
flow_new_prefix "$target" || { echo "FAIL  cannot create the second Wine prefix"; exit 1; }
relocated='C:\绿色 软件\Quillan 示例'
destination=$(flow_unix_path "$target" "$relocated")
mkdir -p "$(dirname "$destination")"
cp -a "$package" "$destination"
flow_launch "$target" "$relocated" >"$out/report"
check "the relocated application found everything" test $? = 0
check "  ... its folder in the restored registry" contains "$out/report" "InstallDir = C:\\绿色 软件\\Quillan 示例"
paths='HKEY_CURRENT_USER\Software\QuillanSample\Paths'
check "  ... both places of a command line" contains "$out/report" "CommandLine = \"C:\\绿色 软件\\Quillan 示例\\QuillanSample.exe\" /data=\"C:\\绿色 软件\\Quillan 示例\\data\\welcome.txt\""
check "  ... the slash spelling" contains "$out/report" "SlashData = C:/绿色 软件/Quillan 示例/data/welcome.txt"
check "  ... the doubled spelling" contains "$out/report" "DoubledProgram = C:\\\\绿色 软件\\\\Quillan 示例\\\\QuillanSample.exe"
# The 8.3 form Wine made for this folder: C:\ and no long name with a space.
short_spelling() {
  local line
  line=$(grep -F "$paths\\ShortProgram = C:\\" "$out/report") && ! printf '%s' "$line" | grep -qF ' 软件'
}
check "  ... the short spelling is this machine's 8.3 form of its folder" short_spelling
check "  ... the expandable string and each string of the list (every path checked)" \
  contains "$out/report" "$paths\Modules (type 7,"
check "  ... an empty string value, present" contains "$out/report" "$paths\Flag (type 1, 0 bytes)"
check "  ... an empty binary value, present" contains "$out/report" "$paths\Marker (type 3, 0 bytes)"
check "  ... and its system library" contains "$out/report" "says \"hello from the system folder\""
lacks_problem() { lacks "$out/report" "MISSING" && lacks "$out/report" "WRONG"; }
check "  ... with nothing missing or wrong" lacks_problem

echo "# the tracked launch: the machine is left as it was found, the settings travel with the folder"
# reg_query PREFIX KEY: the key's values as "reg query" lists them (UTF-8);
# fails when the key is missing.
reg_query() { flow_wine "$1" reg query "$2" 2>/dev/null | flow_utf8 | tr -d '\r'; }
key_missing() { ! reg_query "$1" "$2" >/dev/null; }
target_system=$target/drive_c/windows/system32
check "the application counted its first run" contains "$out/report" "RunCount = 1"
check "after the launch no key of the sample is left under HKEY_CURRENT_USER" \
  key_missing "$target" 'HKCU\Software\QuillanSample'
check "  ... nor under HKEY_LOCAL_MACHINE" key_missing "$target" 'HKLM\Software\QuillanSample'
check "  ... nor its system library" test ! -e "$target_system/QuillanSample.dll"
check "  ... nor the one in the drivers folder" test ! -e "$target_system/drivers/QuillanSampleHelper.dll"
check "  ... nor a journal or a log in the package" \
  test ! -e "$destination/Navolet.journal" -a ! -e "$destination/Navolet.log"

# Another machine, which already has the sample's settings key with a
# value of its own and an older copy of its system library.
other="$FLOW_WORK/另一台/prefix"
flow_new_prefix "$other" || { echo "FAIL  cannot create the third Wine prefix"; exit 1; }
other_system=$other/drive_c/windows/system32
flow_wine "$other" reg add 'HKCU\Software\QuillanSample\Settings' /v Language /d English /f >/dev/null 2>&1
printf 'older copy' >"$other_system/QuillanSample.dll"
reg_query "$other" 'HKCU\Software\QuillanSample\Settings' >"$out/other-before"
check "the other machine has its own value" contains "$out/other-before" "English"
carried='C:\随身\Quillan 示例'
carried_folder=$(flow_unix_path "$other" "$carried")
mkdir -p "$(dirname "$carried_folder")"
cp -a "$destination" "$carried_folder"
flow_launch "$other" "$carried" >"$out/other.report"
check "on another machine the application found everything" test $? = 0
check "  ... and the count its first run saved in the package" contains "$out/other.report" "RunCount = 2"
reg_query "$other" 'HKCU\Software\QuillanSample\Settings' >"$out/other-after"
check "  ... the machine's own value is back, its key kept" cmp -s "$out/other-before" "$out/other-after"
check "  ... the older copy of the system library is back" \
  test "$(cat "$other_system/QuillanSample.dll" 2>/dev/null)" = 'older copy'
check "  ... the library the machine did not have is gone" \
  test ! -e "$other_system/drivers/QuillanSampleHelper.dll"

# The same package on a read-only medium: the journal and the log go to a
# folder of the user's own, the settings cannot be saved (the log says so),
# and the machine is put back all the same. Only the report file, which the
# sample writes beside itself, stays writable.
report_file="$carried_folder/QuillanSample-report.txt"
: >"$report_file"
fcr_before=$(md5sum <"$carried_folder/KelpRegSystem32/Registry/KelpReg.fcr")
make_read_only() {
  if chattr -R +i "$1" 2>/dev/null; then
    chattr -i "$2"
  else
    chmod -R a-w "$1" && chmod u+w "$2"
  fi
  ! touch "$1/.probe" 2>/dev/null
}
make_writable() { chattr -R -i "$1" 2>/dev/null; chmod -R u+w "$1"; }
trap 'make_writable "$carried_folder"; flow_stop' EXIT
check "the package folder is made read-only" make_read_only "$carried_folder" "$report_file"
flow_wine "$other" "$carried\\Navolet.exe" >/dev/null 2>&1
tr -d '\r' <"$report_file" | flow_utf8 >"$out/readonly.report"
make_writable "$carried_folder"
check "from a read-only folder the application found everything" \
  grep -q '^RESULT: everything found' "$out/readonly.report"
check "  ... with the settings of the last launch" contains "$out/readonly.report" "RunCount = 3"
check "  ... the package is unchanged" \
  test "$(md5sum <"$carried_folder/KelpRegSystem32/Registry/KelpReg.fcr")" = "$fcr_before"
per_user_log=$(ls "$other"/drive_c/users/*/AppData/Local/Quillan/Navolet/*/Navolet.log 2>/dev/null | head -1)
check "  ... the log in the user's own folder says the settings could not be saved" \
  grep -qF "设置未能保存：$carried\\KelpRegSystem32\\Registry\\KelpReg.fcr" <(flow_utf8 <"${per_user_log:-/dev/null}")
check "  ... and no journal is left there" test -n "$per_user_log" -a ! -e "$(dirname "${per_user_log:-/}")/Navolet.journal"
reg_query "$other" 'HKCU\Software\QuillanSample\Settings' >"$out/other-after-readonly"
check "  ... the machine is put back all the same" cmp -s "$out/other-before" "$out/other-after-readonly"

echo "# show on a damaged content file"
damaged=$FLOW_WORK/damaged
mkdir -p "$damaged"
fcr=$package/KelpRegSystem32/Registry/KelpReg.fcr
registry_part() { sed -n '/^Windows Registry Editor Version 5.00$/,/^; /p' "$1" | grep -v '^; '; }
# A count one higher than the records the file holds: every record reads
# cleanly, then the file ends. The count comes first in the code-page form,
# after the 16-byte header (FF FE ...) in the Unicode form.
at=0
[ "$(od -An -tx1 -N2 "$fcr" | tr -d ' ')" = fffe ] && at=16
count=$(od -An -tu4 -j $at -N4 "$fcr" | tr -d ' ')
count=$((count + 1))
head -c $at "$fcr" >"$damaged/KelpReg.fcr"
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((count & 255)) $((count >> 8 & 255)) $((count >> 16 & 255)) $((count >> 24 & 255)))" >>"$damaged/KelpReg.fcr"
tail -c +$((at + 5)) "$fcr" >>"$damaged/KelpReg.fcr"
flow_show "$reference" "$(winepath_of "$damaged/KelpReg.fcr")" >"$out/damaged.out" 2>"$out/damaged.err"
check "show on a file that ends too soon exits 1" test $? = 1
check "  ... after printing every record that read cleanly" \
  test "$(registry_part "$out/damaged.out")" = "$(registry_part "$out/show.out")"
check "  ... with a clear error" contains "$out/damaged.err" "注册表内容文件已损坏"
head -c $(( $(stat -c %s "$fcr") - 3 )) "$fcr" >"$damaged/KelpReg.fcr"
flow_show "$reference" "$(winepath_of "$damaged/KelpReg.fcr")" >"$out/cut.out" 2>"$out/cut.err"
check "show on a file cut inside its last record exits 1" test $? = 1
check "  ... printing the records before it" contains "$out/cut.out" '[HKEY_CURRENT_USER\Software\QuillanSample]'

echo "# an install directory that is a drive root"
flow_wine "$reference" "$FLOW_SETUP" /uninstall "$install" >/dev/null 2>&1
mkdir -p "$FLOW_WORK/drive-q"
ln -sfn "$FLOW_WORK/drive-q" "$reference/dosdevices/q:"
flow_capture "$reference" 'Q:\' 2>"$out/root.err"
check "capture into Q:\\ exits 0" test $? = 0
tr -d '\r' <"$FLOW_WORK/drive-q/Navolet.ini" >"$out/root.ini" 2>/dev/null
check "  ... Navolet.ini keeps the whole program name" grep -qx "path=QuillanSample.exe" "$out/root.ini"
check "  ... Navolet.exe at the root" cmp -s "$FLOW_LAUNCHER" "$FLOW_WORK/drive-q/Navolet.exe"
flow_show "$reference" 'Q:\' >"$out/root.show" 2>/dev/null
check "  ... the program value holds the placeholder" grep -qxF '"Program"="%CIDir%\\QuillanSample.exe"' "$out/root.show"
check "  ... Q: inside a word stays" grep -qxF '"Mode"="Record:on"' "$out/root.show"
check "  ... as does Q: before a name (a drive-relative path)" grep -qxF '"Sibling"="Q:Backup\\old.txt"' "$out/root.show"
check "  ... the other spellings of Q:\\ are Q: itself" grep -qxF '"DoubledProgram"="%CIDir%\\\\QuillanSample.exe"' "$out/root.show"

flow_finish end-to-end
