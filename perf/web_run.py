#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""One run of the benchmark's web page in headless Chromium; prints the
run's result in seconds from its report. For perf/web.sh.

    perf/web_run.py WEB_DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from devtools import Browser, Server  # noqa: E402

PAGE = "Module.UTF8ToString(Module._quarnelo_web_page_text()).split('\\n')"


def main():
    web_dir = sys.argv[1]
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "serve-web.py")
    with Server(script, web_dir, sys.executable) as server, Browser() as browser:
        browser.open(server.url + "quarnelo.html")
        browser.wait_for("typeof Module === 'object' && Module.calledRun === true", timeout=60)
        browser.wait_for(f"({PAGE}[3] || '').startsWith('Result:')", timeout=1800, period=0.2)
        browser.press("Space")
        browser.wait_for(f"{PAGE}[24] === 'Press any key to continue'")
        browser.press("Space")
        report = browser.wait_for("window.quarnelo_report", timeout=60)
        print(report["result_seconds"], report["compiler"])


if __name__ == "__main__":
    main()
