#!/usr/bin/env bash
# Compares the search of two builds over one seeded sweep of reachable positions: every answer
# (legal moves, value, index of the move played, forecast) at depths 1-10 for the three
# evaluations must be the same, and the time of the reply at depth 10 (default evaluation) is
# measured for both on one processor, the builds taking turns.
#
# usage: bench/ai/sweep_compare.sh REFERENCE_BUILD BUILD [CPU [COUNT [SEED [ANSWER_CPUS]]]]
#   each BUILD holds bench/ai/search_sweep; CPU (default 0) is the timing run's processor,
#   ANSWER_CPUS (default CPU) the processors the answer runs are spread over; COUNT positions
#   (default 3000), SEED (default 1).
# Exit status 0 when every answer agrees, 1 when one differs, 2 for bad usage.
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,12p "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
ref=$1/bench/ai/search_sweep new=$2/bench/ai/search_sweep
cpu=${3:-0} count=${4:-3000} seed=${5:-1} answer_cpus=${6:-${3:-0}}
for b in "$ref" "$new"; do [ -x "$b" ] || { echo "sweep_compare: no $b" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The answers, in parts over the answer processors.
IFS=, read -r -a cpus <<<"$answer_cpus"
parts=${#cpus[@]}
for name in ref new; do
  bin=$ref; [ $name = new ] && bin=$new
  for ((i = 0; i < parts; i++)); do
    taskset -c "${cpus[$i]}" "$bin" --count "$count" --seed "$seed" --depths 1-10 --types 012 \
      --part "$i/$parts" >"$work/$name.answers.$i" &
  done
  wait
done
cat "$work"/ref.answers.* | cut -d' ' -f1-7 | sort >"$work/ref.answers"
cat "$work"/new.answers.* | cut -d' ' -f1-7 | sort >"$work/new.answers"
searches=$(wc -l <"$work/ref.answers")
if ! cmp -s "$work/ref.answers" "$work/new.answers"; then
  echo "answers differ (reference < > build):" >&2
  diff "$work/ref.answers" "$work/new.answers" | head -20 >&2
  exit 1
fi
echo "answers: $searches searches ($count positions, depths 1-10, evaluations 0-2) all equal"

# The time of the reply at depth 10, the builds in turn on one processor.
for round in 1 2; do
  for name in ref new; do
    bin=$ref; [ $name = new ] && bin=$new
    taskset -c "$cpu" "$bin" --count "$count" --seed "$seed" --depths 10 --types 0 >"$work/$name.time.$round"
  done
done
for name in ref new; do
  for round in 1 2; do
    sort -g -k8 "$work/$name.time.$round" | awk -v name="$name" -v round="$round" '
      { t[NR] = $8; sum += $8 }
      END { p99 = int(NR * 0.99 + 0.999); printf "%s round %d: depth 10 over %d positions: median %.2f ms, p99 %.2f ms, max %.2f ms, total %.2f s\n",
              name, round, NR, t[int((NR + 1) / 2)], t[p99], t[NR], sum / 1000 }'
  done
done
