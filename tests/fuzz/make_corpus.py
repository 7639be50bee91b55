#!/usr/bin/env python3
"""Writes the seed corpus of model_fuzz: small programs in the byte format its decoder reads.

Each seed walks one area of the model (clicks, click timing at the edge of the span, drags,
constraint boxes, wrap-around, device setup) so that fuzzing starts from inputs that already
reach it. Run from anywhere; it rewrites tests/fuzz/corpus/ next to this script.
"""
import os
import struct

SAMPLE, CLOCK, SET_LOCATION, CONSTRAIN, CONSTRAIN_ALL, UNCONSTRAIN, UNCONSTRAIN_ALL, \
    SET_SPAN, GET_SPAN, ADD_DEVICE, RESCAN, SAMPLE_NESTED, SLOT_COUNT = range(13)

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1
VALUE_PICKS = [INT32_MIN, INT32_MIN + 1, -2, -1, 1, 2, INT32_MAX - 1, INT32_MAX, 100, 120,
                  -120, 1 << 30, -(1 << 30), 0x7fff, -0x8000, 0x10000]
STEP_PICKS = [499, 500, 501, 1, 0, 1000, 2**31 - 1, 2**31, 2**32 - 1, 2**32, 2**32 + 499,
                 2**40]
P, S, T = 1, 2, 4


def v32(x):
    if x == 0:
        return bytes([0])
    if x in VALUE_PICKS:
        return bytes([4, VALUE_PICKS.index(x)])
    if -128 <= x < 128:
        return bytes([1, x & 0xff])
    if -2**15 <= x < 2**15:
        return bytes([2]) + struct.pack('<h', x)
    return bytes([3]) + struct.pack('<i', x)


def mouse(m):
    assert -1 <= m <= 24
    return bytes([m + 1])


def sample(slot=1, dx=0, dy=0, dz=0, held=0, noise=0):
    """held is a mask of buttons 0..3; noise sets low bits that must not count."""
    buttons = bytes([(0x80 if held >> k & 1 else 0) | (noise & 0x7f) for k in range(4)])
    return bytes([SAMPLE, slot - 1]) + v32(dx) + v32(dy) + v32(dz) + buttons


def clock(ms):
    if ms in STEP_PICKS:
        return bytes([CLOCK, 2, STEP_PICKS.index(ms)])
    if ms < 256:
        return bytes([CLOCK, 0, ms])
    if ms < 2**16:
        return bytes([CLOCK, 1]) + struct.pack('<H', ms)
    if ms < 2**32:
        return bytes([CLOCK, 4]) + struct.pack('<I', ms)
    return bytes([CLOCK, 3]) + ms.to_bytes(5, 'little')


def set_location(m, x, y, z):
    return bytes([SET_LOCATION]) + mouse(m) + v32(x) + v32(y) + v32(z)


def box(*bounds):
    return b''.join(v32(b) for b in bounds)


def constrain(m, *bounds):
    return bytes([CONSTRAIN]) + mouse(m) + box(*bounds)


def constrain_all(*bounds):
    return bytes([CONSTRAIN_ALL]) + box(*bounds)


def unconstrain(m):
    return bytes([UNCONSTRAIN]) + mouse(m)


def set_span(span):
    if INT32_MIN <= span <= INT32_MAX:
        return bytes([SET_SPAN, 0]) + v32(span)
    return bytes([SET_SPAN, 1]) + struct.pack('<q', span if span < 2**63 else span - 2**64)


def devices(n):
    return bytes([ADD_DEVICE]) * n


def nested(sample_bytes, at, setting):
    """A sample during whose event number `at` the setting (a SET_LOCATION .. UNCONSTRAIN_ALL
    operation built above) is made."""
    return bytes([SAMPLE_NESTED]) + sample_bytes[1:] + bytes([at, setting[0] - SET_LOCATION]) + \
        setting[1:]


def click(slot=1, button=P):
    return sample(slot, held=button) + sample(slot)


SEEDS = {
    'clicks': devices(2) + click() + click(button=S) + click(button=T)
    + sample(held=P | S | T) + sample() + sample(held=P) + sample(held=S) + sample(),
    'double_click_499': devices(2) + click() + clock(400) + sample(held=P) + clock(99)
    + sample() + clock(100) + click() + clock(499) + click(),
    'double_click_500': devices(2) + click() + clock(400) + sample(held=P) + clock(100)
    + sample() + clock(500) + click() + clock(501) + click(),
    'drags': devices(2) + sample(held=P) + sample(dx=10, held=P) + sample(dx=-10, held=P)
    + sample() + sample(held=P | S | T) + sample(dx=7, dy=7, held=P | S | T)
    + sample(dx=-7, dy=-7) + sample(held=P | S) + sample(dx=3, held=S)
    + sample(dx=5, held=S) + sample(dx=5, held=P | S) + sample(dx=-4),
    'constraint_box': devices(2) + constrain(0, 0, 100, 0, 100, 0, 0)
    + set_location(0, 95, 50, 0) + sample(dx=10) + sample(dx=10) + sample(dz=120)
    + set_location(0, 500, -20, 3) + sample() + constrain(0, 50, 10, 0, 100, 0, 0)
    + sample(dx=-1000) + sample(dx=20) + unconstrain(0) + sample(dx=1)
    + constrain(0, INT32_MIN, INT32_MAX, 0, 0, 0, 0) + set_location(0, INT32_MAX, 0, 0)
    + sample(dx=1),
    'constraint_all': devices(3) + constrain_all(-5, 5, -5, 5, 0, 0) + sample(dx=100)
    + sample(slot=2, dy=-100) + bytes([UNCONSTRAIN_ALL]) + sample(dx=100) + bytes([RESCAN, 2])
    + constrain_all(0, 0, 0, 0, 0, 0) + sample(slot=2, dx=1) + constrain(-1, 0, 0, 0, 0, 0, 0)
    + constrain(24, 0, 0, 0, 0, 0, 0),
    'wrap_around': devices(2) + sample(dx=INT32_MAX) + sample(dx=1)
    + sample(dy=INT32_MIN) + sample(dy=-1) + sample(dz=INT32_MAX, held=P)
    + sample(dz=INT32_MAX, held=P) + sample(dx=INT32_MIN, dy=INT32_MIN, dz=2)
    + set_location(0, INT32_MIN, INT32_MAX, -1) + sample(dx=-1, dy=1, dz=1),
    'click_span': devices(2) + set_span(2**32 + 500) + bytes([GET_SPAN]) + click() + click()
    + set_span(2**31) + click() + click() + set_span(-1) + set_span(0) + click() + click()
    + set_span(500) + click() + clock(2**32) + click() + clock(2**40) + sample(held=P)
    + clock(2**32 - 1) + sample(),
    'many_mice': devices(5) + click(slot=3) + sample(slot=24, dx=3, held=P, noise=0x7f)
    + sample(slot=24, dx=-3) + bytes([RESCAN, 25]) + click(slot=24) + devices(1)
    + bytes([SLOT_COUNT]) + v32(INT32_MAX) + constrain_all(1, 1, 1, 1, 1, 1)
    + sample(slot=24) + bytes([SLOT_COUNT]) + v32(-1) + devices(1) + sample(slot=4, held=8),
    'nested_settings': devices(3) + nested(sample(dx=1), 0, set_location(0, 1000, 1000, 1000))
    + sample(dx=1) + nested(sample(held=P), 0, set_location(1, 7, 7, 7)) + sample(slot=2, dx=1)
    + nested(sample(), 1, constrain(0, 0, 0, 0, 0, 0, 0)) + sample(dx=5),
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
