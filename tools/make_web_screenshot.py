#!/usr/bin/env python3
"""The README's pictures of the web view: a real-time scan of the demo recording with
--http, opened in headless Chromium at a laptop's and a phone's size once the list holds
the chirp's coincidence and event with their check files.

    tools/make_web_screenshot.py [BINARY]   (default: build/release/sonotrace)

Writes docs/web_view.png and docs/web_view_phone.png.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
from headless_chromium import HeadlessChromium  # noqa: E402

SOUNDS = ["chirp", "buzz", "hiss", "warble", "rumble"]


def main():
    program = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else
                               os.path.join(SOURCE, "build", "release", "sonotrace"))
    work = tempfile.mkdtemp(prefix="sonotrace-web-shot-")
    run = None
    try:
        subprocess.run([os.path.join(SOURCE, "tools", "make_demo.sh"), work], check=True)
        for number, name in enumerate(SOUNDS, 1):
            subprocess.run([program, "--dir=" + work, "--import-pattern=%d" % number,
                            "--from=" + os.path.join(work, "sounds", name + ".wav"),
                            "--remark=" + name.capitalize()], check=True,
                           stdout=subprocess.DEVNULL)
        # The demo recording holds the chirp at 4 s and the hiss at 15 s.
        run = subprocess.Popen([program, "--input=recording.wav", "--headless", "--realtime",
                                "--http=127.0.0.1:0", "/i", "/c", "/p1,2,3,4,5"], cwd=work,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        line = run.stderr.readline().decode()
        port = re.search(r"http://127\.0\.0\.1:(\d+)/", line).group(1)
        url = "http://127.0.0.1:%s/" % port
        ready = ("document.querySelectorAll('#records li.coincidence audio[data-loaded=yes]')"
                 ".length >= 2 && document.querySelectorAll('#records li.event audio"
                 "[data-loaded=yes]').length >= 1")
        for name, width, height in [("web_view.png", 1280, 800), ("web_view_phone.png", 390, 1300)]:
            with HeadlessChromium(width, height) as browser:
                # The window has a minimum width; the page is laid out as on the device.
                browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                             deviceScaleFactor=1, mobile=width < 600)
                browser.open(url)
                if not browser.wait_for(ready, 40):
                    raise RuntimeError("the list did not fill in time")
                time.sleep(0.6)  # the next frame
                with open(os.path.join(SOURCE, "docs", name), "wb") as f:
                    f.write(browser.screenshot())
    finally:
        if run and run.poll() is None:
            run.terminate()
            run.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
