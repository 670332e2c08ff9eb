#!/bin/bash
# The scan's merge, submitted with --dependency=afterany on the array job so that it runs
# once every task has ended, however: it writes OUT/report.jsonl from the results there are
# and reports a failed or missing recording in its closing record.
#SBATCH --job-name=sonotrace-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
: "${SONOTRACE_SCAN:?the path of tools/sonotrace-scan}" "${SONOTRACE_OUT:?the output folder of the scan}"
exec "$SONOTRACE_SCAN" --out="$SONOTRACE_OUT" --merge
