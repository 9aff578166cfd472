#!/usr/bin/python3
"""Size and speed of the browser page, run by hand (never by the tests):

  bench/web/page_bench.py [--frames N] [--build build] [--site build-web/site]

Prints the sizes of rad.wasm and rad.js, raw and gzip-compressed (level 9, as a server would
send them), and the frame rate of the shipped model three ways: rad-headless on the desktop, the
page's module running frames back to back in headless Chromium, and the page as a user sees it
(frames for a 12 ms budget in every animation callback). Each rate is the program's own report
("average fps") or the page's counter over a few seconds. Build both first: scripts/build-web and
the Release tree (scripts/test builds both).
"""

import argparse
import gzip
import os
import re
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(top, "tests", "web"))
import web_support  # noqa: E402  (the tests' server and browser start-up)


def size_line(path):
    with open(path, "rb") as file:
        data = file.read()
    packed = len(gzip.compress(data, compresslevel=9))
    return f"{os.path.basename(path):10} {len(data):9,} bytes, {packed:9,} gzip"


def report_fps(output):
    match = re.search(r"^average fps    ([0-9.]+)$", output, re.MULTILINE)
    if not match:
        sys.exit(f"page_bench: no frame rate in the report:\n{output}")
    return float(match.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=int, default=20000)
    parser.add_argument("--build", default=os.path.join(top, "build"))
    parser.add_argument("--site", default=os.path.join(top, "build-web", "site"))
    arguments = parser.parse_args()
    headless = os.path.join(arguments.build, "rad-headless")
    for needed in [headless, os.path.join(arguments.site, "rad.wasm")]:
        if not os.path.exists(needed):
            sys.exit(f"page_bench: {needed} is missing; run scripts/build-web and scripts/test")
    model = os.path.join(top, "models", "rad.3d")
    work = tempfile.mkdtemp(prefix="rad-page-bench-")

    print("sizes")
    for name in ["rad.wasm", "rad.js"]:
        print("  " + size_line(os.path.join(arguments.site, name)))

    os.symlink(model, os.path.join(work, "rad.3d"))
    native = subprocess.run([headless, "--frames", str(arguments.frames)], cwd=work,
                            capture_output=True, text=True, check=True)
    native_fps = report_fps(native.stdout)

    server = web_support.SiteServer(arguments.site)
    driver = web_support.start_browser(tempfile.mkdtemp(prefix="profile-", dir=work))
    try:
        driver.get(server.url())
        while not driver.execute_script("return window.radTest !== undefined"):
            time.sleep(0.05)
        page = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               window.radTest.run(arguments[0]).then(done, (e) => done({ error: String(e) }));""",
            {"model": web_support.model_base64(model), "script": "", "frames": arguments.frames,
             "ticksPerFrame": None, "every": arguments.frames + 1})
        if "error" in page:
            sys.exit(f"page_bench: the page's run failed: {page['error']}")
        page_fps = report_fps(page["output"])
        # The page as a user has it: the shipped model animating, measured over five seconds.
        driver.get(server.url())
        while not driver.execute_script(
                "return window.radTest !== undefined && window.radTest.state().frames > 0"):
            time.sleep(0.05)
        time.sleep(1)
        first = driver.execute_script("return [performance.now(), window.radTest.state().frames]")
        time.sleep(5)
        last = driver.execute_script("return [performance.now(), window.radTest.state().frames]")
        live_fps = (last[1] - first[1]) * 1000.0 / (last[0] - first[0])
    finally:
        driver.quit()
        server.stop()

    print(f"frame rate of the shipped model ({arguments.frames} frames)")
    print(f"  rad-headless             {native_fps:10.1f} frames a second")
    print(f"  page, frames back to back {page_fps:9.1f} frames a second  "
          f"({100.0 * page_fps / native_fps:.0f} % of rad-headless)")
    print(f"  page, animating          {live_fps:10.1f} frames a second  "
          f"({100.0 * live_fps / native_fps:.0f} % of rad-headless)")


if __name__ == "__main__":
    main()
