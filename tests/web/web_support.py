"""What the page's tests share: the site served on 127.0.0.1 from this process, a fresh headless
Chromium driven through chromedriver, rad-headless runs in scratch folders, and a reader for the
palette PNGs rad-headless dumps. Everything it starts it stops; it writes only inside the scratch
folder it is given.

Settings come from the environment (tests/CMakeLists.txt sets them):
  RAD_WEB_SITE      the built site (build-web/site)
  RAD_HEADLESS      rad-headless
  RAD_CONVERT       rad-convert
  RAD_FIXTURES_DIR  tests/fixtures
  RAD_MODELS_DIR    models
  RAD_WEB_WORK      a scratch folder of this test's own
  RAD_CHROMIUM      the browser (default: chromium, then chromium-browser, on PATH)
  RAD_CHROMEDRIVER  its driver (default: chromedriver on PATH)
"""

import base64
import functools
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:  # the message names the package to install, not a stack trace
    sys.exit("web tests: the Python selenium module is missing; install python3-selenium "
             "(scripts/setup.sh does) and run with Debian's /usr/bin/python3")

SCREEN_WIDTH = 320
SCREEN_HEIGHT = 200


def setting(name):
    value = os.environ.get(name, "")
    if not value:
        sys.exit(f"web tests: {name} is not set (tests/CMakeLists.txt sets it for ctest)")
    return value


def find_program(variable, names):
    chosen = os.environ.get(variable, "")
    if chosen:
        if not os.access(chosen, os.X_OK):
            sys.exit(f"web tests: {variable} names {chosen}, which is not an executable")
        return chosen
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"web tests: none of {', '.join(names)} is on PATH; install chromium and "
             f"chromium-driver (scripts/setup.sh does) or set {variable}")


def scratch_folder(name):
    """An empty folder for one test, inside this test program's own scratch folder."""
    work = setting("RAD_WEB_WORK")
    os.makedirs(work, exist_ok=True)
    return tempfile.mkdtemp(prefix=name + "-", dir=work)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class SiteServer:
    """The site folder over HTTP on 127.0.0.1 and a port the system picks."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path="index.html"):
        return f"http://127.0.0.1:{self.httpd.server_port}/{path}"

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = find_program("RAD_CHROMIUM", ["chromium", "chromium-browser"])
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1100,1300", f"--user-data-dir={profile}"]:
        options.add_argument(argument)
    # Chromium's sandbox refuses to start as root; users are not root and keep it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(find_program("RAD_CHROMEDRIVER", ["chromedriver"]))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(300)
    return driver


class PageTestCase(unittest.TestCase):
    """One server and one browser for all tests of a class; every test loads the page anew."""

    @classmethod
    def setUpClass(cls):
        cls.site = setting("RAD_WEB_SITE")
        if not os.path.isfile(os.path.join(cls.site, "index.html")):
            raise unittest.SkipTest(f"no page built in {cls.site}; run scripts/build-web")
        cls.server = SiteServer(cls.site)
        cls.profile = scratch_folder("profile")
        try:
            cls.driver = start_browser(cls.profile)
        except Exception:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()

    def open_page(self):
        self.driver.get(self.server.url())
        self.wait_for("return window.radTest !== undefined", "the page's script did not start")

    def wait_for(self, condition, message, timeout=30):
        """Polls a script expression in the page until it is true."""
        import time
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.driver.execute_script(condition):
                return
            time.sleep(0.05)
        self.fail(f"{message} within {timeout} s; the panel says:\n{self.panel_text()}")

    def panel_text(self):
        return self.driver.execute_script(
            "return window.radTest ? window.radTest.panelText() : document.body.innerText")

    def call_hook(self, name, *arguments):
        """Runs window.radTest[name](...arguments) and waits for its promise."""
        result = self.driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               const name = arguments[0];
               Promise.resolve()
                   .then(() => window.radTest[name](...Array.from(arguments).slice(1, -1)))
                   .then(done, (error) => done({ exception: String(error && error.stack || error) }));""",
            name, *arguments)
        if isinstance(result, dict) and "exception" in result:
            self.fail(f"radTest.{name} failed in the page: {result['exception']}")
        return result


def read_palette_png(path):
    """The palette indices (320 × 200 bytes, top row first) and the 8-bit palette of an 8-bit
    palette PNG as rad-headless writes it."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    position = 8
    header = None
    palette = b""
    compressed = b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None or header[2:5] != (8, 3, 0) or header[6] != 0:
        raise ValueError(f"{path} is not an 8-bit palette PNG without interlacing")
    width, height = header[0], header[1]
    raw = zlib.decompress(compressed)
    pixels = bytearray(width * height)
    previous = bytearray(width)
    stride = width + 1
    for row in range(height):
        kind = raw[row * stride]
        line = bytearray(raw[row * stride + 1:(row + 1) * stride])
        for x in range(width):
            left = line[x - 1] if x > 0 else 0
            up = previous[x]
            corner = previous[x - 1] if x > 0 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - corner))
                predictor = (left, up, corner)[distances.index(min(distances))]
                line[x] = (line[x] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: unknown PNG row filter {kind}")
        pixels[row * width:(row + 1) * width] = line
        previous = line
    return (width, height), bytes(pixels), palette


def widened_palette(colour_table):
    """The page's 6-bit colour table widened to 8 bits as rad-headless's PNG palette is."""
    return bytes(((c << 2) | (c >> 4)) for c in colour_table)


def decode_frame(frame):
    return base64.b64decode(frame["pixels"]), base64.b64decode(frame["palette"])


def model_base64(path):
    with open(path, "rb") as file:
        return base64.b64encode(file.read()).decode("ascii")


class HeadlessRun:
    """rad-headless in a scratch folder with the model as rad.3d: its output, exit status and
    the dumped frames by number."""

    def __init__(self, model, script, frames=None, every=1, name="headless"):
        folder = scratch_folder(name)
        shutil.copyfile(model, os.path.join(folder, "rad.3d"))
        dumps = os.path.join(folder, "frames")
        os.mkdir(dumps)
        command = [setting("RAD_HEADLESS"), "--ticks-per-frame", "1", "--dump", dumps,
                   "--every", str(every)]
        if script is not None:
            script_path = os.path.join(folder, "input.txt")
            with open(script_path, "w") as file:
                file.write(script)
            command += ["--input", script_path]
        if frames is not None:
            command += ["--frames", str(frames)]
        completed = subprocess.run(command, cwd=folder, capture_output=True, timeout=300)
        self.status = completed.returncode
        self.output = completed.stdout.decode("latin-1")
        self.errors = completed.stderr.decode("latin-1")
        self.dumps = dumps

    def frame(self, number):
        return read_palette_png(os.path.join(self.dumps, f"frame-{number:06d}.png"))

    def frame_numbers(self):
        return sorted(int(name[6:12]) for name in os.listdir(self.dumps))


def main():
    # Each test program has a scratch folder of its own, emptied before it runs.
    work = setting("RAD_WEB_WORK")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # ctest reads unittest's closing lines; verbosity names every test as it runs.
    unittest.main(verbosity=2)
