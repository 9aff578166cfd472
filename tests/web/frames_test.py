"""The page's frames against rad-headless's: the same model and input script, run in the real
browser through the page's test hook and on the desktop, give the same palette indices and
colour table in every frame compared, the same printed output and the same exit status."""

import os
import subprocess

import web_support
from web_support import HeadlessRun, decode_frame, model_base64, widened_palette

# Light motion, left and right drags, both buttons, every key of the key table, upper case,
# an extended key (0 then its scan code) and keys typed faster than one a frame.
MIXED_SCRIPT = """\
2 move 37 -12
4 buttons 1
4 move 25 9
6 move -14 30
8 buttons 0
9 buttons 2
9 move 20 -15
11 buttons 3
11 move 40 40
12 buttons 4
12 move -9 3
13 buttons 0
14 type qwasyx
15 key 49
15 key 50
22 type 3434Q
30 key 0
30 key 72
32 move -60 25
"""

# Many poses: long drags, steps of every kind repeated, the focal length through a wide range
# (each step recomputes the frustum) and the camera pulled close.
POSES_SCRIPT = """\
1 buttons 1
1 move 170 -95
20 move -230 140
45 move 61 77
60 buttons 0
70 type qqqqqwwsssaayyyyyxx
100 type 3333333333333333
130 type 44444444444444444444444444444444
180 type 1111111111111111111
220 buttons 2
220 move -50 35
240 buttons 0
240 move 120 -80
260 type 22222222222
"""

DRAG_SCRIPT = """\
1 move 10 5
3 buttons 1
3 move -40 22
5 move 33 -18
7 buttons 0
8 buttons 2
8 move 15 25
10 buttons 0
12 type asxy
"""


class FramesMatchHeadless(web_support.PageTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        fixtures = web_support.setting("RAD_FIXTURES_DIR")
        cls.shipped = os.path.join(web_support.setting("RAD_MODELS_DIR"), "rad.3d")
        cls.cube = os.path.join(fixtures, "scene", "cube.3d")
        # A mesh converted from another format, as a user would bring one.
        cls.converted = os.path.join(web_support.scratch_folder("convert"), "ring.3d")
        subprocess.run([web_support.setting("RAD_CONVERT"), os.path.join(fixtures, "tools", "ring.stl"),
                        cls.converted], check=True, capture_output=True, timeout=60)

    def compare(self, model, script, frames, every=1):
        """Runs both and checks every compared frame, the output and the exit status."""
        desktop = HeadlessRun(model, script, frames=frames, every=every)
        self.assertEqual(desktop.status, 0, desktop.output + desktop.errors)
        self.open_page()
        page = self.call_hook("run", {"model": model_base64(model), "script": script,
                                      "frames": frames, "ticksPerFrame": "1", "every": every})
        self.assertNotIn("error", page, page.get("error"))
        numbers = [frame["number"] for frame in page["frames"]]
        self.assertEqual(numbers, desktop.frame_numbers())
        self.assertGreaterEqual(len(numbers), (frames or 1) // every)
        for frame in page["frames"]:
            pixels, colour_table = decode_frame(frame)
            size, expected_pixels, expected_palette = desktop.frame(frame["number"])
            self.assertEqual(size, (web_support.SCREEN_WIDTH, web_support.SCREEN_HEIGHT))
            self.assertEqual(widened_palette(colour_table), expected_palette,
                             f"colour table of frame {frame['number']}")
            if pixels != expected_pixels:
                differing = sum(1 for a, b in zip(pixels, expected_pixels) if a != b)
                self.fail(f"frame {frame['number']}: {differing} of 64000 pixels differ")
        self.assertEqual(page["output"], desktop.output)
        self.assertEqual(page["status"], desktop.status)
        return page

    def test_shipped_model_with_drags_and_keys(self):
        page = self.compare(self.shipped, MIXED_SCRIPT, frames=40)
        # Not a blank screen: the knot covers a good part of it in every frame.
        pixels, _ = decode_frame(page["frames"][-1])
        self.assertGreater(sum(1 for p in pixels if p != 0), 5000)

    def test_shipped_model_over_many_poses(self):
        self.compare(self.shipped, POSES_SCRIPT, frames=300, every=3)

    def test_cube_with_drags_and_keys(self):
        self.compare(self.cube, DRAG_SCRIPT, frames=30)

    def test_converted_mesh_with_drags_and_keys(self):
        self.compare(self.converted, DRAG_SCRIPT + "20 type 1q2w\n", frames=40)

    def test_run_without_script_ends_after_one_frame(self):
        page = self.compare(self.cube, None, frames=None)
        self.assertEqual([frame["number"] for frame in page["frames"]], [1])

    def test_script_refused_as_rad_headless_refuses_it(self):
        self.open_page()
        for line, message in [
            ("0 move 1 1", "is not a frame number"),
            ("3 jump 1", "unknown event 'jump'"),
            ("3 key 256", "key takes a character code from 0 to 255"),
        ]:
            with self.subTest(line=line):
                page = self.call_hook("run", {"model": model_base64(self.cube), "script": line + "\n",
                                              "frames": 5, "ticksPerFrame": "1"})
                self.assertIn(message, page.get("error", ""))
                self.assertEqual(page["frames"], [])


if __name__ == "__main__":
    web_support.main()
