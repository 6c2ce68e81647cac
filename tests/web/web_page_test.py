# SPDX-License-Identifier: GPL-2.0-or-later
"""The web page in headless Chromium: the benchmark's final page pixel for
pixel against the window's picture, its text mirror against the headless
front end's page, Pause, the two keys that end a run, the report, a failure
box answered both ways and the keys that close a run.

Run by ctest in the web build (tests/web/CMakeLists.txt sets the paths)."""
import os
import re
import subprocess
import sys
import time
import unittest

from devtools import Browser, Server
from pictures import console_font, read_png

WEB_DIR = os.environ.get("QUARNELO_WEB_DIR", "")
NATIVE_BIN = os.environ.get("QUARNELO_NATIVE_BIN", "")
SOURCE = os.environ.get("QUARNELO_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
FONT = os.environ.get("QUARNELO_FONT", "/usr/share/consolefonts/default8x16.psf.gz")
PYTHON = os.environ.get("QUARNELO_PYTHON", sys.executable)

MIRROR = "document.getElementById('mirror').textContent"
# The page on the canvas now, unthrottled (the mirror's own source).
PAGE = "Module.UTF8ToString(Module._quarnelo_web_page_text())"


def row_js(row):
    return f"({PAGE}.split('\\n')[{row - 1}] || '')"
ENDED = "document.documentElement.dataset.ended"


def native(program, keys, environment=None):
    """The headless front end's run of a native program: (page, standard error)."""
    path = os.path.join(NATIVE_BIN, program)
    if not os.access(path, os.X_OK):
        raise AssertionError(f"{path} is not built: the page is compared with the native build's run "
                             "(cmake --build --preset default)")
    run = subprocess.run([path, "--headless"], input=keys, capture_output=True, timeout=300,
                         env={**os.environ, **(environment or {})})
    if run.returncode != 0:
        raise AssertionError(f"{program} --headless ended with {run.returncode}: {run.stderr.decode()}")
    return run.stdout.decode(), run.stderr.decode()


def mirror_row(browser, row):
    lines = browser.evaluate(MIRROR).split("\n")
    return lines[row - 1] if len(lines) >= row else ""


def page_now(browser):
    return browser.evaluate(PAGE)


class page_session(unittest.TestCase):
    """A server for the build's pages and a browser of its own per test."""

    width, height = 800, 600

    def setUp(self):
        if not WEB_DIR:
            self.fail("QUARNELO_WEB_DIR is not set: run these tests through ctest in the web build")
        self.server = Server(os.path.join(SOURCE, "scripts", "serve-web.py"), WEB_DIR, PYTHON)
        self.addCleanup(self.server.close)
        self.browser = Browser(self.width, self.height)
        self.addCleanup(self.browser.close)

    def open(self, program, environment=None, arguments=None):
        self.browser.open(self.server.url + program + ".html", environment, arguments)
        self.browser.wait_for("typeof Module === 'object' && Module.calledRun === true && crossOriginIsolated",
                              timeout=60, what="the module to start")

    def wait_for_prompt(self):
        """The end prompt shows: it has emptied the key queue, a key now ends the run."""
        self.browser.wait_for(f"{row_js(25)} === 'Press any key to continue'", what="the end prompt")

    def wait_ended(self, timeout=60):
        return self.browser.wait_for(ENDED, timeout=timeout, what="the run to end")

    def report(self):
        return self.browser.wait_for("window.quarnelo_report", timeout=10, what="the report")

    def marks(self):
        """What a test program marked on standard error (the console), one
        line each; short_program's "phase " left off."""
        self.browser.evaluate("0")  # takes in the events sent meanwhile
        return [line.removeprefix("phase ") for line in self.browser.console(None).split("\n")]

    def wait_for_mark(self, phase, timeout=60):
        deadline = time.monotonic() + timeout
        while phase not in self.marks():
            if time.monotonic() > deadline:
                self.fail(f"no mark {phase!r} in {timeout} s; the console says:\n{self.browser.console()}")
            time.sleep(0.1)


class benchmark_page(page_session):
    """One whole run of the benchmark: every check on it shares its sweep."""

    def test_run(self):
        b = self.browser
        self.open("quarnelo")
        b.wait_for("Module._quarnelo_web_running() && document.title === 'Quarnelo'", what="the title")
        b.wait_for(f"{row_js(4)}.startsWith('Progress:')", timeout=120, what="the progress line")

        with self.subTest("Pause holds the run until a key"):
            self.check_pause()

        b.wait_for(f"{row_js(4)}.startsWith('Result:')", timeout=900, what="the result", period=0.5)
        # Painted, and the mirror has caught up (it follows at most a second later).
        b.wait_for(f"{MIRROR}.split('\\n')[3] === {row_js(4)}", what="the mirror")
        with self.subTest("the final page, pixel for pixel"):
            self.check_final_page()

        # Two keys: the key wait, then the end prompt's.
        b.press("Space")
        self.wait_for_prompt()
        self.assertFalse(b.evaluate(ENDED), "one key ended the run")
        b.press("KeyA")
        self.assertEqual(self.wait_ended(), "0")

        with self.subTest("the text mirror is the headless page"):
            expected, errors = native("quarnelo", b"  ")
            result = re.compile(r"^Result: [0-9.E+-]+$", re.M)
            got = b.evaluate(MIRROR)
            self.assertRegex(got, result)
            self.assertEqual(result.sub("Result: N", got), result.sub("Result: N", expected), errors)

        with self.subTest("the report"):
            report = self.report()
            self.assertEqual(report["front_end"], "web")
            self.assertEqual(report["end"], "finished")
            self.assertEqual(report["exit_status"], 0)
            self.assertRegex(report["compiler"], r"^(Headless Chrome|Chromium|Chrome) [0-9.]+$")
            shown = b.evaluate("document.getElementById('result-fields').innerText")
            self.assertIn(str(report["result_seconds"]), shown)
            self.assertIn(report["result_text"].strip(), mirror_row(b, 4))
            link = b.evaluate("fetch(document.getElementById('result-download').href).then(r => r.json())")
            self.assertEqual(link, report)

    def progress(self):
        match = re.search(r"Progress:\s+([0-9.]+)", page_now(self.browser).split("\n")[3])
        self.assertIsNotNone(match)
        return float(match.group(1))

    def check_pause(self):
        b = self.browser
        # Its pace first, then as long a pause: the run must hold through it.
        before, start = self.progress(), time.monotonic()
        time.sleep(2)
        pace = (self.progress() - before) / (time.monotonic() - start)
        self.assertGreater(pace, 0, "the sweep does not advance")
        b.press("Pause")
        b.wait_for("document.getElementById('status').textContent.startsWith('Paused')", what="the pause")
        held = self.progress()
        time.sleep(4)
        self.assertEqual(self.progress(), held, "the page changed while paused")
        b.press("Space")  # ends the pause and is swallowed
        b.wait_for("document.getElementById('status').textContent === ''", what="the pause to end")
        b.wait_for(f"parseFloat({row_js(4)}.replace('Progress:', '')) !== {held}", what="the sweep to go on")
        # A sweep that ran on while paused would be 4 s of its pace further.
        self.assertLess(self.progress() - held, pace * 2, "the sweep ran on while paused")

    def check_final_page(self):
        b = self.browser
        box = b.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                         " return [r.x, r.y, r.width, r.height]; })()")
        self.assertEqual(box[2:], [640, 400], "at a device pixel ratio of 1 and 800x600 the factor is 1")
        width, height, got = read_png(b.screenshot(*box))
        self.assertEqual((width, height), (640, 400))
        # The window's picture, with this run's result in place of its own.
        _, _, expected = read_png(open(os.path.join(SOURCE, "docs", "screenshot.png"), "rb").read())
        result = mirror_row(b, 4)
        self.assertRegex(result, r"^Result: [0-9.]+$")
        font = console_font(FONT)
        for column in range(9, 81):
            character = result[column - 1] if column <= len(result) else " "
            font.draw(expected, 640, 4, column, character, 0xAAAAAA, 0x000000)
        wrong = [(i % 640, i // 640) for i in range(len(got)) if got[i] != expected[i]]
        self.assertEqual(wrong[:10], [], f"{len(wrong)} pixels differ, the first at (x, y) {wrong[:1]}: "
                                         f"{got[wrong[0][1] * 640 + wrong[0][0]]:06x} for "
                                         f"{expected[wrong[0][1] * 640 + wrong[0][0]]:06x}" if wrong else "")


class failure_box(page_session):
    """A failure report as a modal dialog of the page: the headless front
    end's title and text, Yes going on, No ending the run."""

    environment = {"SHORT_FAIL": "1", "SHORT_PASSES": "1"}

    def headless_box(self, answer):
        _, errors = native("short_program", answer + b"  ", self.environment)
        match = re.search(r"^\[(.+)\]\n(.*?)\n\(y = Yes", errors, re.M | re.S)
        self.assertIsNotNone(match, errors)
        return match.group(1), match.group(2)

    def shown_box(self):
        b = self.browser
        b.wait_for("document.getElementById('box').open", what="the box")
        self.assertTrue(b.evaluate("document.querySelector('dialog:modal') !== null"), "the box is not modal")
        return (b.evaluate("document.getElementById('box-title').textContent"),
                b.evaluate("document.getElementById('box-text').textContent"))

    def test_yes_goes_on(self):
        b = self.browser
        self.open("short_program", self.environment)
        self.assertEqual(self.shown_box(), self.headless_box(b"y"))
        # Keys behind the box do not reach the run.
        self.assertTrue(b.evaluate("document.getElementById('box-yes') === document.activeElement"))
        b.press("KeyY")
        b.wait_for("!document.getElementById('box').open", what="the box to close")
        self.wait_for_mark("key wait")
        self.assertFalse(b.evaluate(ENDED), "the run ended after Yes")
        b.press("Space")
        self.wait_for_prompt()
        b.press("Space")
        self.assertEqual(self.wait_ended(), "0")
        self.assertEqual([m for m in self.marks() if m in ("after box", "key wait", "end prompt")],
                         ["after box", "key wait", "end prompt"])
        self.assertEqual(self.report()["end"], "finished")

    def test_out_of_memory_box(self):
        """A critical error's box has only OK, and the run ends once it is dismissed."""
        b = self.browser
        self.open("fault_program", arguments=["memory"])
        b.wait_for("document.getElementById('box').open", what="the box")
        self.assertEqual(b.evaluate("document.getElementById('box-title').textContent"), "Critical Error #7")
        self.assertEqual(b.evaluate("document.getElementById('box-text').textContent"), "Out of memory")
        self.assertEqual(b.evaluate("[...document.querySelectorAll('#box button')].filter(x => !x.hidden)"
                                    ".map(x => x.textContent)"), ["OK"])
        time.sleep(0.5)
        self.assertFalse(b.evaluate(ENDED), "the run ended before the box was dismissed")
        b.press("Enter")
        self.assertEqual(self.wait_ended(), "0")

    def test_no_ends_the_run(self):
        b = self.browser
        self.open("short_program", self.environment)
        self.assertEqual(self.shown_box(), self.headless_box(b"n"))
        b.evaluate("document.getElementById('box-no').click()")
        self.assertEqual(self.wait_ended(), "0")
        self.assertNotIn("after box", self.marks())
        self.assertEqual(self.report()["end"], "failure declined")


class close_keys(page_session):
    """Ctrl+Break ends a run at once, also behind a box; Pause alone does not."""

    def test_ctrl_break_ends_the_sweep(self):
        b = self.browser
        self.open("short_program", {"SHORT_PASSES": "100000"})
        b.wait_for("Module._quarnelo_web_running() && " + f"{MIRROR}.includes('Pass')", what="the sweep")
        b.press("Pause", "Control")
        self.assertEqual(self.wait_ended(), "0")
        self.assertNotIn("key wait", self.marks())
        self.assertEqual(self.report()["end"], "closed")

    def test_ctrl_break_behind_a_box(self):
        b = self.browser
        self.open("short_program", {"SHORT_FAIL": "1", "SHORT_PASSES": "1"})
        b.wait_for("document.getElementById('box').open", what="the box")
        b.press("Pause", "Control")
        self.assertEqual(self.wait_ended(), "0")
        self.assertFalse(b.evaluate("document.getElementById('box').open"), "the box stayed up")
        self.assertEqual(self.report()["end"], "closed")


class page_factor(page_session):
    """The page at the largest whole factor the page's size in device pixels
    allows, each pixel a square of device pixels, after a resize too."""

    def expected(self, factor):
        """short_program's page after its one pass: rows 1 and 4 in grey on
        black, rows 5-23 the last byte value's blank grey cells."""
        pixels = [0] * (640 * 400)
        font = console_font(FONT)
        lines = page_now(self.browser).split("\n")
        for row in range(1, 26):
            for column in range(1, 81):
                if 5 <= row <= 23:
                    font.draw(pixels, 640, row, column, " ", 0, 0xAAAAAA)
                else:
                    text = lines[row - 1]
                    font.draw(pixels, 640, row, column, text[column - 1] if column <= len(text) else " ",
                              0xAAAAAA, 0)
        width = 640 * factor
        return [pixels[(y // factor) * 640 + x // factor] for y in range(400 * factor) for x in range(width)]

    def shows(self, width, height, scale, factor):
        b = self.browser
        b.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
               mobile=False)
        b.wait_for(f"document.getElementById('screen').width === {640 * factor}", what=f"factor {factor}")
        b.wait_for("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))")
        box = b.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                         " return [r.x, r.y, r.width, r.height]; })()")
        # In CSS pixels, to the 1/64 pixel that layout works in.
        self.assertAlmostEqual(box[2], 640 * factor / scale, delta=1 / 64)
        self.assertAlmostEqual(box[3], 400 * factor / scale, delta=1 / 64)
        got_width, got_height, got = read_png(b.screenshot(*box))
        self.assertEqual((got_width, got_height), (640 * factor, 400 * factor))
        expected = self.expected(factor)
        wrong = [(i % (640 * factor), i // (640 * factor)) for i in range(len(got)) if got[i] != expected[i]]
        self.assertEqual(len(wrong), 0, f"{len(wrong)} pixels differ at {width}x{height}, ratio {scale}, factor "
                                        f"{factor}, the first at (x, y) {wrong[:3]}")

    def test_factors(self):
        self.open("short_program", {"SHORT_PASSES": "1"})
        self.wait_for_mark("key wait")
        self.browser.wait_for(f"{row_js(4)} === 'Pass 1'", what="the pass")
        for width, height, scale, factor in [(800, 600, 2, 2), (700, 500, 1, 1), (1400, 900, 1, 2),
                                              (1000, 700, 1.5, 2), (1001, 700, 1.5, 2), (2000, 1300, 1, 3),
                                              (801, 601, 3, 3), (1200, 800, 1.25, 2)]:
            with self.subTest(width=width, height=height, scale=scale):
                self.shows(width, height, scale, factor)


class key_codes(page_session):
    """Keys reach the key queue with the window's codes: the key's place
    picks the PC key, the layout's character is typed, Ctrl and Alt take
    the PC keyboard's entries."""

    # (KeyboardEvent.code, .key, modifiers, the entry queued or None)
    cases = [
        ("KeyA", "a", (), "61 1E"), ("KeyA", "A", ("Shift",), "41 1E"),
        ("KeyQ", "a", (), "61 10"),      # a French layout's A sits on Q
        ("KeyE", "\u00e9", (), "82 12"),  # é is code 82h
        ("KeyA", "\u03b1", (), "E0 00"),  # α must not read as a grey key
        ("KeyE", "\u20ac", (), None),     # € is not on the screen
        ("Quote", "Dead", (), None),      # a dead key types nothing yet
        ("KeyC", "c", ("Control",), "03 2E"), ("KeyX", "x", ("Alt",), "00 2D"),
        ("Digit0", "0", ("Alt",), "00 81"), ("Digit2", "2", ("Control",), "00 03"),
        ("Digit1", "1", ("Control",), None),
        ("Enter", "Enter", (), "0D 1C"), ("Enter", "Enter", ("Control",), "0A 1C"),
        ("Escape", "Escape", (), "1B 01"), ("Backspace", "Backspace", (), "08 0E"),
        ("Tab", "Tab", ("Shift",), "00 0F"), ("F1", "F1", (), "00 3B"),
        ("F10", "F10", ("Alt",), "00 71"), ("F12", "F12", ("Control",), "00 8A"),
        ("Home", "Home", (), "E0 47"), ("Delete", "Delete", ("Shift",), "E0 53"),
        ("PageDown", "PageDown", ("Control",), "E0 76"), ("ArrowUp", "ArrowUp", ("Alt",), "00 98"),
        ("NumpadEnter", "Enter", (), "0D E0"),
        ("Numpad7", "Home", (), "00 47"),  # Num Lock off: the keypad's Home
        ("ShiftLeft", "Shift", ("Shift",), None), ("CapsLock", "CapsLock", (), None),
    ]

    def test_table(self):
        b = self.browser
        self.open("gui_program")
        self.wait_for_mark("keys ready")
        got = []
        for code, key, modifiers, entry in self.cases:
            # Z after each: a key that queued nothing is seen as Z coming next.
            b.press(code, *modifiers, key=key)
            b.press("KeyZ")
            seen = self.next_keys(2 if entry else 1)
            got.append((code, key, modifiers, seen[0] if entry else None if seen == ["7A 2C"] else seen))
        self.assertEqual(got, self.cases)

    def next_keys(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            self.browser.evaluate("0")
            keys = re.findall(r"^key ([0-9A-F]{2} [0-9A-F]{2})", self.browser.console(None), re.M)
            taken = getattr(self, "taken", 0)
            if len(keys) >= taken + count:
                self.taken = taken + count
                return keys[taken:taken + count]
            if time.monotonic() > deadline:
                self.fail(f"{count} keys expected, the program reported {keys[taken:]}")
            time.sleep(0.05)


if __name__ == "__main__":
    unittest.main()
