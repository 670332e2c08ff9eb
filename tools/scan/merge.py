"""The merged report: every complete run's coincidences, then one closing record per run;
and beside it the merged events.

Records come in job-list order (and in the program's order within a run), never in the
order the runs finished, so the same scan gives the same report byte for byte however it
was spread over cores, machines or array tasks. A failed run contributes no coincidences
(its partial report stays in its folder); a recording without a result is reported as
"missing", with why. Nothing a run left (or failed to leave) in its folder stops the merge:
a complete result whose report is gone or damaged is reported as failed.
"""
import json
import os

import layout
from names import run_folder_name, shown
from worker import read_report

# The result's fields that the closing record carries over as they are.
_RESULT_FIELDS = ("exit_code", "signal", "ending", "message", "attempts", "host")


def _with_recording(line, kind, recording):
    """The program's own line with the recording's name after its type; its text (number
    formats included) follows unchanged."""
    text = line.strip().decode("utf-8", "replace")
    lead = '{"type":"%s",' % kind
    if text.startswith(lead):
        rest = text[len(lead):]
    else:
        rest = text[1:]
        lead = "{"  # a type written elsewhere in the line stays there
    name = '"recording":' + json.dumps(shown(recording), ensure_ascii=False)
    return lead + name + ("" if rest.startswith("}") else ",") + rest + "\n"


def lines_of(path, kind, recording):
    """The records of one type in a run's JSON-lines file, as merged lines; None when the
    file cannot be read whole."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    found = []
    for line in data.split(b"\n"):
        if not line.strip():
            continue
        try:
            record = json.loads(line)
        except (json.JSONDecodeError, UnicodeDecodeError):
            return None
        if isinstance(record, dict) and record.get("type", kind) == kind:
            found.append(_with_recording(line, kind, recording))
    return found


def _missing_reason(out, recording):
    if os.path.isdir(layout.run_dir(out, recording)):
        return "interrupted: the run was stopped or killed before it wrote its result"
    return "not run yet"


def merge(out):
    """Writes OUT/report.jsonl and OUT/events.jsonl; returns the counts of complete, failed
    and missing runs, and under "named" the (recording, why) of the failed and missing."""
    coincidences, events, closing = [], [], []
    counts = {"complete": 0, "failed": 0, "missing": 0,
              "named": {"failed": [], "missing": []}}
    for recording in layout.read_jobs(out):
        result = layout.read_result(out, recording)
        end = {"type": "end", "recording": shown(recording),
               "run": "runs/" + run_folder_name(recording)}
        if result is None:
            end["status"] = "missing"
            end["message"] = _missing_reason(out, recording)
        else:
            end["status"] = "complete" if result.get("status") == "complete" else "failed"
            for field in _RESULT_FIELDS:
                end[field] = result.get(field)
            # Counters the program adds to its own closing record (lost samples and such).
            for key, value in (result.get("end") or {}).items():
                end.setdefault(key, value)
            if end["status"] == "complete":
                run = layout.run_dir(out, recording)
                _, problem = read_report(os.path.join(run, "report.jsonl"))
                found = None if problem else lines_of(os.path.join(run, "report.jsonl"),
                                                      "coincidence", recording)
                sounds = lines_of(os.path.join(run, "events.jsonl"), "event", recording)
                if found is None:
                    end.update(status="failed", ending="no-report", message=(
                        problem or "the report cannot be read") + " (after the run)")
                else:
                    end["coincidences"] = len(found)
                    coincidences.extend(found)
                    events.extend(sounds or [])
        counts[end["status"]] += 1
        if end["status"] != "complete":
            counts["named"][end["status"]].append((end["recording"], end.get("message") or
                                                   end.get("ending") or ""))
        closing.append(end)
    lines = coincidences + [json.dumps(r, ensure_ascii=False, separators=(",", ":")) + "\n"
                            for r in closing]
    layout.write_atomically(os.path.join(out, "events.jsonl"), "".join(events).encode("utf-8"))
    layout.write_atomically(os.path.join(out, "report.jsonl"), "".join(lines).encode("utf-8"))
    return counts
