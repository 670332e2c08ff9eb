/*
 * Holds the page, script and style as literals in the program, so no files are needed at run time.
 * WebPageHtml fills the token into the links of its copy, while the script and style go out
 * unchanged. The three depend on each other by name: the script looks up the element ids of the
 * HTML, and the style uses those ids and the row class the script sets. An id renamed in one place
 * has to be renamed in the others.
 */
#include "host/integrations/web/web_page.h"

namespace sonotrace::host::integrations {
namespace {

// {{query}}: the token parameter of the page's own request, for the files it loads.
constexpr std::string_view kHtml = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>sonotrace</title>
<link rel="stylesheet" href="app.css{{query}}">
<script src="app.js{{query}}" defer></script>
</head>
<body>
<header><h1>sonotrace</h1><span id="listening">connecting…</span></header>
<main>
<section id="screen"><img id="frame" alt="The program's screen" width="640" height="480"></section>
<section id="side">
<h2>Status</h2>
<dl id="status">
<dt>Source</dt><dd id="s-source">–</dd>
<dt>Input</dt><dd id="s-input">–</dd>
<dt>Threshold</dt><dd id="s-threshold">–</dd>
<dt>Patterns</dt><dd id="s-patterns">–</dd>
<dt>Position</dt><dd id="s-position">–</dd>
<dt>Lost samples</dt><dd id="s-lost">–</dd>
<dt>Up for</dt><dd id="s-uptime">–</dd>
<dt>CPU</dt><dd id="s-cpu">–</dd>
</dl>
<h2>Heard in this run</h2>
<p id="empty">Nothing yet.</p>
<ol id="records" reversed></ol>
</section>
</main>
</body>
</html>
)html";

}  // namespace

// Without a token the placeholders simply vanish and the links stay plain. The browser loads the
// style and script by itself from these links, so the token has to be in them already.
std::string WebPageHtml(std::string_view token) {
  std::string query;
  if (!token.empty()) {
    // Percent-encoded, the token holds only characters that are plain text in HTML too.
    query = "?token=";
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : token) {
      // These are the unreserved characters of a URL, which need no encoding.
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
      if (plain) {
        query += c;
      } else {
        query += '%';
        // The high four bits give the first digit and the low four the second: '/' is 0x2F and
        // becomes "%2F", so the token "a/b" gives "?token=a%2Fb". The cast matters for bytes from
        // 0x80 up, which as a signed char would be negative and index before the start of kHex.
        query += kHex[static_cast<unsigned char>(c) >> 4];
        query += kHex[static_cast<unsigned char>(c) & 15];
      }
    }
  }
  // A copy, since the literal is shared by all requests.
  std::string html(kHtml);
  // The search goes on behind the inserted text, so what was put in is never searched again.
  for (std::size_t at = html.find("{{query}}"); at != std::string::npos;
       at = html.find("{{query}}", at + query.size())) {
    // 9 is the length of "{{query}}"; it has to change with the placeholder.
    html.replace(at, 9, query);
  }
  return html;
}

// Rows are keyed by record id: a record sent again rebuilds its row in place, which is how the
// audio player appears once a check file is found, and a new id goes on top of the list. The token
// travels in the query because an image, an audio element and an EventSource cannot be given a
// header of their own; withToken adds it with '&' when the URL already has a '?'. A frame is asked
// for 250 ms after the last one loaded, or 1000 ms after a failure, so requests never pile up on a
// slow link.
std::string_view WebPageScript() {
  // clock() shows hours only when there are any: 65 seconds give "1:05" and 3725 give "1:02:05".
  // The view points into the literal, which lives as long as the program. The text must not
  // contain the literal's closing mark, a parenthesis followed by js and a quote.
  return R"js('use strict';
const token = new URLSearchParams(location.search).get('token');
function withToken(url) {
  if (!token) return url;
  return url + (url.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
}
function pad(n) { return String(n).padStart(3, '0'); }
function clock(seconds) {
  const s = Math.floor(seconds);
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60;
  return (h ? h + ':' : '') + String(m).padStart(h ? 2 : 1, '0') + ':' + String(s % 60).padStart(2, '0');
}
function text(id, value) { document.getElementById(id).textContent = value; }

const frame = document.getElementById('frame');
function nextFrame() { frame.src = withToken('frame.png?n=' + Date.now()); }
frame.addEventListener('load', () => { frame.dataset.loads = String(Number(frame.dataset.loads || 0) + 1); setTimeout(nextFrame, 250); });
frame.addEventListener('error', () => setTimeout(nextFrame, 1000));
nextFrame();

function showStatus(s) {
  text('listening', s.listening ? 'listening' : 'on the main screen');
  text('s-source', s.source || '–');
  text('s-input', s.input || '–');
  text('s-threshold', String(s.threshold));
  text('s-patterns', s.patterns.length ? s.patterns.map(pad).join(' ') : '–');
  text('s-position', clock(s.input_seconds));
  text('s-lost', String(s.lost_samples));
  text('s-uptime', clock(s.uptime_seconds));
  text('s-cpu', s.cpu_percent.toFixed(1) + ' %');
}

const list = document.getElementById('records');
function showRecord(r) {
  let item = document.getElementById('record-' + r.id);
  if (!item) {
    item = document.createElement('li');
    item.id = 'record-' + r.id;
    list.insertBefore(item, list.firstChild);
    document.getElementById('empty').hidden = true;
  }
  item.replaceChildren();
  item.className = r.type;
  item.dataset.pattern = String(r.pattern);
  const head = document.createElement('div');
  const when = document.createElement('time');
  when.dateTime = r.time;
  when.textContent = r.time.slice(11, 19);
  const what = document.createElement('b');
  what.textContent = (r.type === 'event' ? 'Event ' : 'Coincidence ') + pad(r.pattern);
  const remark = document.createElement('span');
  remark.className = 'remark';
  remark.textContent = r.remark;
  const detail = document.createElement('small');
  const seconds = r.type === 'event' ? r.peak_seconds : r.seconds;
  const likeness = r.type === 'event' ? r.peak_likeness : r.likeness;
  detail.textContent = 'at ' + clock(seconds) + ', Likeness ' + likeness;
  // An event heard by an extra view (--event-view, --event-speeds) says which.
  if (r.view && (r.view !== 'specified' || r.speed !== 1)) {
    detail.textContent += ', ' + r.view + ' view' + (r.speed !== 1 ? ' at speed ' + r.speed : '');
  }
  head.append(when, ' ', what, ' ', remark, ' ', detail);
  item.append(head);
  if (r.check_file) {
    const audio = document.createElement('audio');
    audio.controls = true;
    audio.preload = 'metadata';
    audio.addEventListener('loadedmetadata', () => { audio.dataset.loaded = 'yes'; });
    audio.src = withToken('checks/' + r.check_file.pattern + '/' + encodeURIComponent(r.check_file.name));
    item.append(audio);
  }
}

function connect() {
  const events = new EventSource(withToken('events'));
  events.addEventListener('record', e => showRecord(JSON.parse(e.data)));
  events.addEventListener('status', e => showStatus(JSON.parse(e.data)));
  events.addEventListener('error', () => text('listening', 'reconnecting…'));
}
connect();
)js";
}

// li.event matches the class the script takes from the record's type, so events get their own edge
// colour and other rows keep the default. The side column wraps below the screen when the window
// is too narrow for both, and pixelated scaling keeps the enlarged frame's pixels sharp.
std::string_view WebPageStyle() {
  return R"css(:root { color-scheme: dark; font-family: system-ui, sans-serif; }
body { margin: 0; background: #101418; color: #e8e8e8; }
header { display: flex; align-items: baseline; gap: 1em; padding: .5em 1em; background: #1c2630; }
h1 { font-size: 1.2em; margin: 0; }
h2 { font-size: 1em; margin: 1em 0 .4em; color: #9fc0e0; }
#listening { color: #8fd08f; }
main { display: flex; flex-wrap: wrap; gap: 1em; padding: 1em; }
#screen { flex: 1 1 640px; max-width: 960px; }
#frame { width: 100%; height: auto; image-rendering: pixelated; background: #000; display: block; }
#side { flex: 1 1 280px; min-width: 0; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: .2em 1em; margin: 0; }
dt { color: #a0a0a0; }
dd { margin: 0; overflow-wrap: anywhere; }
ol { list-style: none; padding: 0; margin: 0; }
li { padding: .5em; margin-bottom: .4em; background: #1a2129; border-left: 4px solid #5080c0; }
li.event { border-left-color: #e0a040; }
li time { color: #a0a0a0; }
li small { color: #a0a0a0; display: block; }
li audio { width: 100%; margin-top: .3em; }
)css";
}

}  // namespace sonotrace::host::integrations
