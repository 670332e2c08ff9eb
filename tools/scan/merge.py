"""The merged report: every complete run's coincidences, then one closing record per run.

Records come in job-list order (and in the program's order within a run), never in the
order the runs finished, so the same scan gives the same report byte for byte however it
was spread over cores, machines or array tasks. A failed run contributes no coincidences
(its partial report stays in its folder); a recording without a result is reported as
"missing".
"""
import json
import os

import layout
from names import run_folder_name, shown

# The result's fields that the closing record carries over as they are.
_RESULT_FIELDS = ("exit_code", "signal", "ending", "message", "attempts", "host")


def _coincidences(out, recording):
    path = os.path.join(layout.run_dir(out, recording), "report.jsonl")
    found = []
    with open(path, "rb") as f:
        for line in f:
            if not line.strip():
                continue
            record = json.loads(line)
            if record.get("type", "coincidence") != "coincidence":
                continue
            # The program's own text follows the new fields unchanged (its number formats
            # included); a "type" it writes stays where it is.
            text = line.strip().decode("utf-8", "replace")
            lead = '{"type":"coincidence",'
            if text.startswith(lead):
                rest = text[len(lead):]
            else:
                rest = text[1:]
                if "type" in record:
                    lead = "{"  # a type written elsewhere in the line stays there
            name = '"recording":' + json.dumps(shown(recording), ensure_ascii=False)
            found.append(lead + name + ("" if rest.startswith("}") else ",") + rest + "\n")
    return found


def merge(out):
    """Writes OUT/report.jsonl; returns the counts of complete, failed and missing runs."""
    coincidences = []
    closing = []
    counts = {"complete": 0, "failed": 0, "missing": 0}
    for recording in layout.read_jobs(out):
        result = layout.read_result(out, recording)
        end = {"type": "end", "recording": shown(recording),
               "run": "runs/" + run_folder_name(recording)}
        if result is None:
            end["status"] = "missing"
        else:
            end["status"] = result["status"]
            for field in _RESULT_FIELDS:
                end[field] = result.get(field)
            # Counters the program adds to its own closing record (lost samples and such).
            for key, value in (result.get("end") or {}).items():
                end.setdefault(key, value)
            if result["status"] == "complete":
                found = _coincidences(out, recording)
                end["coincidences"] = len(found)
                coincidences.extend(found)
        counts[end["status"]] += 1
        closing.append(end)
    lines = coincidences + [json.dumps(r, ensure_ascii=False, separators=(",", ":")) + "\n"
                            for r in closing]
    layout.write_atomically(os.path.join(out, "report.jsonl"), "".join(lines).encode("utf-8"))
    return counts
