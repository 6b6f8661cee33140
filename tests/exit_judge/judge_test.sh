#!/usr/bin/env bash
# The judge of test-exe.sh on a probe that ends in each of the ways a test
# under Wine may end: a run passes only when gtest's result says all its
# tests passed, with exit code 0 or with the loader's known exit-time fault
# as its last output; every other end is a failure, exit code 0 included.
#   judge_test.sh CASE PROBE_EXE
set -uo pipefail
case_name=$1
probe=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

#            case                 filter    QV_PROBE_EXIT    expected
table=(
  "clean_pass"            Passes   ""               pass
  "fault_after_pass"      Passes   fault            pass
  "failure"               Fails    ""               fail
  "fault_after_failure"   Fails    fault            fail
  "fault_then_more"       Passes   fault-then-more  fail
  "other_trouble"         Passes   other            fail
  "ended_mid_test"        EndsMidTest ""           fail
)
for ((i = 0; i < ${#table[@]}; i += 4)); do
  [[ ${table[i]} == "$case_name" ]] || continue
  filter=${table[i + 1]} mode=${table[i + 2]} want=${table[i + 3]}
  out=$(QV_PROBE_EXIT=$mode "$root/scripts/test-exe.sh" "$probe" "--gtest_filter=ExitJudgeProbe.$filter" 2>&1)
  rc=$?
  printf '%s\n' "$out"
  note=0
  [[ $out == *"counted as passed"* ]] && note=1
  if [[ $want == pass ]] && ((rc == 0)); then
    # A pass by the judge says so; a clean one has nothing to excuse.
    if [[ $mode == fault ]] && ((note == 0)); then
      echo "FAIL: passed without saying that the exit fault was excused"
      exit 1
    fi
    echo "ok: $case_name passed (exit $rc)"
    exit 0
  fi
  if [[ $want == fail ]] && ((rc != 0)) && ((note == 0)); then
    echo "ok: $case_name failed (exit $rc)"
    exit 0
  fi
  echo "FAIL: $case_name: expected $want, got exit $rc"
  exit 1
done
echo "judge_test.sh: no case $case_name" >&2
exit 2
