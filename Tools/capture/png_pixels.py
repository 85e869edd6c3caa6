"""Reads the pixels of an 8-bit RGB or RGBA, non-interlaced PNG: the pictures
the player writes (screenshots, captures) and the reviewed references.

The pixels are decoded by libpng (through its simplified reading interface)
when the library loads and the file holds nothing but its header, pixel data
and end: the checks read hundreds of screenshots per suite, and undoing the
row filters byte by byte here took most of some runs' checking time. Any
other file, and any file libpng refuses, is decoded here instead, so a
damaged file reports the same faults either way.
"""
import ctypes
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(Exception):
    pass


class _Image(ctypes.Structure):
    # libpng's png_image, version 1.
    _fields_ = [("opaque", ctypes.c_void_p), ("version", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("format", ctypes.c_uint32), ("flags", ctypes.c_uint32),
                ("colormap_entries", ctypes.c_uint32), ("warning_or_error", ctypes.c_uint32),
                ("message", ctypes.c_char * 64)]


_IMAGE_VERSION = 1
_FORMAT_RGB, _FORMAT_RGBA = 2, 3  # PNG_FORMAT_FLAG_COLOR, with PNG_FORMAT_FLAG_ALPHA
_PLAIN_CHUNKS = {b"IHDR", b"IDAT", b"IEND"}
_library = []


def _libpng():
    """The loaded library, or None (looked up once per process)."""
    if not _library:
        try:
            library = ctypes.CDLL("libpng16.so.16")
            library.png_image_begin_read_from_memory.argtypes = [ctypes.POINTER(_Image), ctypes.c_void_p,
                                                                 ctypes.c_size_t]
            library.png_image_finish_read.argtypes = [ctypes.POINTER(_Image), ctypes.c_void_p, ctypes.c_void_p,
                                                      ctypes.c_int32, ctypes.c_void_p]
            library.png_image_free.argtypes = [ctypes.POINTER(_Image)]
            _library.append(library)
        except (OSError, AttributeError):
            _library.append(None)
    return _library[0]


def _decode_with_libpng(data, width, height, channels):
    """The pixel bytes, or None when libpng is missing or refuses the file."""
    library = _libpng()
    if library is None:
        return None
    image = _Image(version=_IMAGE_VERSION)
    try:
        if not library.png_image_begin_read_from_memory(ctypes.byref(image), data, len(data)):
            return None
        if image.width != width or image.height != height:
            return None
        # The file's own layout: asking for RGB from RGBA would blend the
        # alpha away instead of dropping it.
        image.format = _FORMAT_RGB if channels == 3 else _FORMAT_RGBA
        pixels = ctypes.create_string_buffer(width * height * channels)
        if not library.png_image_finish_read(ctypes.byref(image), None, pixels, width * channels, None):
            return None
        return pixels.raw
    finally:
        library.png_image_free(ctypes.byref(image))


def _unfilter(raw, width, height, channels):
    stride = width * channels
    out, previous, at = bytearray(), bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        # Each filter undone on its own: a loop that tested the filter for
        # every byte took twice as long.
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            # The first pixel has no left or corner neighbour: its predictor
            # is the byte above.
            for i in range(channels):
                line[i] = (line[i] + previous[i]) & 0xFF
            for i in range(channels, stride):
                left, up, corner = line[i - channels], previous[i], previous[i - channels]
                pa, pb, pc = abs(up - corner), abs(left - corner), abs(left + up - 2 * corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        elif kind != 0:
            raise PngError("unknown row filter %d" % kind)
        out += line
        previous = line
    return bytes(out)


def read(path):
    """(width, height, channels, pixels): the rows' bytes top to bottom, each
    width * channels long; PngError names what is wrong with the file."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != SIGNATURE:
        raise PngError(path + " is not a PNG")
    at, idat, header, kinds = 8, [], None, set()
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise PngError(path + " is truncated")
        kinds.add(kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise PngError(path + " has no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise PngError("%s: unsupported PNG layout (depth %d, colour type %d, interlace %d)" %
                       (path, depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    pixels = _decode_with_libpng(data, width, height, channels) if kinds <= _PLAIN_CHUNKS else None
    if pixels is None:
        try:
            raw = zlib.decompress(b"".join(idat))
        except zlib.error as error:
            raise PngError("%s: %s" % (path, error))
        if len(raw) < height * (width * channels + 1):
            raise PngError(path + " has too few pixels")
        try:
            pixels = _unfilter(raw, width, height, channels)
        except PngError as error:
            raise PngError("%s: %s" % (path, error))
    return width, height, channels, pixels


def rgb_rows(width, height, channels, pixels):
    """The rows as bytes of red, green and blue (alpha dropped)."""
    stride = width * channels
    rows = []
    for y in range(height):
        line = pixels[y * stride:(y + 1) * stride]
        if channels == 4:
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[0::4], line[1::4], line[2::4]
            line = bytes(rgb)
        rows.append(line)
    return rows


def sampled_counts(path, step, tests):
    """For each test (r, g, b) -> bool, the pixels of the picture at path that
    pass it, looking at every step-th pixel in each direction and counting
    each one step * step times."""
    width, height, channels, pixels = read(path)
    rows = rgb_rows(width, height, channels, pixels)
    counts = [0] * len(tests)
    for y in range(0, height, step):
        row = rows[y]
        for x in range(0, width * 3, 3 * step):
            r, g, b = row[x], row[x + 1], row[x + 2]
            for i, test in enumerate(tests):
                if test(r, g, b):
                    counts[i] += 1
    return [found * step * step for found in counts]


def near_colour(colour, tolerance):
    """A test for sampled_counts: each channel within tolerance of colour's."""
    cr, cg, cb = colour
    return lambda r, g, b: abs(r - cr) <= tolerance and abs(g - cg) <= tolerance and abs(b - cb) <= tolerance
