#!/bin/bash
# A Slurm job array over the rows of sizes.csv: array task i runs the cube-magnet example with the edge
# in row i of the table (the rows after the header, counted from 1) on one core, and leaves its record
# in runs/size_i.json. Submit from the repository's folder, after `mkdir -p runs`:
#   sbatch examples/sweep/cube_size.sbatch
#SBATCH --job-name=cube-size
#SBATCH --array=1-20
#SBATCH --cpus-per-task=1
#SBATCH --time=00:10:00
#SBATCH --output=runs/size_%a.log
set -euo pipefail
cd "${SLURM_SUBMIT_DIR:-.}"
table="${SWEEP_TABLE:-examples/sweep/sizes.csv}"
row="$SLURM_ARRAY_TASK_ID"
# Line 1 of the table is its header, so row i is line i + 1; its first column is the edge.
size=$(sed -n "$((row + 1))p" "$table" | cut -d, -f1)
if [ -z "$size" ]; then
  echo "cube_size: $table has no row $row" >&2
  exit 2
fi
mkdir -p runs
# One thread per run: the slot that Slurm gave the task is one core.
exec build/fluxwise run --quiet --threads "${SLURM_CPUS_PER_TASK:-1}" --set size="$size" \
  --json "runs/size_$row.json" examples/cube_magnet_size.txt
