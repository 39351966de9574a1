"""The block record of a volume file, for tests that damage or forge records on purpose.

HEADER unpacks the 32-byte header: signature, version, generation, block number, method,
page count, data length, checksum, its complement, file time, attribute, file size, drive
letter, path length. checksum(header, path, data) is the sum a sound record carries.
"""
import struct

HEADER = struct.Struct("<HBHiBBHIIIBiBB")


def s16(x):
    x &= 0xFFFF
    return x - 0x10000 if x & 0x8000 else x


def s8(x):
    x &= 0xFF
    return x - 0x100 if x & 0x80 else x


def checksum(h, path, data):
    sig, ver, gen, blk, meth, pc, dl, _, _, ft, at, fs, dr, pl = h
    s = gen + s16(sig + ver) + blk + s8(meth) + pc + dl + at + dr + pl + ft + fs + sum(path)
    for i in range(0, len(data) - 1, 2):
        s += s16(data[i] | (data[i + 1] << 8))
    if len(data) % 2:
        s += data[-1]
    return s & 0xFFFFFFFF
