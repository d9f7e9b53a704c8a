"""Headless Chromium driven through its WebDriver, for the tests that look at a page as a person
would: the distribution's chromium and chromium-driver with python3-selenium (scripts/setup.sh
installs them). A test that cannot have them exits SKIP, saying why."""
import os

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def missing():
    """Why no browser can be driven here, or None when one can."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium is not installed"
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        return "chromium or chromium-driver is not installed"
    return None


def start(profile_dir, window_size="1280,800"):
    """A new headless browser with its own profile folder, nothing fetched in the background."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=" + window_size, "--user-data-dir=" + profile_dir]:
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
