#!/usr/bin/python3
"""`mossim serve` as a tester meets it in a real browser (headless Chromium through its WebDriver):
the page opens with the printed address (and nothing opens without its token), ELK's main menu is
opened and walked with the computer's keyboard, one case of elkplatformtests runs on a click and
its verdict and report link appear, the prompt fixture's question is answered with the device's
keys on the page - after the first page went away in the middle of the run, which goes on. Each
screen the page draws is compared, pixel for pixel, with the PNG `mossim --screenshot` writes for
the same moment. A picture of the page is left where --page-screenshot says (the README shows it).

Exit 77 (skipped) when Chromium, its driver or Selenium is missing; scripts/setup.sh installs them.
"""
import argparse
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import headless_chromium  # noqa: E402

SKIP = headless_chromium.SKIP
ELK_APPLET = "0x01075561"


def read_png_rgb(path):
    """The pixels of an 8-bit RGB PNG without interlacing (what --screenshot writes), as bytes."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0), "not 8-bit RGB: %s" % path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, out, prev = zlib.decompress(idat), width * 3, bytearray(), bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        prev = line
    return width, height, bytes(out)


CANVAS_RGB = """
var c = document.getElementById('screen');
var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
var s = '';
for (var i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
return [c.width, c.height, btoa(s)];
"""


def canvas_rgb(driver):
    w, h, rgb = driver.execute_script(CANVAS_RGB)
    return w, h, base64.b64decode(rgb)


def wait_for(what, condition, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def wait_for_screen(driver, png, what):
    """Waits until the page's canvas shows exactly the pixels of `png`."""
    expected = read_png_rgb(png)
    try:
        wait_for(what, lambda: canvas_rgb(driver) == expected, timeout=30)
    except AssertionError:
        w, h, got = canvas_rgb(driver)
        diff = sum(1 for i in range(0, min(len(got), len(expected[2])), 3) if got[i:i + 3] != expected[2][i:i + 3])
        raise AssertionError("%s: the page's screen (%dx%d) differs from %s in %d pixels"
                             % (what, w, h, png, diff))


def mossim(args, device, *rest, stdin=None):
    return subprocess.run([args.mossim, "--device", device] + list(rest), capture_output=True, text=True, input=stdin)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mossim", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--fixture-device", required=True)
    parser.add_argument("--page-screenshot")
    args = parser.parse_args()
    why = headless_chromium.missing()
    if why:
        print("SKIPPED: " + why)
        return SKIP
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    work = tempfile.mkdtemp(prefix="mossim-serve-")
    server = None
    drivers = []
    try:
        # The staged device with the prompt fixture beside its deliverables; the pictures to compare
        # with come from copies of it, run by the command line.
        device = os.path.join(work, "device")
        shutil.copytree(args.device, device, symlinks=True)
        shutil.copytree(os.path.join(args.fixture_device, "elkpromptfixture"),
                        os.path.join(device, "elkpromptfixture"), symlinks=True)

        def reference(name, *command, script=None):
            copy = os.path.join(work, "device-" + name)
            shutil.copytree(device, copy, symlinks=True)
            png = os.path.join(work, name + ".png")
            extra = []
            if script is not None:
                path = os.path.join(work, name + ".input")
                open(path, "w").write(script)
                extra = ["--input", path]
            run = mossim(args, copy, *command, *extra, "--screenshot", png)
            assert os.path.exists(png), run.stdout + run.stderr
            return png

        menu_png = reference("menu", "start", ELK_APPLET, script="command 3001\nkey DOWN\n")
        prompt_png = reference("prompt", "run", "elkpromptfixture", "-rs Prompt,Confirm")

        server = subprocess.Popen([args.mossim, "--device", device, "serve", "--reports", os.path.join(work, "reports")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = ""
        while "open http" not in line:
            line = server.stdout.readline()
            assert line, "mossim serve printed no address: " + server.stderr.read()
        url = re.search(r"(http://\S+)", line).group(1)
        base = url.split("/?")[0]

        # Without the token, nothing.
        for path in ["/", "/api/state", "/files/elkplatformtests/elkplatformtests.mif"]:
            try:
                urllib.request.urlopen(base + path)
                raise AssertionError(path + " was served without the token")
            except urllib.error.HTTPError as e:
                assert e.code == 403, (path, e.code)

        def browser():
            d = headless_chromium.start(os.path.join(work, "profile%d" % len(drivers)), "1280,1000")
            drivers.append(d)
            d.get(url)
            wait_for("the catalog", lambda: d.find_elements(By.CSS_SELECTOR, "button[data-case]"))
            return d

        def activity(d):
            return d.find_element(By.ID, "status").get_attribute("data-activity") or ""

        def run_case(d, deliverable, case):
            button = d.find_element(By.CSS_SELECTOR, "button[data-deliverable='%s'][data-case='%s']" % (deliverable, case))
            d.execute_script("arguments[0].closest('details').open = true", button)
            button.click()
            wait_for("the run of " + case, lambda: case in d.find_element(By.ID, "runTitle").text)

        def case_status(d, module, case):
            rows = d.find_elements(By.ID, "case-%s/%s" % (module, case))
            return rows[0].get_attribute("data-status") if rows else None

        driver = browser()
        # Start ELK by its class ID, then its main menu and one step down, from the keyboard. ELK
        # starts a run at once; with the clock held, the keys land before its first step, as the
        # script's do.
        # Recorded: the keys and a checkpoint become an input script that replays the session.
        driver.find_element(By.ID, "pause").click()
        wait_for("the clock to stop", lambda: driver.find_element(By.ID, "pause").is_selected())
        driver.find_element(By.ID, "record").click()
        wait_for("recording", lambda: driver.find_element(By.ID, "record").is_selected())
        driver.find_element(By.ID, "startClass").send_keys(ELK_APPLET)
        driver.find_element(By.CSS_SELECTOR, "#startForm button").click()
        wait_for("ELK", lambda: activity(driver) == "applet " + ELK_APPLET)
        device_box = driver.find_element(By.ID, "device")
        device_box.click()
        device_box.send_keys("m")
        device_box.send_keys(Keys.ARROW_DOWN)
        wait_for_screen(driver, menu_png, "ELK's main menu")
        device_box.send_keys("c")
        fetch_recording = ("const done = arguments[0]; fetch('/api/recording').then(r => r.text()).then(done)"
                           ".catch(e => done('fetch failed: ' + e));")
        wait_for("the checkpoint in the recording", lambda: "expect-text" in driver.execute_async_script(fetch_recording))
        recording = driver.execute_async_script(fetch_recording)
        for line in ("mossim start " + ELK_APPLET, "command 3001", "key DOWN"):
            assert line in recording, "the recording lacks %r:\n%s" % (line, recording)
        recorded = os.path.join(work, "recorded.in")
        open(recorded, "w").write(recording)
        replay_copy = os.path.join(work, "device-replay")
        shutil.copytree(device, replay_copy, symlinks=True)
        replay_png = os.path.join(work, "replay.png")
        replay = mossim(args, replay_copy, "start", ELK_APPLET, "--input", recorded, "--screenshot", replay_png)
        assert "does not show" not in replay.stdout + replay.stderr, replay.stdout + replay.stderr
        assert read_png_rgb(replay_png) == read_png_rgb(menu_png), "the replayed session ends on another screen"
        driver.find_element(By.ID, "record").click()
        driver.find_element(By.ID, "pause").click()
        driver.find_element(By.ID, "stop").click()
        wait_for("the applet to stop", lambda: activity(driver) == "idle")

        # One case of elkplatformtests, run ahead of the wall clock.
        driver.find_element(By.ID, "fast").click()
        run_case(driver, "elkplatformtests", "ApplicationsOnDevice")
        wait_for("the verdict", lambda: driver.find_element(By.ID, "run").get_attribute("data-state") == "over")
        status = case_status(driver, "Platform", "ApplicationsOnDevice")
        assert status in ("PASS", "FAIL"), status
        link = driver.find_element(By.ID, "reportLink")
        assert link.is_displayed(), "no report link"
        report_url = link.get_attribute("href")
        summary = driver.find_element(By.ID, "summary").text
        assert "ApplicationsOnDevice" in summary or "1 passed" in summary or "passed" in summary, summary

        # The prompt fixture. A second page watches: it sees the prompt, its keys are refused while
        # the first page drives. The first page goes away while the case waits for the tester; the
        # run goes on, the seat is free, and the second page answers.
        run_case(driver, "elkpromptfixture", "Confirm")
        wait_for_screen(driver, prompt_png, "the fixture's prompt")
        if args.page_screenshot:
            driver.save_screenshot(args.page_screenshot)
        again = browser()
        wait_for("the run, seen by a second page", lambda: activity(again).startswith("running elkpromptfixture"))
        wait_for_screen(again, prompt_png, "the prompt, seen by a second page")
        assert again.find_element(By.ID, "driver").text == "another page drives", again.find_element(By.ID, "driver").text
        again.find_element(By.CSS_SELECTOR, "#keys button[data-key='SELECT']").click()
        wait_for("the watcher's key refused", lambda: "refused (409)" in again.find_element(By.ID, "log").text)
        assert case_status(again, "Prompt", "Confirm") == "running", case_status(again, "Prompt", "Confirm")
        driver.quit()
        drivers.remove(driver)
        wait_for("the seat to be free", lambda: again.find_element(By.ID, "driver").text == "nobody drives")
        assert activity(again).startswith("running elkpromptfixture"), activity(again)
        again.find_element(By.CSS_SELECTOR, "#keys button[data-key='SELECT']").click()  # "Yes"
        wait_for("the prompt's verdict", lambda: case_status(again, "Prompt", "Confirm") not in (None, "running"))
        assert case_status(again, "Prompt", "Confirm") == "PASS", case_status(again, "Prompt", "Confirm")
        wait_for("the run's end", lambda: again.find_element(By.ID, "run").get_attribute("data-state") == "over")
        assert again.find_element(By.ID, "run").get_attribute("data-status") == "0"

        # The reports: one click away, the same report mossim test --html writes.
        again.get(report_url)
        assert "ApplicationsOnDevice" in again.page_source, "the report does not show the case"
        again.find_element(By.ID, "verdict")
        print("ok: menu, a case with its verdict and report, a prompt answered after the page went away")
        return 0
    finally:
        for d in drivers:
            d.quit()
        if server:
            server.terminate()
            try:
                server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                server.kill()
                raise AssertionError("mossim serve did not stop on SIGTERM")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
