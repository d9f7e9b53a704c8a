#!/usr/bin/python3
"""The HTML report of a failing `mossim test` run, as a person meets it in a real browser (headless
Chromium driven through its WebDriver): the verdict and the failing case are on the first screen, the
failure's link leads to its row (unfolded, in view), "failed only" hides the passing rows, the name
filter narrows the page, and nothing is fetched from outside the page.

Exit 77 (skipped) when Chromium, its driver or Selenium is missing; scripts/setup.sh installs them.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import headless_chromium  # noqa: E402

SKIP = headless_chromium.SKIP


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mossim", required=True)
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    why = headless_chromium.missing()
    if why:
        print("SKIPPED: " + why)
        return SKIP
    from selenium.webdriver.common.by import By

    work = tempfile.mkdtemp(prefix="mossim-html-")
    try:
        device = os.path.join(work, "device")
        shutil.copytree(args.device, device, symlinks=True)
        # One reference replaced by another position's picture: exactly that comparison fails.
        refs = os.path.join(device, "flashwidgettests", "references")
        shutil.copyfile(os.path.join(refs, "FlashWidgetTestsPosition_TopLeft.png"),
                        os.path.join(refs, "FlashWidgetTestsPosition_TopRight.png"))
        report = os.path.join(work, "report")
        run = subprocess.run([args.mossim, "--device", device, "test", "--only", "elkplatformtests,flashwidgettests",
                              "--html", report], capture_output=True, text=True)
        assert run.returncode == 1, run.stdout + run.stderr

        driver = headless_chromium.start(os.path.join(work, "profile"))
        try:
            driver.get("file://" + os.path.join(report, "index.html"))
            height = driver.execute_script("return window.innerHeight")
            in_view = "var r = arguments[0].getBoundingClientRect(); return r.top > -2 && r.top < window.innerHeight;"

            verdict = driver.find_element(By.ID, "verdict")
            assert verdict.text.startswith("FAILED"), verdict.text
            link = driver.find_element(By.CSS_SELECTOR, "#failures a")
            assert "FlashWidgetTestsPosition_TopRight" in link.text, link.text
            assert driver.execute_script(in_view, link), "the failure is not on the first screen (%d px)" % height

            link.click()
            target = driver.find_element(By.ID, link.get_attribute("href").split("#", 1)[1])
            assert target.get_attribute("data-status") == "FAIL"
            assert driver.execute_script(in_view, target), "the failed row is not in view"

            # Rendered: not inside a closed <details> and not hidden by a rule.
            def shown(rows):
                return [r for r in rows if driver.execute_script("return arguments[0].checkVisibility()", r)]

            passing = driver.find_elements(By.CSS_SELECTOR, "tr.case[data-failing='no']")
            assert passing and not shown(passing), "passing cases are not folded: %s" % [r.get_attribute("id") for r in shown(passing)][:5]
            driver.find_element(By.ID, "filter").send_keys("ApplicationsOnDevice")
            names = [r.get_attribute("data-name") for r in shown(driver.find_elements(By.CSS_SELECTOR, "tr.case"))]
            assert names == ["ApplicationsOnDevice"], names
            driver.find_element(By.ID, "failedOnly").click()
            assert shown(driver.find_elements(By.CSS_SELECTOR, "tr.case")) == [], "failed only still shows a passing case"

            sources = driver.execute_script("return Array.from(document.images).map(i => i.src)")
            assert sources and all(s.startswith("data:image/png;base64,") for s in sources), sources[:3]
            driver.save_screenshot(os.path.join(work, "report.png"))
        finally:
            driver.quit()
        print("the report shows its failure first and leads to it")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
