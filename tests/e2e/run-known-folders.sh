#!/usr/bin/env bash
# End-to-end test of the known folders: an installer that keeps its
# settings and data in the user's and the machine's application data, in
# both Common Files and both Program Files folders, installed into Program
# Files itself, and leaving noise in the temp folder and in a Cache folder.
# The capture must keep exactly the application's files, each below its
# token; the package, relocated into a prefix whose application data lies
# elsewhere and that already has one of the files, must put each file into
# that machine's folder, take them away again after the run, put back the
# file it replaced, and keep what the application changed and made. A
# second machine then sees the changes.
#   run-known-folders.sh ARCH WORK_DIR QuillanCli.exe QuillanKnownSetup.exe Navolet.exe
# ARCH must be win64: only 64-bit Windows has all seven folders.
set -uo pipefail
FLOW_ARCH=$1 FLOW_WORK=$2 FLOW_CLI=$3 FLOW_SETUP=$4 FLOW_LAUNCHER=$5
FLOW_REPORT=QuillanKnown-report.txt
. "$(dirname "${BASH_SOURCE[0]}")/flow.sh"

# What the installer puts into the known folders: token and path below it.
expected=(
  'AppData\QuillanKnown\settings.ini'
  'AppData\QuillanKnown\模板\默认.txt'
  'LocalAppData\QuillanKnown\local.dat'
  'ProgramData\QuillanKnown\machine.dat'
  'CommonFiles\QuillanKnown\shared.dat'
  'CommonFilesX86\QuillanKnown\shared32.dat'
  'ProgramFiles\QuillanKnownData\data.dat'
  'ProgramFilesX86\QuillanKnownData\数据32.dat'
)
history='AppData\QuillanKnown\运行记录.txt'  # made by the application when it runs
replaced='CommonFiles\QuillanKnown\shared.dat'  # the relocated machine has its own

# known_files PACKAGE_DIR: the package's known-folder files, as token\path,
# sorted: everything below KelpRegSystem32 but the registry, the system
# folders and the list of files that name the package's folder.
known_files() {
  (cd "$1/KelpRegSystem32" 2>/dev/null &&
    find . -type f ! -path './Registry/*' ! -path './System32/*' ! -path './SysWOW64/*' \
      ! -name RelocatedFiles.txt -printf '%P\n') |
    tr '/' '\\' | sort
}
# show_files PREFIX PACKAGE: the same, as QuillanCli show lists them under
# each token's heading.
show_files() {
  flow_show "$1" "$2" 2>/dev/null | awk '
    match($0, /^; 捕获的 [A-Za-z0-9]+ 文件（KelpRegSystem32\\[A-Za-z0-9]+）：$/) {
      token = $3; next }
    token != "" && /^;   / { print token "\\" substr($0, 5); next }
    { token = "" }' | sort
}
sorted() { printf '%s\n' "$@" | sort; }
# windows_of REPORT TOKEN\PATH: where the application found that file
# (its report's OK line).
windows_of() {
  local token=${2%%\\*} rest=${2#*\\}
  sed -n "s/^OK      $token \\(.*\\)$/\\1/p" "$1" | grep -F -- "\\$rest" | head -n 1
}
# gone PREFIX 'C:\path': that path is named and not there.
gone() { [ -n "$2" ] && [ ! -e "$(flow_unix_path "$1" "$2")" ]; }
# holds FILE TEXT: the file (UTF-8) holds that text (line ends aside).
holds() { [ -f "$1" ] && [ "$(tr -d '\r' <"$1")" = "$2" ]; }
# none PATTERN: no path matches.
none() { ! compgen -G "$1" >/dev/null; }

flow_begin_test

echo "# capture: an installer that writes into every known folder"
reference=$FLOW_WORK/reference/prefix
flow_new_prefix "$reference" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
install='C:\Program Files\QuillanKnown'
# Operators drop the capture program at the drive root, above every
# watched folder: the capture must still walk each of them.
cp "$FLOW_CLI" "$reference/drive_c/QuillanCli.exe"
flow_wine "$reference" 'C:\QuillanCli.exe' capture --install-dir "$install" \
  --program "$install\\QuillanKnownApp.exe" -- "$(winepath_of "$FLOW_SETUP")" "$install" \
  >"$out/capture.out" 2>"$out/capture.err.raw"
check "capture exits 0" test $? = 0
flow_utf8 <"$out/capture.err.raw" | tr -d '\r' >"$out/capture.err"
package=$(flow_unix_path "$reference" "$install")
# Wine's temp folder is C:\users\<user>\Temp, outside every known folder;
# the installer also writes into Windows' usual one, below LocalAppData.
noise_written() {
  compgen -G "$reference/drive_c/users/*/Temp/QuillanKnown-noise.tmp" &&
    compgen -G "$reference/drive_c/users/*/AppData/Local/Temp/QuillanKnown-noise.tmp" &&
    compgen -G "$reference/drive_c/users/*/AppData/Local/QuillanKnown/Cache/cached.dat"
} >/dev/null
check "  ... the installer left its noise in both temp folders and in a Cache folder" noise_written
known_files "$package" >"$out/captured.files"
sorted "${expected[@]}" >"$out/expected.files"
check "  ... the package holds exactly the application's files, each below its token" \
  cmp -s "$out/expected.files" "$out/captured.files"
diff "$out/expected.files" "$out/captured.files" | sed 's/^/      /'
show_files "$reference" "$install" >"$out/show.files"
check "  ... show lists each of them under its token's heading, and nothing else" \
  cmp -s "$out/expected.files" "$out/show.files"

echo "# relocated: a machine whose application data lies elsewhere, with one of the files already there"
target=$FLOW_WORK/target/prefix
relocated='C:\便携\QuillanKnown'
roaming='C:\漫游数据'
machine_own='the machine'"'"'s own copy'
flow_new_prefix "$target" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
mkdir -p "$(flow_unix_path "$target" "$roaming")"
flow_wine "$target" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
  /v AppData /t REG_EXPAND_SZ /d "$roaming" /f >/dev/null 2>&1
shared="$target/drive_c/Program Files/Common Files/QuillanKnown/shared.dat"
mkdir -p "$(dirname "$shared")"
printf '%s\r\n' "$machine_own" >"$shared"
destination=$(flow_unix_path "$target" "$relocated")
mkdir -p "$(dirname "$destination")"
cp -a "$package" "$destination"
flow_launch "$target" "$relocated" >/dev/null
check "the application found every file" test $? = 0
tr -d '\r' <"$destination/$FLOW_REPORT" >"$out/relocated.report"
sed 's/^/      /' "$out/relocated.report"
check "  ... its settings in the machine's own application data" \
  contains "$out/relocated.report" "OK      AppData $roaming\\QuillanKnown\\settings.ini"
check "  ... and none below the prefix's usual one" \
  none "$target/drive_c/users/*/AppData/Roaming/QuillanKnown"
check "  ... with runs=0, as installed" contains "$out/relocated.report" "runs found: 0"
for file in "${expected[@]}"; do
  [ "$file" = "$replaced" ] && continue  # checked below
  check "after the run: gone from the machine: $file" gone "$target" "$(windows_of "$out/relocated.report" "$file")"
done
made_folders_gone() {
  gone "$target" "$roaming\\QuillanKnown" &&
    none "$target/drive_c/users/*/AppData/Local/QuillanKnown" &&
    none "$target/drive_c/ProgramData/QuillanKnown" &&
    none "$target/drive_c/Program Files*/QuillanKnownData" &&
    none "$target/drive_c/Program Files (x86)/Common Files/QuillanKnown"
}
check "  ... and so are the folders the launch made" made_folders_gone
check "  ... but not the machine's application data folder itself" test -d "$(flow_unix_path "$target" "$roaming")"
check "  ... the file the package replaced holds the machine's own copy again" holds "$shared" "$machine_own"
check "  ... in its folder, which the machine had before" \
  test "$(ls "$(dirname "$shared")")" = shared.dat
known_files "$destination" >"$out/saved.files"
sorted "${expected[@]}" "$history" >"$out/saved.expected"
check "the package keeps the application's files, and the one it made" \
  cmp -s "$out/saved.expected" "$out/saved.files"
diff "$out/saved.expected" "$out/saved.files" | sed 's/^/      /'
saved="$destination/KelpRegSystem32/AppData/QuillanKnown"
check "  ... its settings say runs=1" holds "$saved/settings.ini" "runs=1"
check "  ... its history the one run" holds "$saved/运行记录.txt" "run 1 from $relocated"
check "  ... which names the package's folder, so a later launch rewrites it" \
  contains <(flow_utf8 <"$destination/KelpRegSystem32/RelocatedFiles.txt") \
  "file=KelpRegSystem32\\$history"
check "  ... and the file the machine had is the package's own" \
  holds "$destination/KelpRegSystem32/CommonFiles/QuillanKnown/shared.dat" "shared component, native"

echo "# carried on: the package after that run, on another machine"
other=$FLOW_WORK/other/prefix
carried='C:\QuillanKnown'
flow_new_prefix "$other" || { echo "FAIL  cannot create a Wine prefix"; exit 1; }
cp -a "$destination" "$(flow_unix_path "$other" "$carried")"
flow_launch "$other" "$carried" >/dev/null
check "the application found every file" test $? = 0
tr -d '\r' <"$(flow_unix_path "$other" "$carried")/$FLOW_REPORT" >"$out/carried.report"
check "  ... with runs=1, as the first machine left it" contains "$out/carried.report" "runs found: 1"
saved="$(flow_unix_path "$other" "$carried")/KelpRegSystem32/AppData/QuillanKnown"
check "  ... and the package now says runs=2" holds "$saved/settings.ini" "runs=2"
check "  ... and holds both runs in the history, the first rewritten for this folder" \
  holds "$saved/运行记录.txt" "$(printf 'run 1 from %s\nrun 2 from %s' "$carried" "$carried")"
check "  ... and the settings are gone from this machine too" \
  none "$other/drive_c/users/*/AppData/Roaming/QuillanKnown"

flow_finish known-folder
