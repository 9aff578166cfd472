"""The page as a user meets it in a real browser: pointer-lock motion, drags and keys sent
through the browser steer the picture exactly as the same input scripted in rad-headless does;
Stop ends the run with the report; a bad model file shows the loader's message; a dropped file
runs; the picture keeps its shape; nothing is fetched from anywhere but the site."""

import os
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import web_support
from web_support import HeadlessRun, decode_frame, widened_palette


def terminal_text(output):
    """What the panel shows for the program's output: after a carriage return the next
    characters replace the line."""
    lines = [""]
    returned = False
    for character in output:
        if character == "\n":
            lines.append("")
            returned = False
        elif character == "\r":
            returned = True
        else:
            if returned:
                lines[-1] = ""
            returned = False
            lines[-1] += character
    return "\n".join(lines)


class PageInput(web_support.PageTestCase):
    def setUp(self):
        self.shipped = os.path.join(web_support.setting("RAD_MODELS_DIR"), "rad.3d")
        self.open_page()
        self.canvas = self.driver.find_element(By.ID, "screen")

    def hold_pointer(self):
        ActionChains(self.driver).move_to_element(self.canvas).click().perform()
        self.wait_for("return window.radTest.state().pointerHeld", "the pointer was not held")

    def step(self, count):
        frame = self.call_hook("step", count)
        self.assertNotIn("ended", frame, "the run ended early")
        return frame

    def test_browser_input_steers_as_the_same_input_scripted(self):
        self.assertEqual(self.call_hook("startHeld"), 0, self.panel_text())
        seen = {5: self.step(5)}
        self.hold_pointer()
        # Frame 6: motion alone moves the light.
        ActionChains(self.driver).move_by_offset(30, -12).perform()
        seen[6] = self.step(1)
        # Frame 7: a left drag turns the object; frame 8 reads the button released.
        ActionChains(self.driver).click_and_hold().move_by_offset(40, 10).perform()
        seen[7] = self.step(1)
        ActionChains(self.driver).release().perform()
        seen[8] = self.step(1)
        # Frame 9: a right drag shifts it.
        right = ActionBuilder(self.driver)
        right.pointer_action.pointer_down(MouseButton.RIGHT).move_by(-25, 18)
        right.perform()
        seen[9] = self.step(1)
        right = ActionBuilder(self.driver)
        right.pointer_action.pointer_up(MouseButton.RIGHT)
        right.perform()
        # Frames 10 to 12: a key, then an extended key as 0 and its scan code.
        ActionChains(self.driver).send_keys("q").perform()
        seen[10] = self.step(1)
        ActionChains(self.driver).send_keys(Keys.ARROW_UP).perform()
        seen[12] = self.step(2)
        ActionChains(self.driver).send_keys("4").perform()
        seen[16] = self.step(4)
        self.driver.save_screenshot(os.path.join(web_support.scratch_folder("screenshot"),
                                                 "input.png"))
        # While the pointer is held, the key left of 1 is the program's Escape.
        ActionChains(self.driver).send_keys("`").perform()
        self.assertEqual(self.call_hook("step", 1).get("ended"), True)
        self.wait_for("return window.radTest.panelText().includes('of the faces are visible')",
                      "no report after the run ended")
        self.assertIn("Frames:        17\n", self.panel_text())

        script = ("6 move 30 -12\n7 buttons 1\n7 move 40 10\n8 buttons 0\n"
                  "9 buttons 2\n9 move -25 18\n10 buttons 0\n10 key 113\n"
                  "11 key 0\n11 key 72\n13 key 52\n")
        scripted = HeadlessRun(self.shipped, script, frames=17, name="scripted")
        still = HeadlessRun(self.shipped, None, frames=17, name="still")
        self.assertEqual(scripted.status, 0, scripted.errors)
        for number, frame in seen.items():
            with self.subTest(frame=number):
                self.assertEqual(frame["number"], number)
                pixels, colour_table = decode_frame(frame)
                _, expected, palette = scripted.frame(number)
                self.assertEqual(widened_palette(colour_table), palette)
                self.assertEqual(pixels, expected)
                # Before the first input the picture is the one without input; after it, not.
                _, unsteered, _ = still.frame(number)
                if number == 5:
                    self.assertEqual(pixels, unsteered)
                else:
                    self.assertNotEqual(pixels, unsteered)

    def test_keys_reach_the_program_as_dos_characters(self):
        self.assertEqual(self.call_hook("startHeld"), 0, self.panel_text())
        # Focused without a click, so the pointer stays free.
        self.driver.execute_script("arguments[0].focus()", self.canvas)
        ctrl = Keys.CONTROL  # held around the key: Ctrl with a letter is its control code
        cases = [
            ("a", [97]), ("A", [65]), ("1", [49]), ("#", [35]), ("\u00e9", [233]),
            ("\u20ac", []),  # no byte for it in the program's character set
            (Keys.ENTER, [13]), (Keys.BACKSPACE, [8]), (Keys.TAB, [9]),
            (Keys.ARROW_UP, [0, 0x48]), (Keys.ARROW_DOWN, [0, 0x50]), (Keys.ARROW_LEFT, [0, 0x4B]),
            (Keys.ARROW_RIGHT, [0, 0x4D]), (Keys.HOME, [0, 0x47]), (Keys.END, [0, 0x4F]),
            (Keys.PAGE_UP, [0, 0x49]), (Keys.PAGE_DOWN, [0, 0x51]), (Keys.INSERT, [0, 0x52]),
            (Keys.DELETE, [0, 0x53]), (Keys.F1, [0, 0x3B]), (Keys.F10, [0, 0x44]),
            (Keys.F12, [0, 0x86]), (Keys.SHIFT, []), ((ctrl, "a"), [1]), ((ctrl, "Z"), [26]),
            ("`", [96]),  # the pointer is free: the key types its own character
        ]
        for keys, expected in cases:
            with self.subTest(keys=repr(keys)):
                before = len(self.call_hook("state")["typed"])
                actions = ActionChains(self.driver)
                if isinstance(keys, tuple):
                    actions.key_down(keys[0]).send_keys(keys[1]).key_up(keys[0])
                else:
                    actions.send_keys(keys)
                actions.perform()
                typed = self.call_hook("state")["typed"]
                self.assertEqual(typed[before:], expected)
        self.assertFalse(self.call_hook("state")["pointerHeld"])
        # Escape, with the pointer free, is the program's; with the pointer held, ` is.
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertEqual(self.call_hook("state")["typed"][-1], 27)
        self.hold_pointer()
        ActionChains(self.driver).send_keys("`").perform()
        self.assertEqual(self.call_hook("state")["typed"][-2:], [27, 27])

    def test_stop_ends_the_run_with_the_report(self):
        self.wait_for("return window.radTest.state().frames > 20", "no frames ran")
        stop = self.driver.find_element(By.ID, "stop")
        self.assertTrue(stop.is_enabled())
        stop.click()
        self.wait_for("return !window.radTest.state().running", "Stop did not end the run")
        text = self.panel_text()
        lines = text.split("\n")
        frames_line = next((line for line in lines if line.startswith("Frames:        ")), None)
        self.assertIsNotNone(frames_line, text)
        self.assertGreater(int(frames_line.split()[1]), 20)
        self.assertTrue(any(line.startswith("elapsed time   ") and line.endswith(" seconds")
                            for line in lines), text)
        self.assertTrue(any(line.startswith("average fps    ") for line in lines), text)
        self.assertRegex(text, r"\n\d+\.\d\d% of the faces are visible\n")
        self.assertIn("exit status 0", text)
        self.assertFalse(stop.is_enabled())

    def test_escape_ends_the_run_when_the_pointer_is_free(self):
        self.wait_for("return window.radTest.state().frames > 5", "no frames ran")
        self.canvas.click()
        self.driver.execute_script("document.exitPointerLock()")
        self.wait_for("return !window.radTest.state().pointerHeld", "the pointer stayed held")
        time.sleep(0.3)  # past the moment in which Escape still belongs to the browser
        self.canvas.send_keys(Keys.ESCAPE)
        self.wait_for("return window.radTest.panelText().includes('of the faces are visible')",
                      "Escape did not end the run")

    def test_bad_model_files_show_the_loaders_message(self):
        fixtures = os.path.join(web_support.setting("RAD_FIXTURES_DIR"), "object")
        chooser = self.driver.find_element(By.ID, "model-file")
        for name in ["bad_vertex_text.3d", "bad_header_text.3d", "bad_face_index.3d",
                     "bad_empty.3d", "degenerate.3d"]:
            with self.subTest(model=name):
                path = os.path.join(fixtures, name)
                desktop = HeadlessRun(path, None, name="bad")
                self.assertEqual(desktop.status, 1, desktop.output)
                chooser.send_keys(path)
                self.wait_for(f"return window.radTest.panelText().includes('model: {name}') && "
                              "window.radTest.panelText().includes('exit status')",
                              f"{name} did not end with a message")
                text = self.panel_text()
                # The panel shows both streams as they come, as a terminal does.
                self.assertIn(terminal_text(desktop.output + desktop.errors), text)
                self.assertIn("exit status 1", text)
                self.assertFalse(self.call_hook("state")["running"])

    def test_dropped_file_runs(self):
        cube = os.path.join(web_support.setting("RAD_FIXTURES_DIR"), "scene", "cube.3d")
        self.driver.execute_script(
            """const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
               const transfer = new DataTransfer();
               transfer.items.add(new File([bytes], 'cube.3d'));
               const stage = document.getElementById('stage');
               stage.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true }));
               stage.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));""",
            web_support.model_base64(cube))
        self.wait_for("return window.radTest.panelText().includes('model: cube.3d') && "
                      "window.radTest.state().frames > 10", "the dropped cube did not run")
        self.assertIn("Load Object rad.3d\n", self.panel_text())
        self.assertIn("read face 11", self.panel_text())
        # The cube, a few hundred pixels at its distance, is on the screen.
        frame = self.step(1)
        pixels, _ = decode_frame(frame)
        self.assertGreater(sum(1 for p in pixels if p != 0), 300)

    def test_picture_shape_follows_the_choice(self):
        def ratio():
            return self.driver.execute_script(
                "const r = document.getElementById('screen').getBoundingClientRect();"
                "return r.height / r.width")
        self.assertAlmostEqual(ratio(), 200 / 320, places=2)
        self.driver.find_element(By.CSS_SELECTOR, "#aspect option[value='4-3']").click()
        self.assertAlmostEqual(ratio(), 3 / 4, places=2)
        rendering = self.driver.execute_script(
            "return getComputedStyle(document.getElementById('screen')).imageRendering")
        self.assertEqual(rendering, "pixelated")

    def test_nothing_comes_from_outside_the_site(self):
        self.wait_for("return window.radTest.state().frames > 5", "no frames ran")
        origin = self.server.url("")
        names = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map((e) => e.name)")
        self.assertTrue(names)
        for name in names:
            self.assertTrue(name.startswith(origin), name)


if __name__ == "__main__":
    web_support.main()
