#!/usr/bin/env python3
"""Puts keysyms on keys of the X display's keyboard that have none, for the end-to-end tests.

xdotool types a character that no key carries by putting it on a spare key for that one press and
taking it off right after; a program that reads the keyboard map a moment late (a busy GTK
program) then finds nothing on the key and the character is lost. Characters put on keys
beforehand with this are typed as any other key.

Arguments: characters (one each) or keysym names (dead_acute); those already on a key are left.
"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def keysym(argument):
    if len(argument) == 1:
        code = ord(argument)
        # Latin-1 characters are their own keysyms; the others have Unicode keysyms.
        return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x1000000 | code
    value = x11.XStringToKeysym(argument.encode())
    if value == 0:
        sys.exit(f"bind_keys: no keysym named {argument}")
    return value


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("bind_keys: no X display")
    low, high = ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per = ctypes.c_int()
    table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
    rows = [[table[key * per.value + level] for level in range(per.value)] for key in range(count)]
    x11.XFree(table)
    present = {symbol for row in rows for symbol in row if symbol}
    spare = [low.value + key for key, row in enumerate(rows) if not any(row)]
    wanted = []
    for argument in sys.argv[1:]:
        symbol = keysym(argument)
        if symbol not in present and symbol not in wanted:
            wanted.append(symbol)
    # Two on each key: without and with Shift.
    pairs = [wanted[index:index + 2] for index in range(0, len(wanted), 2)]
    if len(pairs) > len(spare):
        sys.exit(f"bind_keys: {len(wanted)} keysyms but {len(spare)} spare keys")
    for pair, keycode in zip(pairs, spare):
        symbols = (ctypes.c_ulong * 2)(pair[0], pair[-1])
        x11.XChangeKeyboardMapping(display, keycode, 2, symbols, 1)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


main()
