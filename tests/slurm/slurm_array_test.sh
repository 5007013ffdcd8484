#!/usr/bin/env bash
# The batch as an array job of Slurm on one node that this test starts
# itself: four tasks each run their shard of the same cases, the shards are
# merged, and the merged file must be the one that a single run writes, byte
# for byte. Slurm and munge run as root from Debian's slurm-wlm and munge,
# with a configuration, state, sockets and ports of their own below the
# build tree (proctrack/linuxproc and task/none: no cgroups needed); every
# daemon started here is ended at the end. Where Slurm cannot start (not
# root, a package missing, a daemon that will not come up) the test says why
# and is skipped (exit status 77).
#
#     slurm_array_test.sh BATCH_PROGRAM CASES_DIR BORDER_FILE WORK_ROOT
set -uo pipefail
program="$1" cases_dir="$2" border="$3" root="$4"
skip() {
  echo "SKIPPED: Slurm cannot start here: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "the test runs the Slurm daemons as root, and this is not root"
for tool in munged slurmctld slurmd sbatch sinfo python3; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian's slurm-wlm and munge, scripts/setup.sh)"
done

# How long a daemon may take to come up before the test gives up on it: far
# beyond what a loaded machine held to one core needs, so that only one that
# never comes up reaches it, not a slow one taken for one that cannot start.
patience=120
# Looks at the command until it succeeds or the patience is used up.
eventually() {
  local until=$((SECONDS + patience))
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}

mkdir -p "$root"
work="$(mktemp -d "$root/run.XXXXXX")"
pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  rm -rf "$work"
}
trap finish EXIT
# What the daemons said, shown when they would not serve.
logs() {
  local f
  for f in "$work"/*.log; do echo "--- $f"; tail -n 15 "$f"; done
}

# Munge: a key and a socket of this test's own.
mkdir -m 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed" \
  --log-file="$work/munged.log" >>"$work/munged.log" 2>&1 &
pids+=($!)
eventually test -S "$socket" || { logs; skip "munged did not start"; }

# Two free ports for the controller and the node's daemon.
read -r ctld_port node_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
host="$(hostname -s)"
cpus="$(nproc)"
mkdir -p "$work/state" "$work/spool"
conf="$work/slurm.conf"
cat >"$conf" <<CONF
ClusterName=fsfbatch
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=batch Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$conf"
slurmctld -D -i -f "$conf" >>"$work/slurmctld.log" 2>&1 &
pids+=($!)
slurmd -D -f "$conf" -N "$host" >>"$work/slurmd.log" 2>&1 &
pids+=($!)
state=""
node_idle() {
  state="$(sinfo -h -N -o '%t' 2>/dev/null | head -n1)"
  case "$state" in idle*) return 0 ;; esac
  return 1
}
eventually node_idle || { logs; skip "the node did not come up (its state: ${state:-none})"; }

# The cases, and one run over them to compare with.
mkdir -p "$work/job/border"
cp -r "$cases_dir" "$work/job/cases"
cp "$border" "$work/job/border/"
printf 'TOPO=%s\r\nBORDER=%s\r\nMORPHO=%s\r\n' "$work/job/border" "$work/job/border" \
  "$work/job/border" >"$work/job/PATH.DAT"
cd "$work/job" || fail "no job directory"
"$program" cases/ --path-file PATH.DAT -q -o whole.csv 2>/dev/null
[ -s whole.csv ] || fail "the single run wrote no results"

# The array job: four tasks, each its shard; sbatch waits for all of them.
cat >shard.sh <<JOB
#!/bin/sh
exec "$program" cases/ --path-file PATH.DAT -q -j 2 --shard "\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT" -o "shard\$SLURM_ARRAY_TASK_ID.csv"
JOB
chmod +x shard.sh
sbatch --wait --array=1-4 --cpus-per-task=1 --output=task%a.out --chdir="$work/job" shard.sh \
  >sbatch.out 2>&1
# Failed cases give exit status 1 in a task, which sbatch reports too: the
# comparison below is what counts.
for k in 1 2 3 4; do
  [ -s "shard$k.csv" ] && [ -s "shard$k.csv.shard" ] ||
    { cat sbatch.out task*.out; logs; fail "task $k of the array job wrote no shard"; }
done
"$program" merge shard1.csv shard2.csv shard3.csv shard4.csv -o merged.csv ||
  fail "the merge refused the shards of the array job"
cmp -s merged.csv whole.csv || { diff whole.csv merged.csv; fail "the merged shards differ from one run"; }
rows=$(($(wc -l <whole.csv) - 1))
[ "$rows" -ge 4 ] || fail "only $rows cases"
echo "the four tasks of the array job, merged: the file of one run over the $rows cases, byte for byte"
