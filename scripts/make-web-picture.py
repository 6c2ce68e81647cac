#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Makes docs/web-page.png from a real run of the web page in headless
Chromium: the page after the run, with its report under the canvas.

    /usr/bin/python3 scripts/make-web-picture.py [WEB_DIR]   default: build/web/bin

Needs chromium and python3-websocket; takes one sweep in the browser."""
import os
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(root, "tests", "web"))
from devtools import Browser, Server  # noqa: E402

PAGE = "(Module.UTF8ToString(Module._quarnelo_web_page_text()).split('\\n')"


def main():
    web_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "web", "bin")
    with Server(os.path.join(root, "scripts", "serve-web.py"), web_dir, sys.executable) as server, \
            Browser(width=760, height=1000) as browser:
        browser.open(server.url + "quarnelo.html")
        browser.wait_for("typeof Module === 'object' && Module.calledRun === true", timeout=60)
        browser.wait_for(f"{PAGE}[3] || '').startsWith('Result:')", timeout=1800, period=0.2)
        browser.press("Space")
        browser.wait_for(f"{PAGE}[24] || '') === 'Press any key to continue'")
        browser.press("Space")
        browser.wait_for("window.quarnelo_report", timeout=60)
        height = browser.evaluate("Math.ceil(document.getElementById('help').getBoundingClientRect().top)")
        with open(os.path.join(root, "docs", "web-page.png"), "wb") as out:
            out.write(browser.screenshot(0, 0, 760, height))


if __name__ == "__main__":
    main()
