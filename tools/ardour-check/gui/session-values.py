"""Prints, from an Ardour session folder, the points of each lane in Touch and the plug-in's values:
an LV2's from its newest saved state (JUCE's state string), a VST3's from Ardour's controls."""
import glob
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

folder = sys.argv[1]
root = ET.parse(os.path.join(folder, "check.ardour")).getroot()
for lane in root.iter("AutomationList"):
    if lane.get("state") == "Touch":
        events = lane.find("events")
        print("lane", lane.get("automation-id"), " ".join((events.text or "").split()[1::2]) if events is not None else "")

# JUCE's MemoryBlock text: "<size>.<6 bits a character, lowest bit first>", then its binary XML.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_block(text):
    size, _, chars = text.partition(".")
    data = bytearray(int(size))
    for position, char in enumerate(chars):
        value = ALPHABET.index(char)
        for bit in range(6):
            at = position * 6 + bit
            if value >> bit & 1 and at // 8 < len(data):
                data[at // 8] |= 1 << (at % 8)
    return bytes(data)


lv2 = [node for node in root.iter("lv2") if node.get("state-dir")]
for node in lv2:
    states = glob.glob(os.path.join(folder, "plugins", "*", node.get("state-dir"), "state.ttl"))
    for state in states:
        found = re.search(r'StateString>\s*"+([0-9]+\.[^"]*)"', open(state, encoding="utf-8").read())
        if found:
            block = juce_block(found.group(1))
            length = struct.unpack("<I", block[4:8])[0]
            element = ET.fromstring(block[8:8 + length].decode("utf-8"))
            print("plug-in", node.get("state-dir"), " ".join(f"{k}={v}" for k, v in element.attrib.items()
                                                              if k.endswith("Param")))
if not lv2:
    for control in root.iter("Controllable"):
        if control.get("parameter") is not None and control.get("value") is not None:
            print("control", repr(control.get("name")), control.get("value"))
