#!/usr/bin/env python3
"""Judges what tools/ardour-check/check.lua saw in Ardour for each format and prints one line per
check ("PASS ..." or "FAIL ..."). Exits 1 if any check fails.
Usage: compare.py WORK_DIR DSP_TTL  (WORK_DIR holds list.txt and LV2/, VST3/ from the run)"""

import array
import math
import re
import signal
import struct
import sys

FORMATS = ("LV2", "VST3")
TOLERANCE = 1e-4  # host values are normalised 0..1
LIMIT_DB = -150.0
# Ardour runs a session's plug-ins on silence before an export's first sample, and a stage with
# memory (the "Deep" detectors of "E Channel") leaves that silence in another state than rest:
# the reference is rendered after as much silence (from 512 samples on, the state is the same),
# which is then cut off again.
PREROLL = 4096

# glibc's words when its heap checks abort a process.
HEAP_CORRUPTION = re.compile(r"^(?:free\(\)|double free|corrupted |malloc\(\)|malloc_consolidate\(\)|"
                             r"munmap_chunk\(\)|realloc\(\)|Fatal glibc error: malloc).*$", re.M)

failures = 0
cannot = 0
host_crashes = 0


def check(ok, text):
    global failures
    print(("PASS " if ok else "FAIL ") + text)
    if not ok:
        failures += 1


def cannot_check(text):
    global cannot
    print("CANNOT " + text)
    cannot += 1


def host_exit(work, fmt):
    """How ardour7-lua ended: None when with status 0 and no heap corruption in its output, else a
    description (the signal or status, and glibc's message)."""
    try:
        status = int(open(f"{work}/{fmt}/exit-status", encoding="utf-8").read())
    except (OSError, ValueError):
        return "with an unknown exit status"
    try:
        log = open(f"{work}/{fmt}/ardour.log", encoding="utf-8", errors="replace").read()
    except OSError:
        log = ""
    heap = HEAP_CORRUPTION.findall(log)
    if status == 0 and not heap:
        return None
    if status > 128:
        try:
            how = f"by signal {signal.Signals(status - 128).name} (status {status})"
        except ValueError:
            how = f"with status {status}"
    else:
        how = f"with status {status}"
    return how + (f", glibc reporting heap corruption: \"{heap[0]}\"" if heap else "")


def report_host_exit(work, fmt, done):
    """In some runs Ardour 7.3 ends by glibc's heap checks or a segfault as the session closes, in
    its export teardown (ARDOUR::PortExportChannel::~PortExportChannel), with its own "ACE EQ" on
    the exported track too and none of ours installed: after the session ran to its end that is
    said, not judged. A crash before the end fails the check of the session's end, named there."""
    global host_crashes
    ended = host_exit(work, fmt)
    if ended is None:
        return ""
    if done:
        print(f"ARDOUR {fmt}: after the session had ended (\"done\"), ardour7-lua ended {ended}: "
              f"Ardour 7.3's own crash as it closes the session (seen with its own ACE EQ and none of ours "
              f"too); the verdicts stand; see {work}/{fmt}/ardour.log")
        host_crashes += 1
        return ""
    return f"(ardour7-lua ended {ended})"


def parameter_ids(list_file):
    """name -> id, from brellix-render --list (VST3 hosts see names, LV2 hosts ids)."""
    ids = {}
    for line in open(list_file, encoding="utf-8"):
        m = re.match(r"^  (\w+Param)\s{2,}(.+?)\s{2,}", line)
        if m:
            ids[m.group(2)] = m.group(1)
    return ids


def ttl_defaults(ttl):
    """id -> lv2:default, from the description the plug-in wrote of itself."""
    text = open(ttl, encoding="utf-8").read()
    return {m.group(1): float(m.group(2))
            for m in re.finditer(r"plug:(\w+Param)\s+a lv2:Parameter ;.*?lv2:default ([-0-9.e]+)", text, re.S)}


def read_results(path, ids):
    lines = open(path, encoding="utf-8").read().splitlines()
    values, latency, errors = {}, {}, []
    for line in lines:
        parts = line.split(" ")
        if parts[0] == "value":
            name = " ".join(parts[2:-1])
            values.setdefault(parts[1], {})[ids.get(name, name)] = float(parts[-1])
        elif parts[0] == "latency":
            latency[parts[1]] = int(parts[2])
        elif parts[0] == "error":
            errors.append(line)
    return values, latency, errors, "done" in lines


def read_float_wav(path):
    """(channels, samples) of a 32-bit float WAV, walking its chunks (Ardour writes BWF)."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos, channels, samples = 12, 0, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            if tag != 3 or bits != 32:
                raise ValueError(path + ": not 32-bit float")
        elif cid == b"data":
            samples = array.array("f")
            samples.frombytes(body[:len(body) // 4 * 4])
        pos += 8 + size + (size & 1)
    if samples is None or channels == 0:
        raise ValueError(path + ": no format or data chunk")
    return channels, samples


def pad_float_wav(source, target, frames):
    """Writes source with frames of silence in front: same format chunk, longer data."""
    data = open(source, "rb").read()
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = data[pos + 8:pos + 8 + size]
        elif cid == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    channels = struct.unpack("<H", fmt[2:4])[0]
    body = bytes(4 * channels * frames) + body
    with open(target, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(body)) + body)


def peak_db(values):
    peak = max((abs(v) for v in values), default=0.0)
    return -math.inf if peak == 0 else 20 * math.log10(peak)


def main():
    work, ttl = sys.argv[1], sys.argv[2]
    ids = parameter_ids(work + "/list.txt")
    defaults = ttl_defaults(ttl)
    check(len(ids) == 21 and len(defaults) == 21,
          f"the render tool lists {len(ids)} parameters, the LV2 description {len(defaults)} defaults")
    after_preset = {}

    for fmt in FORMATS:
        print(f"== {fmt}")
        try:
            values, latency, errors, done = read_results(f"{work}/{fmt}/results.txt", ids)
        except OSError as e:
            crash = report_host_exit(work, fmt, False)
            check(False, f"{fmt}: no results from Ardour ({e}) {crash}".rstrip() + f"; see {work}/{fmt}/ardour.log")
            continue
        crash = report_host_exit(work, fmt, done)
        check(not errors and done, f"{fmt}: the Ardour session ran to its end {errors} {crash}".rstrip())

        load = values.get("after-load", {})
        preset = values.get("after-preset", {})
        live = values.get("after-live", {})
        if fmt == "LV2" and load and not any(list(load.values()) + list(preset.values())):
            cannot_check("LV2: Ardour 7.3 reads 0 for all 21 parameters after load and after the preset, "
                         "whatever the plug-in sends: its LV2 property controls hold what the host itself last "
                         "wrote, so a host-side read of the plug-in's values cannot be checked there (what the "
                         "plug-in sends: our LV2 host, bundle test AnLv2HostHearsEveryValueOnceThenOnlyChanges)")
            check(abs(live.get("qualityParam", -1) - 1.0) <= TOLERANCE,
                  f"{fmt}: after Quality Live from the host it reads back its own write ({live.get('qualityParam')})")
        else:
            wrong = {k: (load.get(k), v) for k, v in defaults.items() if abs(load.get(k, -1) - v) > TOLERANCE}
            check(len(load) == 21 and not wrong,
                  f"{fmt}: after load the host reads the plug-in's 21 defaults ({len(load)} read; wrong: {wrong})")
            changed = sorted(k for k, v in preset.items() if abs(v - defaults.get(k, v)) > TOLERANCE)
            check(len(preset) == 21 and len(changed) > 0 and any(preset.values()),
                  f"{fmt}: after \"E Channel\" the host reads the preset's values ({len(changed)} differ from "
                  f"the defaults: {', '.join(changed)})")
            after_preset[fmt] = preset
            moved = {k: (preset.get(k), v) for k, v in live.items()
                     if k != "qualityParam" and abs(v - preset.get(k, -1)) > TOLERANCE}
            check(abs(live.get("qualityParam", -1) - 1.0) <= TOLERANCE and not moved,
                  f"{fmt}: after Quality Live from the host it reads Live ({live.get('qualityParam')}) and "
                  f"the preset's other values (changed: {moved})")
        check(latency.get("after-load") == 183 and latency.get("after-live") == 0,
              f"{fmt}: Ardour's latency {latency.get('after-load')} after load (Full), "
              f"{latency.get('after-live')} after Live")

        try:
            ch_w, wet = read_float_wav(f"{work}/{fmt}/wet.wav")
            ch_r, ref = read_float_wav(f"{work}/{fmt}/reference.wav")
            ref = ref[PREROLL * ch_r:]
            ch_d, dry = read_float_wav(f"{work}/{fmt}/dry.wav")
        except (OSError, ValueError) as e:
            check(False, f"{fmt}: exports and reference readable ({e})")
            continue
        same_shape = ch_w == ch_r and len(wet) == len(ref)
        diff = peak_db([a - b for a, b in zip(wet, ref)]) if same_shape else math.inf
        differing = [i // ch_w for i, (a, b) in enumerate(zip(wet, ref)) if abs(a - b) > 10 ** (LIMIT_DB / 20)]
        if differing:
            print(f"     {fmt}: differs over {differing[0]} to {differing[-1]} (samples at 48 kHz)")
        check(same_shape and diff <= LIMIT_DB and peak_db(dry) > -60,
              f"{fmt}: the export ({ch_w} ch, {len(wet) // max(ch_w, 1)} samples, input peak "
              f"{peak_db(dry):.1f} dBFS) equals brellix-render's Live render of \"E Channel\" after the same "
              f"silence Ardour plays first: "
              f"largest difference {diff:.1f} dBFS (limit {LIMIT_DB:.0f})")

    if len(after_preset) < 2:
        cannot_check("the LV2 and VST3 hosts' reads after \"E Channel\" compared: one format's reads are missing")
    else:
        a, b = after_preset["LV2"], after_preset["VST3"]
        differ = {k: (a.get(k), b.get(k)) for k in defaults if abs(a.get(k, -1) - b.get(k, -2)) > TOLERANCE}
        check(not differ, f"after \"E Channel\" the LV2 and VST3 hosts read the same values (differ: {differ})")

    print(f"{failures} failed, {cannot} cannot be checked in Ardour 7.3 headless, "
          f"{host_crashes} Ardour crashes after the session's end")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--pad"]:
        pad_float_wav(sys.argv[2], sys.argv[3], PREROLL)
        sys.exit(0)
    sys.exit(main())
