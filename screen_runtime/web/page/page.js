// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the module: paints the frames the runtime builds on a
// canvas on each animation frame, passes keydown events to it, shows its
// boxes as modal dialogs, mirrors the screen as text and, when the run has
// ended, shows its report and offers it as a download. Everything the run
// means (keys, pixels, texts) is decided in the module; this only carries it.
"use strict";

(function () {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const mirror = document.getElementById("mirror");
  const statusLine = document.getElementById("status");
  const dialog = document.getElementById("box");
  const mirrorPeriodMs = 1000;  // a screen reader reads a live region whole
  let report = "";
  let shownBox = 0;
  let mirrorText = "";
  let mirrorAt = -Infinity;
  let ended = false;
  let started = false;  // the module's functions can be called

  function setStatus(text) {
    if (statusLine.textContent !== text) statusLine.textContent = text;
  }

  // The browser's name and version, for the report in place of the compiler:
  // the full version where the browser tells it (its user agent string
  // gives only the major one), else the user agent's.
  let browser = browserFromAgent();
  function browserFromAgent() {
    const ua = navigator.userAgent;
    const known = [["Edg", "Edge"], ["OPR", "Opera"], ["Firefox", "Firefox"], ["HeadlessChrome", "Headless Chrome"],
                   ["Chromium", "Chromium"], ["Chrome", "Chrome"], ["Version", "Safari"]];
    for (const [token, name] of known) {
      const match = ua.match(new RegExp("\\b" + token + "/([0-9.]+)"));
      if (match) return name + " " + match[1];
    }
    return ua;
  }
  if (navigator.userAgentData && navigator.userAgentData.getHighEntropyValues) {
    navigator.userAgentData.getHighEntropyValues(["fullVersionList"]).then((values) => {
      // The brand that names the browser: not the engine's, not a made-up one.
      const brands = (values.fullVersionList || []).filter((b) => !/Not.A.Brand/i.test(b.brand));
      const named = brands.find((b) => b.brand !== "Chromium") || brands[0];
      if (named) browser = named.brand.replace(/^HeadlessChrome$/, "Headless Chrome") + " " + named.version;
    }, () => {});
  }

  // The largest whole factor at which 640x400 device pixels fit the page's
  // width and its height, and the canvas's size in CSS pixels at it.
  function placeCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.floor(document.documentElement.clientWidth * ratio);
    const height = Math.floor(window.innerHeight * ratio);
    return Module._quarnelo_web_factor(width, height);
  }

  // Sized in whole device pixels and placed at a whole CSS pixel that is a
  // whole device pixel too (Chromium draws a canvas at whole CSS pixels,
  // whatever fraction is asked), so that the page's pixels fall on the
  // screen's: about centred, any spare to the right.
  function place(factor) {
    const ratio = window.devicePixelRatio || 1;
    const spare = document.documentElement.clientWidth - (640 * factor) / ratio;
    let x = Math.max(0, Math.floor(spare / 2));
    for (let tries = 0; x > 0 && tries < 64 && Math.abs(x * ratio - Math.round(x * ratio)) > 1e-6; ++tries) --x;
    const left = x + "px";
    const width = (640 * factor) / ratio + "px", height = (400 * factor) / ratio + "px";
    if (canvas.style.width !== width) canvas.style.width = width;
    if (canvas.style.height !== height) canvas.style.height = height;
    if (canvas.style.marginLeft !== left) canvas.style.marginLeft = left;
  }

  function paint(factor) {
    const pointer = Module._quarnelo_web_paint(factor);
    if (!pointer) {
      if (canvas.width === 640 * factor) place(factor);  // the page's width may have changed
      return;
    }
    const bytes = Module._quarnelo_web_pixel_bytes();
    const width = 640 * factor, height = 400 * factor;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    place(factor);
    // ImageData cannot view shared memory: a copy.
    const pixels = new Uint8ClampedArray(bytes);
    pixels.set(Module.HEAPU8.subarray(pointer, pointer + bytes));
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
  }

  function updateMirror(now, force) {
    if (!force && now - mirrorAt < mirrorPeriodMs) return;
    const text = Module.UTF8ToString(Module._quarnelo_web_page_text());
    mirrorAt = now;
    if (text !== mirrorText) {
      mirrorText = text;
      mirror.textContent = text;
    }
  }

  function showBox(serial) {
    shownBox = serial;
    const critical = Module._quarnelo_web_box_kind() === 2;
    document.getElementById("box-title").textContent = Module.UTF8ToString(Module._quarnelo_web_box_title());
    document.getElementById("box-text").textContent = Module.UTF8ToString(Module._quarnelo_web_box_text());
    document.getElementById("box-yes").hidden = critical;
    document.getElementById("box-no").hidden = critical;
    document.getElementById("box-ok").hidden = !critical;
    if (!dialog.open) dialog.showModal();
    document.getElementById(critical ? "box-ok" : "box-yes").focus();
  }

  function answerBox(yes) {
    if (!shownBox) return;
    Module._quarnelo_web_answer(shownBox, yes ? 1 : 0);
    shownBox = 0;
    dialog.close();
  }

  function followBox() {
    const serial = Module._quarnelo_web_box();
    if (serial & 1) {
      if (serial !== shownBox) showBox(serial);
    } else if (dialog.open) {
      shownBox = 0;
      dialog.close();  // answered, or taken down by a close
    }
  }

  function onFrame(now) {
    if (ended) return;
    paint(placeCanvas());
    if (Module._quarnelo_web_running()) {
      const title = Module.UTF8ToString(Module._quarnelo_web_title());
      if (title && document.title !== title) document.title = title;
      setStatus(Module._quarnelo_web_paused() ? "Paused: press a key to go on." : "");
    }
    updateMirror(now, false);
    followBox();
    requestAnimationFrame(onFrame);
  }

  const modifierBits = (event) =>
    (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
    (event.getModifierState("AltGraph") ? 8 : 0) | (event.getModifierState("NumLock") ? 16 : 0);

  function onKeyDown(event) {
    if (ended || !started) return;
    const boxOpen = dialog.open;
    if (boxOpen && !event.ctrlKey && !event.altKey) {
      const letter = event.code === "KeyY" ? 1 : event.code === "KeyN" ? 0 : -1;
      if (letter >= 0 && Module._quarnelo_web_box_kind() === 1) {
        event.preventDefault();
        answerBox(letter === 1);
      }
      return;  // Enter, Space and Tab work the dialog's buttons
    }
    // One character, or nothing: "Enter", "Dead" and the like type nothing.
    const typed = [...event.key].length === 1 ? event.key : "";
    const meant = Module.ccall("quarnelo_web_key", "number", ["string", "string", "number", "number"],
                               [event.code, typed, modifierBits(event), boxOpen ? 0 : 1]);
    if (meant) event.preventDefault();
  }

  // The report as the runtime wrote it, with the browser in place of the
  // compiler (the module's compiler says nothing of how fast it runs here).
  function showReport(status) {
    const section = document.getElementById("result");
    const fields = document.getElementById("result-fields");
    let object;
    try {
      object = JSON.parse(report);
    } catch (error) {
      setStatus("The run has ended (status " + status + ") without a report.");
      return;
    }
    object.compiler = browser;
    object.system = "WebAssembly, " + (navigator.platform || "unknown platform");
    const text = JSON.stringify(object, null, 2) + "\n";
    const add = (name, value) => {
      const term = document.createElement("dt");
      term.textContent = name;
      const detail = document.createElement("dd");
      detail.textContent = typeof value === "object" && value !== null ? JSON.stringify(value) : String(value);
      fields.append(term, detail);
    };
    for (const [name, value] of Object.entries(object)) if (name !== "page") add(name, value);
    const link = document.getElementById("result-download");
    link.href = URL.createObjectURL(new Blob([text], { type: "application/json" }));
    section.hidden = false;
    window.quarnelo_report = object;
  }

  function finish(status) {
    if (ended) return;
    ended = true;
    paint(placeCanvas());
    updateMirror(performance.now(), true);
    if (dialog.open) dialog.close();
    setStatus("The run has ended (status " + status + ").");
    showReport(status);
    document.documentElement.dataset.ended = String(status);
  }

  dialog.addEventListener("cancel", (event) => event.preventDefault());  // Escape answers nothing
  document.getElementById("box-yes").addEventListener("click", () => answerBox(true));
  document.getElementById("box-no").addEventListener("click", () => answerBox(false));
  document.getElementById("box-ok").addEventListener("click", () => answerBox(true));
  window.addEventListener("keydown", onKeyDown, true);

  if (!window.crossOriginIsolated) {
    setStatus("This page needs cross-origin isolation (the server's COOP and COEP headers) to run.");
  }

  window.Module = {
    // The report on standard output, where the program offers one (it is
    // built on the reports library); a test page may put its program's own
    // arguments first.
    arguments: [...(window.quarnelo_arguments || []), ...(quarnelo_module_reports ? ["--json"] : [])],
    print: (line) => { report += line + "\n"; },
    printErr: (line) => console.warn(line),
    preRun: [() => {
      // A test page may set the program's environment before it starts.
      const environment = window.quarnelo_environment || {};
      for (const name of Object.keys(environment)) ENV[name] = String(environment[name]);
    }],
    onRuntimeInitialized: () => {
      started = true;
      requestAnimationFrame(onFrame);
    },
    onExit: finish,
    onAbort: (what) => {
      followBox();
      ended = true;
      setStatus("The program stopped: " + what);
      document.documentElement.dataset.ended = "aborted";
    },
  };
})();
