#!/usr/bin/env python3
"""The picture reading and comparison of capture_test.py: a decoder fault or a
comparison that lets everything through would make every capture test pass."""
import os
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402


def paeth(left, up, corner):
    guess = left + up - corner
    pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
    return left if pa <= pb and pa <= pc else up if pb <= pc else corner


def encode_png(width, height, pixels, channels, filters):
    """pixels: rows of channel bytes; row y uses filters[y % len(filters)]."""
    raw, previous = bytearray(), bytearray(width * channels)
    for y, row in enumerate(pixels):
        kind = filters[y % len(filters)]
        out = bytearray()
        for i, value in enumerate(row):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            predictor = [0, left, up, (left + up) >> 1, paeth(left, up, corner)][kind]
            out.append((value - predictor) & 0xFF)
        raw += bytes([kind]) + out
        previous = bytearray(row)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    colour = 2 if channels == 3 else 6
    return (capture_test.PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def picture(width, height, colour):
    return width, height, [bytes(colour) * width for _ in range(height)]


class ReadPngTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    def test_every_row_filter_decodes_to_the_pixels_written(self):
        # A gradient with noise, so each predictor sees different neighbours.
        width, height = 7, 10
        rgb = [bytes(((x * 37 + y * 11 + c * 5 + (x * y) % 13) * 7) & 0xFF for x in range(width) for c in range(3))
               for y in range(height)]
        # Both decoders: libpng's (which the suite's checks use, so it must
        # load here) and the one in Python that takes over without it.
        self.assertIsNotNone(png_pixels._libpng(), "libpng16 did not load")
        for decoder in ("libpng", "python"):
            for channels in (3, 4):
                pixels = rgb if channels == 3 else [
                    bytes(b for x in range(width) for b in row[x * 3:x * 3 + 3] + bytes([200])) for row in rgb
                ]
                data = encode_png(width, height, pixels, channels, [0, 1, 2, 3, 4])
                loaded = png_pixels._library[:]
                if decoder == "python":
                    png_pixels._library[:] = [None]
                try:
                    got = capture_test.read_png(self.path("filters%d.png" % channels, data))
                finally:
                    png_pixels._library[:] = loaded
                self.assertEqual(got, (width, height, rgb), "%s, %d channels" % (decoder, channels))

    def test_what_it_writes_reads_back(self):
        original = (3, 2, [bytes([1, 2, 3, 4, 5, 6, 7, 8, 9]), bytes([250, 251, 252, 0, 0, 0, 9, 9, 9])])
        path = os.path.join(self.folder.name, "written.png")
        capture_test.write_png(path, *original)
        self.assertEqual(capture_test.read_png(path), original)

    def test_bad_files_are_refused(self):
        good = encode_png(2, 2, [bytes(6), bytes(6)], 3, [0])
        idat = good.index(b"IDAT") - 4
        (length,) = struct.unpack(">I", good[idat:idat + 4])

        def with_pixel_data(raw):
            body = zlib.compress(raw)
            return (good[:idat] + struct.pack(">I", len(body)) + b"IDAT" + body +
                    struct.pack(">I", zlib.crc32(b"IDAT" + body) & 0xFFFFFFFF) + good[idat + 12 + length:])

        # The last two are refused by libpng and then by the decoder here.
        cases = {
            "not a png": b"GIF89a" + bytes(20),
            "truncated": good[:40],
            "sixteen bits": good.replace(struct.pack(">IIBB", 2, 2, 8, 2), struct.pack(">IIBB", 2, 2, 16, 2)),
            "an unknown row filter": with_pixel_data(b"\x07" + bytes(6) + b"\x00" + bytes(6)),
            "too few pixels": with_pixel_data(b"\x00" + bytes(6)),
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(capture_test.PictureError):
                    capture_test.read_png(self.path(name.replace(" ", "_") + ".png", data))


class CompareTest(unittest.TestCase):
    def test_tolerance_and_fraction(self):
        reference = picture(100, 10, [100, 100, 100])  # 1000 pixels: 2 may differ at 0.002

        def with_pixels(count, delta):
            rows = [bytearray(row) for row in reference[2]]
            for i in range(count):
                rows[i // 100][(i % 100) * 3 + 1] += delta
            return 100, 10, [bytes(row) for row in rows]

        cases = [
            ("identical", reference, True),
            ("every pixel within the tolerance", with_pixels(1000, 8), True),
            ("two pixels past it", with_pixels(2, 9), True),
            ("three pixels past it", with_pixels(3, 9), False),
            ("another size", picture(100, 11, [100, 100, 100]), False),
        ]
        for name, actual, wanted in cases:
            with self.subTest(name):
                matches, text, _ = capture_test.compare(actual, reference, 8, 0.002)
                self.assertEqual(matches, wanted, text)

    def test_the_diff_marks_the_differing_pixels(self):
        reference = picture(4, 1, [90, 30, 60])
        actual = (4, 1, [bytes([90, 30, 60, 90, 30, 60, 0, 30, 60, 90, 30, 60])])
        matches, _, diff = capture_test.compare(actual, reference, 8, 0.0)
        self.assertFalse(matches)
        self.assertEqual(diff, [bytes([30, 10, 20, 30, 10, 20, 255, 0, 0, 30, 10, 20])])


if __name__ == "__main__":
    unittest.main()
