#!/bin/bash
# One task of the scan's job array: task K of C runs the recordings K, K+C, K+2C, ... of the
# list that `sonotrace-scan --slurm` (or --prepare) wrote to the output folder. A task that
# is requeued or run again skips what already has a complete result.
# Submitted by `sonotrace-scan --slurm=TASKS`, which sets SONOTRACE_SCAN and SONOTRACE_OUT;
# by hand:
#   sonotrace-scan --prepare --library=LIB --out=OUT RECORDINGS... -- /i
#   SONOTRACE_SCAN=$PWD/tools/sonotrace-scan SONOTRACE_OUT=OUT \
#     sbatch --export=ALL --array=0-15 tools/scan/slurm/scan-array.sbatch
#SBATCH --job-name=sonotrace-scan
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
: "${SONOTRACE_SCAN:?the path of tools/sonotrace-scan}" "${SONOTRACE_OUT:?the output folder of the scan}"
exec "$SONOTRACE_SCAN" --out="$SONOTRACE_OUT" --run-chunk="$SLURM_ARRAY_TASK_ID" \
  --chunks="$SLURM_ARRAY_TASK_COUNT"
