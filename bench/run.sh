#!/usr/bin/env bash
# Measures what the two games cost on this machine and prints one table:
# writes and processes per frame (strace), the CPU time of a waiting client,
# the CPU time per turn of whole scripted games (hyperfine, and the pseudo-
# terminal drivers under bench/), the cost of one frame (Google Benchmark),
# start-up to the first screen and peak memory (/usr/bin/time -v), side by
# side with the two terminal games of the same kind that Debian ships, and
# ./play.sh's time to the game's first frame when nothing is to be built.
#
# bench/run.sh           installs what is missing, builds, measures, prints
# RUNS=5 bench/run.sh    fewer start-ups per program (default 20, one
#                        of each program in turn)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/deps.sh"
installmissing cmake g++ make libbenchmark-dev faketime hyperfine strace \
  time ncurses-examples nbsdgames

runs=${RUNS:-20}
build=$here/build-bench
echo "Building in $build..." >&2
cmake -S "$here" -B "$build" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

packagefile() { # package, file name
  dpkg -L "$1" | grep "/$2\$" | head -n 1
}
bs=$(packagefile ncurses-examples bs)
nbbattleship=$(packagefile nbsdgames nbbattleship)
# A fixed start and one second on per call: the computer's random tries
# draw afresh each time, and every run plays the same game. The programs
# are linked statically, which a preloaded libfaketime cannot reach, so
# the clock is faked from outside by bench's fakeclock.
fakeclock="FAKETIME='@2026-01-01 00:00:00 i1' FAKETIME_NO_CACHE=1"
fakeclock+=" DONT_FAKE_MONOTONIC=1 $bin/fakeclock"

# Arithmetic on decimals: calc FORMAT EXPRESSION, as awk's printf.
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# NAME=VALUE pairs of tracecount: field name line.
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p"; }
median() { sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Frames of solo and client under strace..." >&2
# Under strace the game runs on the true clock (a program cannot have two
# tracers, and the fake clock of a statically linked program is one), so
# it is not the game that the rest replays; its frames count all the same.
"$bin/playsolo" "$bin/solo" "$work/solo.traced" --strace "$work/solo.trace" >/dev/null
solocounts=$("$bin/tracecount" "$work/solo.trace")
mkdir "$work/game"
tracemoves=$("$bin/playclient" "$bin/client" "$work/game" game --strace "$work/client.trace" | cut -d ' ' -f 1)
clientcounts=$("$bin/tracecount" "$work/client.trace".[123])

echo "A waiting client, ten seconds..." >&2
mkdir "$work/wait"
waiting=$("$bin/playclient" "$bin/client" "$work/wait" wait 10)
read -r waitus waitwakes <<<"$waiting"

echo "Whole games..." >&2
solotrace=$("$bin/playsolo" "$bin/solo" "$work/solo.input")
read -r soloframes solopauses _ <<<"$solotrace"
for i in 1 2 3 4 5; do
  "$bin/playsolo" "$bin/solo" "$work/solo.again"
  cmp -s "$work/solo.input" "$work/solo.again" || {
    echo "bench: the solo game did not play the same twice" >&2
    exit 1
  }
done >"$work/solo.games"
soloturnus=$(awk '{ print $4 }' "$work/solo.games" | median)
solopeakgame=$(awk '{ print $5 }' "$work/solo.games" | median)
for i in 1 2 3 4 5; do
  rm -rf "$work/game" && mkdir "$work/game"
  "$bin/playclient" "$bin/client" "$work/game" game
done >"$work/client.games"
clientmoveus=$(awk '{ print $3 / $1 }' "$work/client.games" | median)
clientallus=$(awk '{ print $2 / $1 }' "$work/client.games" | median)
clientmoves=$(awk '{ print $1 }' "$work/client.games" | median)
clientpeakgame=$(awk '{ print $4 }' "$work/client.games" | median)

# The same solo game replayed from a file, and a start that ends at the
# first prompt (input at its end), each as hyperfine runs them.
: >"$work/empty.input"
sh -c "$fakeclock $bin/solo <$work/solo.input 2>/dev/null" | grep -q "GAME OVER" || {
  echo "bench: the solo game replayed from its input did not end" >&2
  exit 1
}
hyperfine --style none --warmup 5 --runs 60 -i --export-csv "$work/solo.csv" \
  "$fakeclock $bin/solo <$work/solo.input >/dev/null" \
  "$fakeclock $bin/solo <$work/empty.input >/dev/null 2>&1" >/dev/null 2>&1
# command,mean,stddev,median,user,system,min,max: CPU in ms.
hypercpu() { awk -F, -v row="$1" 'NR == row + 1 { printf "%.2f", ($(NF-3) + $(NF-2)) * 1000 }' "$work/solo.csv"; }
sologamems=$(hypercpu 1)
solostartms=$(hypercpu 2)

echo "Frame cost..." >&2
framecost=$("$bin/framecost" --benchmark_min_time=0.5 2>/dev/null)
framens() { awk -v name="$1" '$1 == name { print $4 }' <<<"$framecost"; }

echo "Start-up and memory, $runs runs each..." >&2
mkdir "$work/first"
"$bin/playclient" "$bin/client" "$work/first" setup
firstscreen() { # name, text, program, options...
  local name=$1 text=$2 program=$3
  shift 3
  "$bin/firstscreen" --runs 1 --memoryruns 1 --text "$text" "$@" -- \
    "$program" >>"$work/$name.first"
}
# ./play.sh as a player starts the game, with its build (build/, not
# build-bench) up to date first: what the script costs before the game.
"$here/play.sh" --version >/dev/null
# One start-up of each program in turn, so that the load of the machine
# weighs alike on all six; /bin/echo is what the harness itself costs (a
# start of the smallest program), which the start-up costs leave out.
for ((round = 0; round < runs; round++)); do
  firstscreen solo "bombing  :  " "$bin/solo"
  firstscreen client "Enter Your iD :  " "$bin/client" --dir "$work/first"
  firstscreen bs "Playing standard game" "$bs"
  firstscreen nbbattleship "Multi Player" "$nbbattleship"
  firstscreen echo $'\n' /bin/echo
  firstscreen playsh "bombing  :  " "$here/play.sh"
done
startup() { calc %.2f "$(awk '{ print $1 }' "$work/$1.first" | median)"; }
peak() { calc %.0f "$(awk '{ print $2 }' "$work/$1.first" | median)"; }
solostart=$(startup solo) solopeak=$(peak solo)
clientstart=$(startup client) clientpeak=$(peak client)
bsstart=$(startup bs) bspeak=$(peak bs)
nbstart=$(startup nbbattleship) nbpeak=$(peak nbbattleship)
echostart=$(startup echo)
playshstart=$(startup playsh)
# Goal: with nothing to build, ./play.sh has the game's first frame on
# screen within 300 ms of the command.
playshverdict() { awk "BEGIN { exit !($1 <= 300) }" && echo "at the limit" || echo "OFF THE LIMIT"; }
# Start-up cost: the time to the first screen less /bin/echo's.
cost() { calc %.2f "$1 - $echostart"; }
solocost=$(cost "$solostart") clientcost=$(cost "$clientstart")
nbcost=$(cost "$nbstart")
# Goals: a start-up cost at most half of nbbattleship's, and at most
# 1.3 MB (1331 kB) at the first screen.
halfverdict() { awk "BEGIN { exit !($1 <= 0.5 * $2) }" && echo "at the limit" || echo "OFF THE LIMIT"; }
memoryverdict() { [ "$1" -le 1331 ] && echo "at the limit" || echo "OFF THE LIMIT"; }

ratio() { calc %.2f "$1 / $2"; }
verdict() { [ "$1" = "$2" ] && echo "at the limit" || echo "OFF THE LIMIT"; }

each() { # tracecount field, per tracecount field, counts
  calc %.2f "$(field "$1" "$3") / $(field "$2" "$3")"
}
sw=$(each framewrites frames "$solocounts")
sp=$(each processes frames "$solocounts")
cw=$(each framewrites frames "$clientcounts")
cp=$(each processes frames "$clientcounts")

openedper=$(field opened "$clientcounts" | tr ',' '\n' | awk -F: -v moves="$tracemoves" \
  '{ printf "%s%s %.1f", (NR > 1 ? ", " : ""), $1, $2 / moves }')

cat <<EOF
Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(cores) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(free -g | awk '/^Mem:/ { print $2 }') GiB of memory, load average $(cut -d ' ' -f 1-3 /proc/loadavg)

| What | Ours | Limit, or the peers | Ours over theirs |
| --- | --- | --- | --- |
| solo: writes per frame ($(field frames "$solocounts") frames of a whole game) | $sw (most in one frame: $(field mostframewrites "$solocounts")) | 1 | $(verdict "$sw" 1.00) |
| solo: processes started per frame | $sp | 0 | $(verdict "$sp" 0.00) |
| solo: writes per pause of the computer ($(field messages "$solocounts") pauses and the end message) | $(each messagewrites messages "$solocounts") | 1 | |
| client: writes per frame ($(field frames "$clientcounts") frames of three copies) | $cw (most in one frame: $(field mostframewrites "$clientcounts")) | 1 | $(verdict "$cw" 1.00) |
| client: processes started per frame | $cp | 0 | $(verdict "$cp" 0.00) |
| client: game-file opens per move, sign-in and placement included | $(calc %.1f "$(field opens "$clientcounts") / $tracemoves") ($tracemoves moves): $openedper | | |
| client: CPU of a copy waiting for its turn, over 10 s | $waitus µs ($waitwakes wake-ups) | 0 | $(verdict "$waitus" 0) |
| solo: CPU per turn, whole game on the fake clock (hyperfine, $soloframes turns, $solopauses pauses) | $(calc %.2f "$sologamems / $soloframes") ms (whole game $sologamems ms; a start alone $solostartms ms) | | |
| solo: CPU per turn, start-up left out | $(calc %.0f "$soloturnus / $soloframes") µs | | |
| client: CPU per move, three-player game ($clientmoves moves, three copies) | $(calc %.2f "$clientallus / 1000") ms | | |
| client: CPU per move, start-up, sign-in and placement left out | $(calc %.0f "$clientmoveus") µs | | |
| solo: cost of one frame (Google Benchmark, CPU) | $(calc %.1f "$(framens BM_soloframe) / 1000") µs | | |
| client: cost of one frame (Google Benchmark, CPU) | $(calc %.1f "$(framens BM_clientframe) / 1000") µs | | |
| solo: start-up cost, less /bin/echo's $echostart ms (median of $runs) | $solocost ms | at most half of nbbattleship's $nbcost ms | $(ratio "$solocost" "$nbcost"): $(halfverdict "$solocost" "$nbcost") |
| client: start-up cost, less /bin/echo's | $clientcost ms | at most half of nbbattleship's $nbcost ms | $(ratio "$clientcost" "$nbcost"): $(halfverdict "$clientcost" "$nbcost") |
| solo: peak memory at the first frame, against the goal | $solopeak kB | 1.3 MB (1331 kB) | $(memoryverdict "$solopeak") |
| client: peak memory at the first frame, against the goal | $clientpeak kB | 1.3 MB (1331 kB) | $(memoryverdict "$clientpeak") |
| solo: start-up to the first frame (median) | $solostart ms | bs $bsstart ms, nbbattleship $nbstart ms | $(ratio "$solostart" "$bsstart"), $(ratio "$solostart" "$nbstart") |
| client: start-up to the first frame (median) | $clientstart ms | bs $bsstart ms, nbbattleship $nbstart ms | $(ratio "$clientstart" "$bsstart"), $(ratio "$clientstart" "$nbstart") |
| ./play.sh: its first frame with nothing to build (median), solo's own start-up $solostart ms | $playshstart ms | 300 ms | $(playshverdict "$playshstart") |
| solo: peak memory at the first frame | $solopeak kB | bs $bspeak kB, nbbattleship $nbpeak kB | $(ratio "$solopeak" "$bspeak"), $(ratio "$solopeak" "$nbpeak") |
| client: peak memory at the first frame | $clientpeak kB | bs $bspeak kB, nbbattleship $nbpeak kB | $(ratio "$clientpeak" "$bspeak"), $(ratio "$clientpeak" "$nbpeak") |
| solo: peak memory over a whole game | $solopeakgame kB | | |
| client: peak memory over a whole game (largest copy) | $clientpeakgame kB | | |
EOF
