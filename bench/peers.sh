#!/usr/bin/env bash
# kvctb beside two plain-text accounting tools, ledger and hledger, on the same
# books, and every operation that kvctb has a performance target for: one
# generated company (bench/peers_books: chart.csv, records.txt and
# books.journal from one seed), each operation run several times, the tools
# interleaved (kvctb, ledger, hledger, then again), each run under
# /usr/bin/time for its peak resident memory, its wall time read from bash's
# clock around it (to the millisecond; starting /usr/bin/time adds about 2 ms).
# Prints the medians, each target and whether it is met, the machine and the
# command. Optionally the same kvctb operations on database servers, against
# SQLite's times.
#
#   bench/peers.sh [--records N] [--accounts N] [--runs N] [--seed S] [--workdir DIR]
#                  [--bin DIR] [--server URL]... [--servers] [--floor]
#
# Also PEERS_RECORDS, PEERS_ACCOUNTS, PEERS_RUNS, PEERS_SEED, PEERS_WORKDIR,
# PEERS_BIN. Defaults: 20,000 records, 172 accounts, 3 runs, seed 1,
# build/peers/ (a few minutes). The large set: --records 1000000 --accounts
# 2000 (hledger alone needs about 6.5 GB of memory there).
#
# --bin DIR takes kvctb and peers_books (and engine_floor) from DIR (prebuilt;
# nothing is built); by default they are built in the release tree
# (build/release, configured with the release preset when it is not).
#
# --floor also measures what SQLite alone takes for each kvctb operation:
# after the runs, each operation once more on a copy of its starting
# database with --trace-sql, then bench/engine_floor runs the traced
# statements on a second copy straight through SQLite's C API (prepared by the
# same shapes, bound, in one transaction) and times SQLite's execution and the
# commit. No program can have those statements executed in less, so a target
# below that time cannot be met with them; the report says which. The traces
# are written to files (a pipe would run the two processes side by side and
# slow both) and removed after each replay: a posting's trace takes about
# 5.4 KB a record.
#
# What is measured, in this order on each run's database:
#   post           kvctb post of records.txt into a fresh SQLite database that
#                  holds the chart (init and chart-import are not timed);
#   trial balance  kvctb trial-balance --month 202512 on that database, and
#                  ledger bal / hledger bal of books.journal (each peer reads
#                  the whole journal every time: that is its way of working);
#   balance        kvctb balance --month 202512 of one analytic account (the
#                  first of the chart that has entries), then with --general of
#                  the synthetic account with the most analytic accounts
#                  beneath it (the first such in the chart);
#   close-result   kvctb close-result --month 202412 --day 31 --year 2024
#                  --history 99 --confirm into the first analytic account of
#                  group 2 (the result calculation of 2024, before its annual
#                  closing);
#   close-year     kvctb close-year 2024 (the annual closing), then the trial
#                  balance of 202512 again, which now starts from the
#                  carried-forward balances;
#   rollup         kvctb rollup 2024, then rollup 2024 --by-division.
# After the table, each target with the figure it is judged on. The analytic
# balance's target (under 1 ms) is below what a process timing shows: its row
# is the whole process (start, connection, schema check); the read itself is
# measured in-process by bench/balance_bench. Then whether every account's
# balance in the first run's kvctb trial balances is the one ledger and
# hledger give: before the result calculation as the peers report it; after
# the closing, the peers' balances with each result account's (codes from 3
# up) balance at the end of 2024 moved into the result account, as the
# calculation moves it.
#
# Servers. --server URL (repeatable) runs the kvctb operations on that server
# too, each run on a fresh database holding the chart, after SQLite's, and
# reports each server's median beside SQLite's with the ratio server/SQLite
# (over 10 flagged). ledger and hledger are compared with SQLite only. URL:
#   firebird://USER[:PASSWORD]@HOST[:PORT]/DIR   DIR a directory on the server
#       that it can write; each run's database is DIR/kvctb_peers_PID.fdb, dropped
#       with isql-fb (firebird3.0-utils) before each run and at the end, and
#       created by kvctb init;
#   postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME   DBNAME a database to
#       connect to; each run's database is kvctb_peers_PID, dropped and created
#       with dropdb and createdb (postgresql-client) before each run and
#       dropped at the end, so USER must be allowed to create databases.
# Without a password in the URL, KVCTB_PASSWORD is used. --servers takes both
# from the test suite's variables, KVC_TEST_FIREBIRD
# (USER:PASSWORD@HOST:DIRECTORY) and KVC_TEST_POSTGRESQL (a URL as above).
# Posting on a server takes 10 to 100 times SQLite's time: run servers on a
# smaller set, for example
#   bench/peers.sh --records 20000 --servers
# kvctb post has the server refresh its planner statistics after a posting of
# a thousand records or more, so the reads after it are planned with the
# posted rows counted; the posting's time on a server includes that refresh.
#
# ledger, hledger and GNU time are installed with apt-get when missing (root or
# sudo); they are this benchmark's own and no build or test needs them.
# Everything the script writes goes under the work directory: the books in
# data-aACCOUNTS-rRECORDS-sSEED/, each run's outputs, every timing and the
# report in run-aACCOUNTS-rRECORDS-sSEED/.
set -euo pipefail
# printf and sort read numbers with a point whatever the user's locale.
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The command as given, passwords in URLs hidden.
hide_passwords() { sed -E 's#(://[^:/@ ]+):[^@ ]*@#\1:***@#g'; }
command_line=$(printf '%s' "bench/peers.sh${*:+ $*}" | hide_passwords)
for v in PEERS_RECORDS PEERS_ACCOUNTS PEERS_RUNS PEERS_SEED PEERS_WORKDIR PEERS_BIN; do
  if [ -n "${!v:-}" ]; then command_line="$v=${!v} $command_line"; fi
done

records=${PEERS_RECORDS:-20000}
accounts=${PEERS_ACCOUNTS:-172}
runs=${PEERS_RUNS:-3}
seed=${PEERS_SEED:-1}
workdir=${PEERS_WORKDIR:-$root/build/peers}
bin=${PEERS_BIN:-}
server_urls=()
floor=0

usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; }
say() { echo "peers.sh: $*" >&2; }
die() {
  say "$*"
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --records) records=$2; shift 2 ;;
    --accounts) accounts=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --server) server_urls+=("$2"); shift 2 ;;
    --floor) floor=1; shift ;;
    --servers)
      if [ -z "${KVC_TEST_FIREBIRD:-}" ] && [ -z "${KVC_TEST_POSTGRESQL:-}" ]; then
        die "--servers: neither KVC_TEST_FIREBIRD nor KVC_TEST_POSTGRESQL is set"
      fi
      if [ -n "${KVC_TEST_FIREBIRD:-}" ]; then
        # USER:PASSWORD@HOST:DIRECTORY
        fb_auth=${KVC_TEST_FIREBIRD%@*}
        fb_where=${KVC_TEST_FIREBIRD##*@}
        [[ $fb_where == *:* ]] || die "KVC_TEST_FIREBIRD is not USER:PASSWORD@HOST:DIRECTORY"
        server_urls+=("firebird://$fb_auth@${fb_where%%:*}/${fb_where#*:}")
      else
        say "--servers: KVC_TEST_FIREBIRD is not set, no Firebird server"
      fi
      if [ -n "${KVC_TEST_POSTGRESQL:-}" ]; then
        server_urls+=("$KVC_TEST_POSTGRESQL")
      else
        say "--servers: KVC_TEST_POSTGRESQL is not set, no PostgreSQL server"
      fi
      shift
      ;;
    -h | --help) usage; exit 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done
for v in records accounts runs seed; do
  [[ ${!v} =~ ^[0-9]+$ ]] || die "--$v must be a number"
done
[ "$runs" -ge 1 ] || die "--runs must be at least 1"
mkdir -p "$workdir"
workdir=$(cd "$workdir" && pwd)

# ---- the servers ----
# For each: its name in the report, its kind, user, password, host, port
# (maybe empty) and where its databases go (Firebird: a directory; PostgreSQL:
# the database to connect to for creating them).
srv_name=() srv_kind=() srv_user=() srv_pass=() srv_host=() srv_port=() srv_where=()
for url in ${server_urls[@]+"${server_urls[@]}"}; do
  case "$url" in
    firebird://*) kind=firebird ;;
    postgresql://* | postgres://*) kind=postgresql ;;
    *) die "--server $(printf '%s' "$url" | hide_passwords): not firebird://... or postgresql://..." ;;
  esac
  rest=${url#*://}
  [[ $rest == *@*/* ]] ||
    die "--server $(printf '%s' "$url" | hide_passwords): expected $kind://USER[:PASSWORD]@HOST[:PORT]/..."
  auth=${rest%@*}
  after=${rest##*@}
  hostport=${after%%/*}
  where=${after#*/}
  user=${auth%%:*}
  pass=""
  if [[ $auth == *:* ]]; then pass=${auth#*:}; fi
  [ -n "$pass" ] || pass=${KVCTB_PASSWORD:-}
  port=""
  if [[ $hostport == *:* ]]; then port=${hostport#*:}; fi
  if [ "$kind" = firebird ]; then
    where="/${where#/}"
    where=${where%/}
    command -v isql-fb >/dev/null ||
      die "a Firebird server needs isql-fb (firebird3.0-utils) to drop each run's database"
  else
    if ! command -v createdb >/dev/null || ! command -v dropdb >/dev/null; then
      die "a PostgreSQL server needs createdb and dropdb (postgresql-client)"
    fi
  fi
  if [ -z "$user" ] || [ -z "${hostport%%:*}" ] || [ -z "${where#/}" ]; then
    die "--server $(printf '%s' "$url" | hide_passwords): a user, a host and a database or directory are needed"
  fi
  # firebird, postgresql, then firebird2 and so on for a second of a kind.
  name=$kind
  n=1
  for s in ${srv_name[@]+"${srv_name[@]}"}; do
    if [ "${s%%[0-9]*}" = "$kind" ]; then n=$((n + 1)); fi
  done
  if [ "$n" -gt 1 ]; then name="$kind$n"; fi
  srv_name+=("$name") srv_kind+=("$kind") srv_user+=("$user") srv_pass+=("$pass")
  srv_host+=("${hostport%%:*}") srv_port+=("$port") srv_where+=("$where")
done
servers=${#srv_name[@]}

# The URL kvctb is given for server S's run database (the password comes from
# KVCTB_PASSWORD).
server_db_url() {
  local s=$1 hp="${srv_host[$1]}${srv_port[$1]:+:${srv_port[$1]}}"
  if [ "${srv_kind[$s]}" = firebird ]; then
    echo "firebird://${srv_user[$s]}@$hp/${srv_where[$s]#/}/kvctb_peers_$$.fdb"
  else
    echo "postgresql://${srv_user[$s]}@$hp/kvctb_peers_$$"
  fi
}
# pg S COMMAND ARGS...: a PostgreSQL client program for server S, connected
# through its database; notices (no database to drop) left out.
pg() {
  local s=$1 program=$2
  shift 2
  local args=(-h "${srv_host[$s]}" -U "${srv_user[$s]}" --maintenance-db="${srv_where[$s]}")
  if [ -n "${srv_port[$s]}" ]; then args+=(-p "${srv_port[$s]}"); fi
  PGPASSWORD=${srv_pass[$s]} PGOPTIONS='-c client_min_messages=warning' "$program" "${args[@]}" "$@"
}
# Drops server S's run database when it is there.
server_drop() {
  local s=$1
  if [ "${srv_kind[$s]}" = firebird ]; then
    # Answers an error when there is no such database: nothing to drop.
    echo 'drop database;' |
      ISC_USER=${srv_user[$s]} ISC_PASSWORD=${srv_pass[$s]} isql-fb -q \
        "${srv_host[$s]}${srv_port[$s]:+/${srv_port[$s]}}:${srv_where[$s]}/kvctb_peers_$$.fdb" \
        >/dev/null 2>&1 || true
  else
    pg "$s" dropdb --if-exists "kvctb_peers_$$"
  fi
}
# A fresh, empty run database on server S, holding the chart (not timed).
server_fresh() {
  local s=$1 url
  url=$(server_db_url "$s")
  server_drop "$s"
  if [ "${srv_kind[$s]}" = postgresql ]; then
    pg "$s" createdb "kvctb_peers_$$"
  fi
  KVCTB_PASSWORD=${srv_pass[$s]} "$kvctb" --db "$url" --quiet init >/dev/null
  KVCTB_PASSWORD=${srv_pass[$s]} "$kvctb" --db "$url" --quiet chart-import "$data/chart.csv" \
    >/dev/null
}
drop_servers() {
  local s
  for ((s = 0; s < servers; s++)); do server_drop "$s" || true; done
}

# ---- the peers and GNU time ----
missing=()
command -v ledger >/dev/null || missing+=(ledger)
command -v hledger >/dev/null || missing+=(hledger)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  say "installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# ---- kvctb and the generator: prebuilt, or from the release tree ----
if [ -n "$bin" ]; then
  kvctb="$bin/kvctb"
  peers_books="$bin/peers_books"
  engine_floor="$bin/engine_floor"
  tools=("$kvctb" "$peers_books")
  if [ "$floor" = 1 ]; then tools+=("$engine_floor"); fi
  for f in "${tools[@]}"; do
    [ -x "$f" ] || die "--bin $bin: no executable $(basename "$f") there"
  done
  built="prebuilt in $(cd "$bin" && pwd), kvctb of $(date -r "$kvctb" '+%Y-%m-%d %H:%M')"
else
  build="$root/build/release"
  if [ ! -f "$build/build.ninja" ]; then
    (cd "$root" && cmake --preset release >/dev/null)
  fi
  targets=(kvctb peers_books)
  if [ "$floor" = 1 ]; then targets+=(engine_floor); fi
  say "building ${targets[*]} (release)"
  cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null
  kvctb="$build/cli/kvctb"
  peers_books="$build/bench/peers_books"
  engine_floor="$build/bench/engine_floor"
  built="release build"
fi

# ---- the books ----
data="$workdir/data-a$accounts-r$records-s$seed"
if [ ! -f "$data/done" ]; then
  say "generating $records records over $accounts accounts (seed $seed) in $data"
  rm -rf "$data"
  "$peers_books" --accounts "$accounts" --records "$records" --seed "$seed" --out "$data"
  touch "$data/done"
fi
chart="$data/chart.csv"

# The accounts the balances and the result calculation take, from the chart
# (code order) and the records (the accounts at positions 74 and 94, twenty
# characters each):
# the first analytic account with entries;
analytic=$(awk 'FNR == NR { a = substr($0, 74, 20); b = substr($0, 94, 20)
                            gsub(/ /, "", a); gsub(/ /, "", b); used[a] = 1; used[b] = 1; next }
                FNR > 1 { split($0, f, ",") } FNR > 1 && f[3] == "A" && (f[1] in used) { print f[1]; exit }' \
  "$data/records.txt" "$chart")
# the synthetic account with the most analytic accounts beneath it, and their
# number;
read -r synthetic synthetic_analytic < <(awk -F, 'NR > 1 { parent[$1] = $2; level[$1] = $3; order[++n] = $1 }
  END {
    for (i = 1; i <= n; i++)
      if (level[order[i]] == "A")
        for (p = parent[order[i]]; p != ""; p = parent[p]) beneath[p]++
    for (i = 1; i <= n; i++)
      if (level[order[i]] == "S" && beneath[order[i]] > best) { best = beneath[order[i]]; code = order[i] }
    print code, best
  }' "$chart")
# the account that receives the result: the first analytic account of group 2
# (a balance-sheet account; those from 3 up are the result accounts).
result_account=$(awk -F, 'NR > 1 && $3 == "A" && $1 ~ /^2\./ { print $1; exit }' "$chart")
for v in analytic synthetic result_account; do
  [ -n "${!v}" ] || die "no $v account found in $chart"
done

# ---- measuring ----
run_dir="$workdir/run-a$accounts-r$records-s$seed"
rm -rf "$run_dir"
mkdir -p "$run_dir"
results="$run_dir/results.tsv"
: >"$results"
if [ "$servers" -gt 0 ]; then trap drop_servers EXIT; fi

template="$run_dir/template.db"
"$kvctb" --db "sqlite:$template" --quiet init >/dev/null
"$kvctb" --db "sqlite:$template" --quiet chart-import "$chart" >/dev/null

# The operations, in the report's order, and their names there.
op_post="post"
op_tb="trial balance 202512"
op_bal="balance $analytic (analytic)"
op_gen="balance $synthetic --general"
op_result="close-result 2024-12-31"
op_close="close-year 2024"
op_tb_closed="trial balance after close-year"
op_rollup="rollup 2024"
op_rollup_div="rollup 2024 --by-division"
kvctb_ops=("$op_post" "$op_tb" "$op_bal" "$op_gen" "$op_result" "$op_close" "$op_tb_closed"
  "$op_rollup" "$op_rollup_div")

# measure OPERATION TOOL OUTPUT COMMAND...: runs COMMAND under /usr/bin/time
# with its standard output in OUTPUT, and appends OPERATION, TOOL, wall
# seconds and peak kilobytes to the results.
measure() {
  local op=$1 tool=$2 out=$3
  shift 3
  local t="$run_dir/time.txt" start end
  start=${EPOCHREALTIME/,/.}
  if ! /usr/bin/time -f '%M' -o "$t" "$@" >"$out" 2>"$out.err"; then
    say "failed: $* (see $out.err)"
    cat "$out.err" >&2
    exit 1
  fi
  end=${EPOCHREALTIME/,/.}
  printf '%s\t%s\t%s\t%s\n' "$op" "$tool" "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')" \
    "$(tail -n 1 "$t")" >>"$results"
}

# kvctb_first MEASURE TOOL RUN KVCTB...: post and the trial balance;
# kvctb_rest MEASURE TOOL RUN KVCTB...: the others. Each operation goes
# through MEASURE OPERATION TOOL OUTPUT COMMAND... (measure, or floor_op of
# --floor). KVCTB is kvctb with its database options; the outputs are
# TOOL-WHAT-RUN.
kvctb_first() {
  local measure=$1 tool=$2 i=$3
  shift 3
  $measure "$op_post" "$tool" "$run_dir/$tool-post-$i.txt" "$@" post "$data/records.txt"
  $measure "$op_tb" "$tool" "$run_dir/$tool-tb-$i.csv" "$@" --format csv trial-balance --month 202512
}
kvctb_rest() {
  local measure=$1 tool=$2 i=$3
  shift 3
  $measure "$op_bal" "$tool" "$run_dir/$tool-balance-$i.csv" "$@" --format csv balance "$analytic" \
    --month 202512
  $measure "$op_gen" "$tool" "$run_dir/$tool-general-$i.csv" "$@" --format csv balance "$synthetic" \
    --month 202512 --general
  $measure "$op_result" "$tool" "$run_dir/$tool-result-$i.csv" "$@" --format csv close-result \
    --month 202412 --day 31 --year 2024 --history 99 --result-account "$result_account" --confirm
  $measure "$op_close" "$tool" "$run_dir/$tool-close-$i.txt" "$@" close-year 2024
  $measure "$op_tb_closed" "$tool" "$run_dir/$tool-tb-closed-$i.csv" "$@" --format csv trial-balance \
    --month 202512
  $measure "$op_rollup" "$tool" "$run_dir/$tool-rollup-$i.txt" "$@" rollup 2024
  $measure "$op_rollup_div" "$tool" "$run_dir/$tool-rollup-division-$i.txt" "$@" rollup 2024 \
    --by-division
}

journal="$data/books.journal"
for i in $(seq 1 "$runs"); do
  say "run $i of $runs"
  db="$run_dir/books-$i.db"
  cp "$template" "$db"
  k=("$kvctb" --db "sqlite:$db" --quiet)
  kvctb_first measure kvctb "$i" "${k[@]}"
  measure "$op_tb" ledger "$run_dir/ledger-$i.txt" ledger -f "$journal" bal
  measure "$op_tb" hledger "$run_dir/hledger-$i.txt" hledger -f "$journal" bal
  kvctb_rest measure kvctb "$i" "${k[@]}"
  # Each run's database is only needed for its own measurements.
  [ "$i" = 1 ] || rm -f "$db"
  for ((s = 0; s < servers; s++)); do
    say "run $i of $runs on ${srv_name[$s]}"
    server_fresh "$s"
    k=("$kvctb" --db "$(server_db_url "$s")" --quiet)
    export KVCTB_PASSWORD=${srv_pass[$s]}
    kvctb_first measure "${srv_name[$s]}" "$i" "${k[@]}"
    kvctb_rest measure "${srv_name[$s]}" "$i" "${k[@]}"
    unset KVCTB_PASSWORD
  done
done

# ---- SQLite alone (--floor) ----
# Each operation once more, traced, on a database of its own that follows the
# runs' sequence; its statements then run through engine_floor on a second
# database that stood where the first stood.
floor_results="$run_dir/floor.tsv"
floor_statements="$run_dir/floor-statements.txt"
if [ "$floor" = 1 ]; then
  say "SQLite alone: each kvctb operation traced, then its statements through engine_floor"
  : >"$floor_results"
  : >"$floor_statements"
  floor_kvctb="$run_dir/floor-kvctb.db"
  floor_engine="$run_dir/floor-engine.db"
  trace="$run_dir/floor-trace.jsonl"
  cp "$template" "$floor_kvctb"
  cp "$template" "$floor_engine"
  # floor_op OPERATION TOOL OUTPUT COMMAND...: COMMAND (kvctb writing its
  # trace) with its output in OUTPUT, then the trace through engine_floor;
  # appends OPERATION, statements, execution, prepare and commit seconds and
  # the statements not run (failed in kvctb's run) to the floor results, and
  # the statement shapes that took longest to the list.
  floor_op() {
    local op=$1 out=$3 replay
    shift 3
    "$@" >"$out" 2>"$out.err" || {
      say "failed: $* (see $out.err)"
      exit 1
    }
    # The trace's writes reach the disk before the replay starts, not during it.
    sync
    replay=$("$engine_floor" "$floor_engine" "$trace") || {
      say "engine_floor failed on the statements of $op:"
      printf '%s\n' "$replay" >&2
      exit 1
    }
    rm -f "$trace"
    awk -v op="$op" 'NR == 1 { printf "%s\t%s\t%s\t%s\t%s\t%s\n", op, $2, $6, $8, $10, $12 }' \
      <<<"$replay" >>"$floor_results"
    printf '%s\n%s\n' "$op" "$(tail -n +2 <<<"$replay")" >>"$floor_statements"
  }
  k=("$kvctb" --db "sqlite:$floor_kvctb" --quiet --trace-sql "$trace")
  kvctb_first floor_op floor 1 "${k[@]}"
  kvctb_rest floor_op floor 1 "${k[@]}"
  # The statements replayed left the books kvctb left, and kvctb's traced
  # operations the books of the measured runs.
  for db in "$floor_kvctb" "$floor_engine"; do
    "$kvctb" --db "sqlite:$db" --quiet --format csv trial-balance --month 202512 >"$db.tb.csv"
  done
  cmp -s "$floor_kvctb.tb.csv" "$floor_engine.tb.csv" ||
    die "SQLite alone left other books than kvctb (compare $floor_kvctb.tb.csv and $floor_engine.tb.csv)"
  cmp -s "$floor_kvctb.tb.csv" "$run_dir/kvctb-tb-closed-1.csv" ||
    die "the traced operations left other books than the measured runs (compare $floor_kvctb.tb.csv and $run_dir/kvctb-tb-closed-1.csv)"
  rm -f "$floor_kvctb" "$floor_engine" "$floor_kvctb.tb.csv" "$floor_engine.tb.csv"
fi

# ---- do the tools agree? ----
# Every account's balance at the end of 2025 (kvctb: debits minus credits; the
# journal debits with positive amounts, so the signs agree), as "code amount"
# lines: kvctb's from its CSV, the peers' from a flat report whose account
# names end with the code (the journal's names are the codes of the path).
kv_balances() { awk -F, 'NR > 1 { printf "%s %.2f\n", $1, $4 }' "$1" | sort; }
# ledger folds a parent with one child into the child's line, so each level of
# the tree (four: group, two synthetic levels, analytic) is read on its own.
for depth in 1 2 3 4; do
  ledger -f "$journal" bal --depth "$depth" --empty --no-total \
    --balance-format '%(partial_account(true)) %(quantity(scrub(display_total)))\n' |
    awk -v d="$depth" 'split($1, p, ":") == d'
done >"$run_dir/ledger-flat.txt"
hledger -f "$journal" bal --tree --no-elide --no-total -O csv >"$run_dir/hledger-flat.csv"
awk '{ n = split($1, p, ":"); printf "%s %.2f\n", p[n], $2 }' "$run_dir/ledger-flat.txt" |
  sort >"$run_dir/ledger.balances"
awk -F, 'NR > 1 { gsub(/"/, "", $1); gsub(/"/, "", $2); n = split($1, p, ":"); printf "%s %.2f\n", p[n], $2 }' \
  "$run_dir/hledger-flat.csv" | sort >"$run_dir/hledger.balances"
# The analytic accounts' balances at the end of 2024, which the result
# calculation closes.
ledger -f "$journal" bal --flat --no-total --end 2025/01/01 \
  --balance-format '%(account) %(quantity(scrub(display_total)))\n' |
  awk '{ n = split($1, p, ":"); printf "%s %.2f\n", p[n], $2 }' >"$run_dir/ledger-2024.balances"
hledger -f "$journal" bal --flat --no-total --end 2025-01-01 -O csv |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); gsub(/"/, "", $2); n = split($1, p, ":"); printf "%s %.2f\n", p[n], $2 }' \
    >"$run_dir/hledger-2024.balances"
# A peer's balances at the end of 2025 as they stand after the result
# calculation of 2024: each result account's balance at the end of 2024 taken
# from it and its synthetic accounts and given to the result account and its.
after_result() {
  awk -v to="$result_account" '
    FILENAME == ARGV[1] { if (FNR > 1) { split($0, f, ","); parent[f[1]] = f[2] } next }
    FILENAME == ARGV[2] {
      if ($1 >= "3") { for (a = $1; a != ""; a = parent[a]) move[a] -= $2; moved += $2 }
      next
    }
    { balance[$1] = $2 }
    END {
      for (a = to; a != ""; a = parent[a]) move[a] += 0
      for (a in move) balance[a] += 0
      for (a in balance) {
        b = balance[a] + move[a]
        for (p = to; p != ""; p = parent[p]) if (p == a) b += moved
        printf "%s %.2f\n", a, b
      }
    }' "$chart" "$1" "$2" | sort
}
after_result "$run_dir/ledger-2024.balances" "$run_dir/ledger.balances" >"$run_dir/ledger-closed.balances"
after_result "$run_dir/hledger-2024.balances" "$run_dir/hledger.balances" >"$run_dir/hledger-closed.balances"
kv_balances "$run_dir/kvctb-tb-1.csv" >"$run_dir/kvctb.balances"
kv_balances "$run_dir/kvctb-tb-closed-1.csv" >"$run_dir/kvctb-closed.balances"
# Accounts that no posting reached show 0.00 in kvctb and are absent from the
# peers' reports.
nonzero() { awk '$2 != "0.00" && $2 != "-0.00"' "$1"; }
agreement=""
for f in kvctb kvctb-closed; do
  for peer in ledger hledger; do
    theirs=$peer
    what="$peer bal"
    if [ "$f" = kvctb-closed ]; then
      theirs=$peer-closed
      what="$peer bal with the result of 2024 moved"
    fi
    if diff <(nonzero "$run_dir/$f.balances") <(nonzero "$run_dir/$theirs.balances") \
      >"$run_dir/diff-$f-$peer.txt"; then
      agreement+="  $f trial balance = $what: all $(nonzero "$run_dir/$f.balances" | wc -l) accounts with a balance agree"$'\n'
    else
      agreement+="  $f trial balance differs from $what in $(grep -c '^[<>]' "$run_dir/diff-$f-$peer.txt") lines (see $run_dir/diff-$f-$peer.txt)"$'\n'
    fi
  done
done
# Each server's answers, first run, against SQLite's.
for ((s = 0; s < servers; s++)); do
  name=${srv_name[$s]}
  differ=()
  for what in tb tb-closed balance general result; do
    if [[ $what == tb* ]]; then
      cmp -s <(kv_balances "$run_dir/kvctb-$what-1.csv") <(kv_balances "$run_dir/$name-$what-1.csv") ||
        differ+=("$what")
    else
      cmp -s "$run_dir/kvctb-$what-1.csv" "$run_dir/$name-$what-1.csv" || differ+=("$what")
    fi
  done
  if [ ${#differ[@]} -eq 0 ]; then
    agreement+="  $name = SQLite: both trial balances, both balances and the result calculation's totals"$'\n'
  else
    agreement+="  $name differs from SQLite in: ${differ[*]} (compare $run_dir/kvctb-WHAT-1.* with $name-WHAT-1.*)"$'\n'
  fi
done

# ---- the report ----
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
stat() { awk -F'\t' -v op="$1" -v tool="$2" -v c="$3" '$1 == op && $2 == tool { print $c }' "$results"; }
secs() { stat "$1" "$2" 3 | median | awk '{ printf "%.3f", $1 }'; }
mib() { stat "$1" "$2" 4 | median | awk '{ printf "%.1f", $1 / 1024 }'; }
# ratio A B: A / B to two decimals, n/a when B is zero.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# verdict CONDITION...: "met" when every awk condition holds, else "NOT met".
# A ratio of n/a counts as 0.
verdict() {
  local all
  all=$(printf '(%s) && ' "$@")
  awk "BEGIN { print (${all//n\/a/0}1) ? \"met\" : \"NOT met\" }"
}
# The targets: the posting's records a second, the trial balance's speed
# against each peer, the peak memory of both; time_limit OPERATION: the
# seconds an operation is judged by, limit_text OPERATION as the report
# writes it ("< 3 s", "< 50 ms").
min_rate=30000 min_ledger=20 min_hledger=100 max_mib=50
time_limit() {
  case "$1" in
    "$op_close") echo 3 ;;
    "$op_result") echo 2 ;;
    "$op_rollup" | "$op_rollup_div") echo 1 ;;
    "$op_gen") echo 0.05 ;;
    "$op_bal") echo 0.001 ;;
  esac
}
limit_text() {
  awk -v l="$(time_limit "$1")" 'BEGIN { if (l < 1) printf "< %g ms", l * 1000; else printf "< %g s", l }'
}
# rate SECONDS: the posting's records a second in SECONDS.
rate() { awk -v n="$records" -v s="$1" 'BEGIN { if (s > 0) printf "%.0f", n / s; else print 0 }'; }
# reach CONDITION...: as verdict, said of SQLite alone: "within reach" or
# "out of reach".
reach() { verdict "$@" | sed 's/^NOT met$/out of reach/; s/^met$/within reach/'; }
# 1234567 as 1,234,567.
commas() { printf '%s' "$1" | sed -E ':a; s/^([0-9]+)([0-9]{3})/\1,\2/; ta'; }
report="$run_dir/report.txt"
{
  echo "command:  $command_line"
  echo "books:    $records records, $accounts accounts, seed $seed ($data)"
  echo "accounts: analytic $analytic; synthetic $synthetic, $synthetic_analytic analytic accounts beneath it; result into $result_account"
  echo "runs:     $runs of each, interleaved"
  echo "machine:  $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), Debian $(cat /etc/debian_version)"
  echo "load:     $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min, at the end)"
  echo "kvctb:    $(cd "$root" && git rev-parse --short HEAD 2>/dev/null || echo '?'), $built, SQLite file"
  for ((s = 0; s < servers; s++)); do
    echo "server:   ${srv_name[$s]}, $(server_db_url "$s") (a fresh database each run)"
  done
  echo "ledger:   $(ledger --version | head -n 1)"
  echo "hledger:  $(hledger --version | head -n 1)"
  echo
  printf '%-34s %-8s %10s %9s %11s\n' operation tool "median s" "peak MiB" "peer/kvctb"
  for op in "${kvctb_ops[@]}"; do
    kv_s=$(secs "$op" kvctb)
    for tool in kvctb ledger hledger; do
      [ -n "$(stat "$op" "$tool" 3)" ] || continue
      s=$(secs "$op" "$tool")
      r=$(ratio "$s" "$kv_s")
      if [ "$tool" = kvctb ]; then r="-"; fi
      printf '%-34s %-8s %10.3f %9s %11s\n' "$op" "$tool" "$s" "$(mib "$op" "$tool")" "$r"
    done
  done
  echo
  echo "ledger and hledger have no separate posting step: their bal reads and checks the whole journal."
  echo

  # The targets, on the medians above.
  post_rate=$(rate "$(secs "$op_post" kvctb)")
  ledger_s=$(secs "$op_tb" ledger)
  hledger_s=$(secs "$op_tb" hledger)
  echo "targets (kvctb on SQLite, medians above):"
  printf '  %-31s %-41s %-38s %s\n' operation target measured verdict
  target() { printf '  %-31s %-41s %-38s %s\n' "$@"; }
  target "$op_post" ">= $(commas "$min_rate") records/s, < $max_mib MiB" \
    "$(commas "$post_rate") records/s, $(mib "$op_post" kvctb) MiB" \
    "$(verdict "$post_rate >= $min_rate" "$(mib "$op_post" kvctb) < $max_mib")"
  for op in "$op_tb" "$op_tb_closed"; do
    s=$(secs "$op" kvctb)
    rl=$(ratio "$ledger_s" "$s")
    rh=$(ratio "$hledger_s" "$s")
    target "$op" ">= ${min_ledger}x ledger, >= ${min_hledger}x hledger, < $max_mib MiB" \
      "${rl}x ledger, ${rh}x hledger, $(mib "$op" kvctb) MiB" \
      "$(verdict "$rl >= $min_ledger" "$rh >= $min_hledger" "$(mib "$op" kvctb) < $max_mib")"
  done
  for op in "$op_close" "$op_result" "$op_rollup" "$op_rollup_div"; do
    s=$(secs "$op" kvctb)
    target "$op" "$(limit_text "$op")" "$s s" "$(verdict "$s < $(time_limit "$op")")"
  done
  target "$op_bal" "$(limit_text "$op_bal") (the read)" "$(secs "$op_bal" kvctb) s, the whole process" \
    "not judged here"
  s=$(secs "$op_gen" kvctb)
  target "$op_gen" "$(limit_text "$op_gen")" "$s s, the whole process" \
    "$(verdict "$s < $(time_limit "$op_gen")")"
  echo "  The analytic balance's 1 ms is below what a process timing can show: the process starts,"
  echo "  connects and checks the schema around one read. bench/balance_bench measures the read in-process."
  echo "  The general balance is judged on the whole process, start included."

  if [ "$floor" = 1 ]; then
    echo
    echo "SQLite alone (--floor): SQLite executing the statements kvctb sent, prepared and bound as"
    echo "kvctb's connection does, in one transaction, nothing else (bench/engine_floor). A target"
    echo "that SQLite alone misses is out of reach with these statements on this machine."
    echo "The statements that took longest: $floor_statements"
    printf '  %-31s %9s %15s %11s  %s\n' operation "kvctb s" "SQLite alone s" statements "the target on SQLite alone"
    for op in "${kvctb_ops[@]}"; do
      read -r n exe commit < <(awk -F'\t' -v op="$op" '$1 == op { print $2, $3, $5 }' "$floor_results")
      alone=$(awk -v e="$exe" -v c="$commit" 'BEGIN { printf "%.6f", e + c }')
      case "$op" in
        "$op_post")
          r=$(rate "$alone")
          on_alone="$(commas "$r") records/s: $(reach "$r >= $min_rate")" ;;
        "$op_tb" | "$op_tb_closed")
          rl=$(ratio "$ledger_s" "$alone")
          rh=$(ratio "$hledger_s" "$alone")
          on_alone="${rl}x ledger, ${rh}x hledger: $(reach "$rl >= $min_ledger" "$rh >= $min_hledger")" ;;
        "$op_bal") on_alone="$(limit_text "$op") (the reads): $(reach "$alone < $(time_limit "$op")")" ;;
        *) on_alone="$(limit_text "$op"): $(reach "$alone < $(time_limit "$op")")" ;;
      esac
      printf '  %-31s %9.3f %15.3f %11s  %s\n' "$op" "$(secs "$op" kvctb)" "$alone" "$(commas "$n")" "$on_alone"
    done
    skipped=$(awk -F'\t' '{ n += $6 } END { print n + 0 }' "$floor_results")
    if [ "$skipped" != 0 ]; then
      echo "  $skipped statements that failed in kvctb's runs were not run alone (their effects undone)."
    fi
    echo "  The books SQLite alone left are kvctb's: the same trial balance at the end."
  fi

  if [ "$servers" -gt 0 ]; then
    echo
    echo "servers (the same operations on the same books; ratio = server / SQLite, '!' over 10):"
    printf '%-34s %10s' operation "SQLite s"
    for ((s = 0; s < servers; s++)); do printf ' %14s %8s' "${srv_name[$s]} s" ratio; done
    echo
    over=()
    for op in "${kvctb_ops[@]}"; do
      kv_s=$(secs "$op" kvctb)
      printf '%-34s %10.3f' "$op" "$kv_s"
      for ((s = 0; s < servers; s++)); do
        sv=$(secs "$op" "${srv_name[$s]}")
        r=$(ratio "$sv" "$kv_s")
        flag=" "
        if [ "$r" = n/a ] || awk -v r="$r" 'BEGIN { exit !(r > 10) }'; then
          flag="!"
          over+=("${srv_name[$s]} $op ($r)")
        fi
        printf ' %14.3f %7s%s' "$sv" "$r" "$flag"
      done
      echo
    done
    echo
    if [ ${#over[@]} -eq 0 ]; then
      echo "target, none more than 10x slower than SQLite: met"
    else
      echo "target, none more than 10x slower than SQLite: NOT met, ${#over[@]} over:"
      printf '  %s\n' "${over[@]}"
    fi
    echo "peak MiB of the server runs: in $results"
  fi
  echo
  echo "balances at the end of 2025, first run:"
  printf '%s' "$agreement"
  echo
  echo "every run: $results (operation, tool, seconds, peak KiB)"
} | tee "$report"
