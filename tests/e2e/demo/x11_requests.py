#!/usr/bin/python3
# A monitor of what clients ask of a window manager about a window's states, through the RECORD extension:
#   x11_requests.py DISPLAY
# prints "ready" and the server's resource id mask once it records, then a line per request of any client,
# flushed as it comes:
#   BASE ask WINDOW ACTION ATOM...   a _NET_WM_STATE client message sent to the root window (ACTION: remove,
#                                    add, toggle; the atoms' names without _NET_WM_STATE_)
#   BASE write WINDOW ATOM...        the _NET_WM_STATE property written on a window ("-" for none)
#   BASE delete WINDOW               the _NET_WM_STATE property deleted
#   BASE pong WINDOW STAMP           a _NET_WM_PING answered (sent back to the root window), with the time stamp
#                                    the ping carried
# BASE is the resource id base of the client that sent the request (a window's id without the bits of the
# mask names the client that made it), WINDOW the window's id, both in decimal. Runs until killed.
import struct
import sys

from Xlib import X, display
from Xlib.ext import record

CHANGE_PROPERTY, DELETE_PROPERTY, SEND_EVENT = 18, 19, 25
CLIENT_MESSAGE = 33
ACTIONS = {0: "remove", 1: "add", 2: "toggle"}


def main(display_name):
    names = display.Display(display_name)
    recorder = display.Display(display_name)
    if not recorder.has_extension("RECORD"):
        return 1
    state = names.intern_atom("_NET_WM_STATE")
    protocols = names.intern_atom("WM_PROTOCOLS")
    ping = names.intern_atom("_NET_WM_PING")
    root = names.screen().root.id

    def name(atom):
        if atom == 0:
            return None
        text = names.get_atom_name(atom)
        return text[len("_NET_WM_STATE_"):] if text.startswith("_NET_WM_STATE_") else text

    def say(*words):
        print(*words, flush=True)

    def request(base, data, order):
        opcode = data[0]
        if opcode == CHANGE_PROPERTY and len(data) >= 24:
            window, prop, _type, fmt, count = struct.unpack(order + "IIIB3xI", data[4:24])
            if prop == state and fmt == 32:
                atoms = struct.unpack(order + "%dI" % count, data[24:24 + 4 * count])
                say(base, "write", window, *([name(a) for a in atoms] or ["-"]))
        elif opcode == DELETE_PROPERTY and len(data) >= 12:
            window, prop = struct.unpack(order + "II", data[4:12])
            if prop == state:
                say(base, "delete", window)
        elif opcode == SEND_EVENT and len(data) >= 44:
            destination = struct.unpack(order + "I", data[4:8])[0]
            event = data[12:44]
            if event[0] & 0x7F != CLIENT_MESSAGE or event[1] != 32:
                return
            window, kind = struct.unpack(order + "II", event[4:12])
            values = struct.unpack(order + "5I", event[12:32])
            if kind == state and destination == root:
                atoms = [n for n in (name(values[1]), name(values[2])) if n]
                say(base, "ask", window, ACTIONS.get(values[0], str(values[0])), *atoms)
            elif kind == protocols and values[0] == ping and destination == root:
                say(base, "pong", values[2], values[1])

    def intercepted(reply):
        if reply.category == record.StartOfData:
            say("ready", recorder.display.info.resource_id_mask)
            return
        if reply.category != record.FromClient:
            return
        order = ">" if reply.client_swapped else "<"
        data = reply.data
        # A request's length is in 4-byte units.
        while len(data) >= 4:
            length = struct.unpack(order + "H", data[2:4])[0] * 4
            if length < 4:
                break
            request(reply.id_base, data[:length], order)
            data = data[length:]

    def requests(first, last):
        # A range of core requests, and nothing else.
        return {
            "core_requests": (first, last),
            "core_replies": (0, 0),
            "ext_requests": (0, 0, 0, 0),
            "ext_replies": (0, 0, 0, 0),
            "delivered_events": (0, 0),
            "device_events": (0, 0),
            "errors": (0, 0),
            "client_started": False,
            "client_died": False,
        }

    context = recorder.record_create_context(
        0, [record.AllClients], [requests(CHANGE_PROPERTY, DELETE_PROPERTY), requests(SEND_EVENT, SEND_EVENT)])
    recorder.record_enable_context(context, intercepted)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
