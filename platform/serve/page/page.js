// The page of mossim serve: draws the device's screen from the event stream, sends keys, pointer
// events and runs. Everything comes from this server; the access token travels as a cookie.
"use strict";

const kWidth = 176, kHeight = 220;
let viewer = "";
let driver = "";
let sending = Promise.resolve();

const $ = (id) => document.getElementById(id);

function post(path, fields) {
  return fetch(path, {
    method: "POST",
    headers: { "X-Mossim-Viewer": viewer, "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams(fields || {}),
  }).then(async (res) => {
    if (!res.ok) note("refused (" + res.status + "): " + (await res.text()).trim());
    return res;
  });
}

// Input keeps its order: each action is sent when the one before it was taken.
function send(action) {
  sending = sending.then(() => post("/api/input", { action })).catch(() => {});
}

function note(text) {
  const log = $("log");
  log.textContent += text + "\n";
  const lines = log.textContent.split("\n");
  if (lines.length > 3000) log.textContent = lines.slice(-2000).join("\n");
  log.scrollTop = log.scrollHeight;
}

// The screen at a whole multiple of its size, as large as fits beside the keys.
function scaleScreen() {
  const canvas = $("screen");
  const room = Math.min((window.innerWidth - 420) / kWidth, (window.innerHeight - 380) / kHeight);
  const scale = Math.max(1, Math.min(4, Math.floor(room)));
  canvas.style.width = kWidth * scale + "px";
  canvas.style.height = kHeight * scale + "px";
}

function drawFrame(frame) {
  const canvas = $("screen");
  if (canvas.width !== frame.w || canvas.height !== frame.h) {
    canvas.width = frame.w;
    canvas.height = frame.h;
  }
  const rgb = atob(frame.rgb);
  const image = canvas.getContext("2d").createImageData(frame.w, frame.h);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    image.data[j] = rgb.charCodeAt(i);
    image.data[j + 1] = rgb.charCodeAt(i + 1);
    image.data[j + 2] = rgb.charCodeAt(i + 2);
    image.data[j + 3] = 255;
  }
  canvas.getContext("2d").putImageData(image, 0, 0);
  canvas.dataset.frames = String(Number(canvas.dataset.frames || 0) + 1);
}

function showDriver() {
  const el = $("driver");
  if (!driver) el.textContent = "nobody drives";
  else if (driver === viewer) el.textContent = "you drive";
  else el.textContent = "another page drives";
  el.className = driver === viewer ? "driving" : "";
}

function button(label, fields, data, elk) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = label;
  Object.assign(b.dataset, data);
  b.addEventListener("click", () => {
    const args = $("elkArgs").value.trim();
    post("/api/run", elk && args ? Object.assign({ args }, fields) : fields);
  });
  return b;
}

function showCatalog(catalog) {
  const root = $("catalog");
  root.textContent = "";
  for (const d of catalog) {
    const div = document.createElement("div");
    div.className = "deliverable";
    const name = document.createElement("strong");
    name.textContent = d.name + " ";
    div.appendChild(name);
    if (d.runner !== "other")
      div.appendChild(button("Run", { deliverable: d.name }, { deliverable: d.name }, d.runner === "elk"));
    if (d.note) {
      const n = document.createElement("span");
      n.className = "note";
      n.textContent = d.note;
      div.appendChild(n);
    }
    if (d.cases.length) {
      const details = document.createElement("details");
      const summary = document.createElement("summary");
      summary.textContent = d.cases.length + (d.cases.length === 1 ? " case" : " cases");
      details.appendChild(summary);
      const list = document.createElement("ul");
      for (const c of d.cases) {
        const li = document.createElement("li");
        li.appendChild(button("Run", { deliverable: d.name, module: c.module, case: c.name },
                              { deliverable: d.name, module: c.module, case: c.name }));
        li.appendChild(document.createTextNode(" " + c.module + " / " + c.name));
        list.appendChild(li);
      }
      details.appendChild(list);
      div.appendChild(details);
    }
    root.appendChild(div);
  }
}

function showCase(c) {
  const body = $("cases").tBodies[0];
  const id = "case-" + c.module + "/" + c.name;
  let row = document.getElementById(id);
  if (!row) {
    row = body.insertRow();
    row.id = id;
    row.insertCell().textContent = c.module;
    row.insertCell().textContent = c.name;
    row.insertCell().className = "status";
  }
  row.dataset.status = c.status;
  row.cells[2].textContent = c.status;
  const done = body.querySelectorAll("tr:not([data-status='running'])").length;
  $("progress").textContent = done + " of " + body.rows.length + " cases done";
}

function listen() {
  const events = new EventSource("/api/events?viewer=" + encodeURIComponent(viewer));
  const on = (type, handler) => events.addEventListener(type, (e) => handler(JSON.parse(e.data)));
  on("frame", drawFrame);
  on("state", (s) => {
    $("status").textContent = s.activity + " - device time " + (s.deviceMs / 1000).toFixed(1) + " s";
    $("status").dataset.activity = s.activity;
    $("fast").checked = s.fast;
    $("pause").checked = s.paused;
  });
  on("driver", (d) => {
    driver = d.viewer;
    showDriver();
  });
  on("catalog", showCatalog);
  on("log", (l) => note(l.line));
  on("input", (i) => {
    if (i.viewer !== viewer) note("input from the driver: " + i.action);
    if (i.note) note(i.action + ": " + i.note);
  });
  on("case", showCase);
  on("run-start", (r) => {
    $("runTitle").textContent = r.command;
    $("cases").tBodies[0].textContent = "";
    $("summary").textContent = "";
    $("progress").textContent = "";
    $("reportLink").hidden = true;
    $("run").dataset.state = "running";
  });
  on("run-end", (r) => {
    $("summary").textContent = r.summary;
    $("run").dataset.state = "over";
    $("run").dataset.status = String(r.status);
    const link = $("reportLink");
    if (r.report) {
      link.href = r.report;
      link.target = "_blank";
      link.textContent = "report of " + r.deliverable;
      link.hidden = false;
    }
  });
  events.onerror = () => ($("status").textContent = "connection lost; retrying...");
}

// The keyboard while the device has focus (or nothing else that takes typing has).
const kKeyMap = {
  ArrowUp: "key UP", ArrowDown: "key DOWN", ArrowLeft: "key LEFT", ArrowRight: "key RIGHT",
  Enter: "key SELECT", Backspace: "key CLR", Escape: "key CLR", e: "key END", s: "key SEND",
  "*": "key STAR", "#": "key POUND", m: "command 3001",
};
for (let d = 0; d <= 9; ++d) kKeyMap[String(d)] = "key " + d;

function onKey(e) {
  const t = e.target;
  if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA")) return;
  const action = kKeyMap[e.key];
  if (!action || e.ctrlKey || e.altKey || e.metaKey) return;
  e.preventDefault();
  send(action);
}

// Pointer events at device coordinates (the canvas is scaled by whole pixels).
function pointerAt(e) {
  const canvas = $("screen");
  const rect = canvas.getBoundingClientRect();
  const x = Math.floor(((e.clientX - rect.left) * canvas.width) / rect.width);
  const y = Math.floor(((e.clientY - rect.top) * canvas.height) / rect.height);
  return Math.max(0, Math.min(canvas.width - 1, x)) + " " + Math.max(0, Math.min(canvas.height - 1, y));
}

function setUp() {
  const params = new URLSearchParams(location.search);
  if (params.has("token")) history.replaceState(null, "", "/"); // the cookie carries it from here
  scaleScreen();
  window.addEventListener("resize", scaleScreen);
  document.querySelectorAll("#keys button").forEach((b) =>
    b.addEventListener("click", () => {
      send(b.dataset.key ? "key " + b.dataset.key : "command " + b.dataset.command);
      $("device").focus();
    }));
  document.addEventListener("keydown", onKey);
  const canvas = $("screen");
  let down = false, lastMove = 0;
  canvas.addEventListener("pointerdown", (e) => {
    down = true;
    canvas.setPointerCapture(e.pointerId);
    send("pointer down " + pointerAt(e));
  });
  canvas.addEventListener("pointermove", (e) => {
    if (!down || e.timeStamp - lastMove < 30) return;
    lastMove = e.timeStamp;
    send("pointer move " + pointerAt(e));
  });
  canvas.addEventListener("pointerup", (e) => {
    if (!down) return;
    down = false;
    send("pointer up " + pointerAt(e));
  });
  $("takeControl").addEventListener("click", () => post("/api/control"));
  $("stop").addEventListener("click", () => post("/api/stop"));
  $("fast").addEventListener("change", (e) => post("/api/fast", { on: e.target.checked ? "1" : "0" }));
  $("pause").addEventListener("change", (e) => post("/api/pause", { on: e.target.checked ? "1" : "0" }));
  $("startForm").addEventListener("submit", (e) => {
    e.preventDefault();
    post("/api/start", { class: $("startClass").value.trim(), args: $("startArgs").value });
  });
  fetch("/api/hello", { method: "POST" })
    .then((r) => r.json())
    .then((h) => {
      viewer = h.viewer;
      document.body.dataset.viewer = viewer;
      showDriver();
      listen();
    });
}

document.addEventListener("DOMContentLoaded", setUp);
