# The capture-and-relocate flow shared by scripts/demo and the end-to-end
# test; sourced, not run. Everything runs in Wine prefixes of its own below
# FLOW_WORK, each started through scripts/wine-run (its own X server, a
# persistent wineserver, code page 936 unless FLOW_LOCALE says otherwise).
#
# The caller sets:
#   FLOW_ARCH      win64 or win32
#   FLOW_WORK      a scratch folder (emptied by flow_start)
#   FLOW_CLI       QuillanCli.exe          FLOW_SETUP   QuillanSampleSetup.exe
#   FLOW_LAUNCHER  Navolet.exe of the same build (for comparisons)
# and may set, for the whole script or around some steps:
#   FLOW_LOCALE    the locale the programs run in, which gives Wine its code
#                  page (scripts/wine-run): zh_CN.UTF-8, code page 936, when
#                  unset; en_US.UTF-8 for code page 1252

FLOW_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
. "$FLOW_SCRIPTS/common.sh"

FLOW_PREFIXES=()

flow_start() {
  flow_stop
  rm -rf "$FLOW_WORK"
  mkdir -p "$FLOW_WORK/session"
}

# The start of every end-to-end test: no display of the caller's (the
# programs get their own X server), a fresh work folder, everything
# stopped however the test ends, and $out for what the test keeps.
flow_begin_test() {
  unset DISPLAY
  flow_start
  trap flow_stop EXIT
  out=$FLOW_WORK/out
  mkdir -p "$out"
}

# Ends every wineserver started for the flow's prefixes and the X server.
flow_stop() {
  local prefix server
  server=$(quillan_wineserver)
  for prefix in "${FLOW_PREFIXES[@]}"; do
    WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
  done
  FLOW_PREFIXES=()
  if [ -f "$FLOW_WORK/session/xvfb.pid" ]; then
    kill "$(cat "$FLOW_WORK/session/xvfb.pid")" 2>/dev/null || true
    rm -f "$FLOW_WORK/session/xvfb.pid"
  fi
}

# flow_wine PREFIX PROGRAM [ARGS...]: runs a Windows program in a prefix,
# creating the prefix on first use.
flow_wine() {
  local prefix=$1
  shift
  local known
  for known in "${FLOW_PREFIXES[@]}"; do [ "$known" = "$prefix" ] && break; done
  [ "${known:-}" = "$prefix" ] || FLOW_PREFIXES+=("$prefix")
  # A program that hangs fails its step instead of the whole run's time.
  QUILLAN_WINE_LOCALE=${FLOW_LOCALE:-zh_CN.UTF-8} QUILLAN_WINEPREFIX=$prefix \
    timeout "${FLOW_STEP_TIMEOUT:-240}" \
    "$FLOW_SCRIPTS/wine-run" "$FLOW_ARCH" "$FLOW_WORK/session" "$@"
}

# flow_new_prefix PREFIX: a fresh prefix, made now.
flow_new_prefix() {
  mkdir -p "$(dirname "$1")"
  # The first program of a prefix starts Wine's services, which keep its
  # output open as long as the wineserver lives: give them nothing.
  flow_wine "$1" cmd /c exit 0 >/dev/null 2>&1 </dev/null && [ -d "$1/drive_c/windows" ]
}

# flow_unix_path PREFIX 'C:\dir\file': where that path lies on Linux.
flow_unix_path() {
  local prefix=$1 path=$2 drive rest
  drive=$(printf '%s' "${path:0:1}" | tr 'A-Z' 'a-z')
  rest=${path:2}
  rest=${rest//\\//}
  printf '%s/dosdevices/%s:%s' "$prefix" "$drive" "$rest"
}

# Text of the programs as UTF-8, for the terminal and the checks: a text
# with a byte-order mark is Unicode (UTF-16, as QuillanCli show writes a
# file the code page cannot hold; UTF-8, as the sample's report), anything
# else is in the code page (QuillanCli's messages: GBK, or Windows-1252
# under FLOW_LOCALE=en_US.UTF-8).
flow_utf8() {
  local text mark codepage
  text=$(mktemp)
  cat >"$text"
  mark=$(head -c 3 "$text" | od -An -tx1 | tr -d ' \n')
  case ${FLOW_LOCALE:-zh_CN.UTF-8} in
    en_US*) codepage=CP1252 ;;
    *) codepage=GBK ;;
  esac
  case $mark in
    efbbbf) tail -c +4 "$text" ;;
    fffe*) iconv -f UTF-16 -t UTF-8 "$text" ;;
    *) iconv -f "$codepage" -t UTF-8 -c "$text" ;;
  esac
  rm -f "$text"
}

# flow_capture PREFIX INSTALL_DIR [SETUP_OPTION]: captures the sample
# installer in PREFIX; QuillanCli's messages go to standard error (as
# UTF-8). Returns QuillanCli's exit code.
flow_capture() {
  local prefix=$1 dir=$2 option=${3:-}
  local program="${dir%\\}\\QuillanSample.exe"
  local status=0 messages
  # Through a file, not a pipe: a Wine service the run happens to start
  # inherits the pipe and would hold it open for the wineserver's life.
  messages=$(mktemp)
  flow_wine "$prefix" "$FLOW_CLI" capture --install-dir "$dir" --program "$program" -- \
    "$(winepath_of "$FLOW_SETUP")" $option "$dir" 2>"$messages" || status=$?
  flow_utf8 <"$messages" >&2
  rm -f "$messages"
  return $status
}

# The Windows name (Z:\...) of a Linux path, for programs given to Wine.
winepath_of() {
  local path
  path=$(readlink -f "$1")
  printf 'Z:%s' "${path//\//\\}"
}

# flow_show PREFIX PACKAGE: QuillanCli show, as UTF-8 on standard output.
flow_show() {
  local out=$FLOW_WORK/show.out status=0
  flow_wine "$1" "$FLOW_CLI" show "$2" >"$out" 2>"$out.err" || status=$?
  flow_utf8 <"$out.err" >&2
  flow_utf8 <"$out" | tr -d '\r'
  return $status
}

# flow_launch PREFIX 'C:\target\dir': starts Navolet.exe of the package
# copied there and waits (up to a minute) for the sample application's
# report (FLOW_REPORT names another application's). Prints the report as
# UTF-8; returns 0 when the application found everything.
flow_launch() {
  local prefix=$1 dir=$2
  local folder report
  folder=$(flow_unix_path "$prefix" "$dir")
  report="$folder/${FLOW_REPORT:-QuillanSample-report.txt}"
  rm -f "$report"
  flow_wine "$prefix" "${dir%\\}\\Navolet.exe" >/dev/null 2>&1 || return 1
  for _ in $(seq 600); do
    if [ -f "$report" ] && grep -q '^RESULT:' "$report"; then break; fi
    sleep 0.1
  done
  [ -f "$report" ] || { echo "flow: the application wrote no report" >&2; return 1; }
  flow_utf8 <"$report" | tr -d '\r'
  grep -q '^RESULT: everything found' "$report"
}

# cli RUN_NAME ARGS...: QuillanCli in the script's prefix $reference; exit
# code in $out/RUN_NAME.rc, standard output and error (UTF-8) beside it.
cli() {
  local name=$1
  shift
  flow_wine "$reference" "$FLOW_CLI" "$@" >"$out/$name.raw" 2>"$out/$name.err.raw"
  echo $? >"$out/$name.rc"
  flow_utf8 <"$out/$name.raw" | tr -d '\r' >"$out/$name.out"
  flow_utf8 <"$out/$name.err.raw" | tr -d '\r' >"$out/$name.err"
}
rc() { cat "$out/$1.rc"; }

# The checks of the end-to-end scripts: each prints "ok" or "FAIL" and its
# description; failures counts the failed ones.
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }

# content_records KelpReg.fcr: the records of a content file in its first
# form (the code page's), one line each, as stored: kind, root key, then
# the key path, value name, type and data, texts and data as hex bytes.
# Read here byte by byte, not by the programs under test.
content_records() {
  local -a bytes
  mapfile -t bytes < <(od -An -v -tu1 "$1" | tr -s ' ' '\n' | sed '/^$/d')
  local size=${#bytes[@]} at=0 count index kind root path name type data
  u32() {
    ((at + 4 <= size)) || return 1
    REPLY=$((bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24))
    at=$((at + 4))
  }
  hex() {  # a length field, then that many bytes
    u32 && ((at + REPLY <= size)) || return 1
    local length=$REPLY
    REPLY=-
    ((length == 0)) || REPLY=$(printf '%02x' "${bytes[@]:at:length}")
    at=$((at + length))
  }
  u32 || return 1
  count=$REPLY
  for ((index = 0; index < count; ++index)); do
    u32 && kind=$REPLY && u32 && root=$REPLY && hex && path=$REPLY && hex && name=$REPLY &&
      u32 && type=$REPLY && hex && data=$REPLY || { echo "cut short at byte $at"; return 1; }
    printf '%s %x %s %s %s %s\n' "$kind" "$root" "$path" "$name" "$type" "$data"
  done
  ((at == size)) || echo "$((size - at)) byte(s) after the last record"
}
# text_ends: content_records' lines with each REG_SZ's data cut after its
# first zero, where its text ends: the zeros after it only keep the size
# the value had when it was captured.
text_ends() {
  awk '$5 == 1 {
    for (i = 1; i < length($6); i += 2) if (substr($6, i, 2) == "00") { $6 = substr($6, 1, i + 1); break }
  } { print }'
}

# flow_finish WHAT: the scripts' last step. On failure the prefixes stay
# for a look and the script exits 1; on success they go (each holds a
# whole Windows tree, and a test run makes many) and only the outputs stay.
flow_finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed; outputs and prefixes in $FLOW_WORK"
    exit 1
  fi
  flow_stop
  find "$FLOW_WORK" -mindepth 1 -maxdepth 1 ! -name out ! -name session -exec rm -rf {} +
  echo "all $1 checks passed"
}
