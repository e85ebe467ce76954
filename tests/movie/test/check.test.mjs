// The checker fails what it must: broken movies, unmet expectations, bad steps files.
// Works on the hand-assembled movie of the tiny_movie checks ($QUILLON_GOOD_MOVIE_DIR).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { deflateSync, inflateSync } from "node:zlib";

const checker = join(dirname(fileURLToPath(import.meta.url)), "..", "check.mjs");
const goodDir = process.env.QUILLON_GOOD_MOVIE_DIR;
const good = readFileSync(join(goodDir, "tiny.swf"));
const body = inflateSync(good.subarray(8)); // frame size, rate, count, tags

function movie(signature, uncompressed, { declaredLength } = {}) {
  const header = Buffer.alloc(8);
  header.write(signature, 0, "latin1");
  header[3] = 6;
  header.writeUInt32LE(declaredLength ?? 8 + uncompressed.length, 4);
  return Buffer.concat([header, signature === "CWS" ? deflateSync(uncompressed) : uncompressed]);
}

// The tiny movie's body with `tag` inserted before its End tag.
function withTag(code, tagBody) {
  const tag = Buffer.alloc(2);
  tag.writeUInt16LE((code << 6) | tagBody.length);
  return Buffer.concat([body.subarray(0, body.length - 2), tag, tagBody, body.subarray(body.length - 2)]);
}

// Runs the checker on a folder holding `files` (name -> bytes or text).
function check(files, timeout = 300_000, env = process.env, options = []) {
  const dir = mkdtempSync(join(process.env.TMPDIR || tmpdir(), "check-"));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
    const run = spawnSync(process.execPath, [checker, dir, ...options], { encoding: "utf8", timeout, env });
    return { status: run.status, out: run.stdout + run.stderr };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function withFrameCount(count) {
  // The frame-size rectangle's length follows from its bit count; rate and count come after it.
  const bits = body[0] >> 3;
  const rectBytes = Math.ceil((5 + 4 * bits) / 8);
  const copy = Buffer.from(body);
  copy.writeUInt16LE(count, rectBytes + 2);
  return copy;
}

// A JPEG-shaped picture of 2 MB: markers and a long entropy-coded segment, no real image.
function bigJpeg() {
  const sof = Buffer.from([0xff, 0xc0, 0x00, 0x11, 0x08, 0x02, 0x1c, 0x02, 0xd0, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01]);
  const sos = Buffer.from([0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00]);
  const scan = Buffer.alloc(2_000_000);
  for (let i = 0; i < scan.length; i++) scan[i] = (i * 37 + (i >> 9)) % 255; // never 0xff
  return Buffer.concat([Buffer.from([0xff, 0xd8]), sof, sos, scan, Buffer.from([0xff, 0xd9])]);
}

function longTag(code, tagBody) {
  const tag = Buffer.alloc(6);
  tag.writeUInt16LE((code << 6) | 0x3f);
  tag.writeUInt32LE(tagBody.length, 2);
  return Buffer.concat([body.subarray(0, body.length - 2), tag, tagBody, body.subarray(body.length - 2)]);
}

test("broken movies fail the structure check with the reason", () => {
  const cases = [
    { name: "truncated compressed", bytes: good.subarray(0, Math.floor(good.length / 2)), reason: /does not inflate/ },
    { name: "truncated uncompressed", bytes: movie("FWS", body).subarray(0, 40), reason: /header says \d+ bytes, the movie has 40/ },
    { name: "frame count too high", bytes: movie("CWS", withFrameCount(3)), reason: /declares 3 frames but has 2 ShowFrame tags/ },
    { name: "frame count too low", bytes: movie("FWS", withFrameCount(1)), reason: /declares 1 frames but has 2 ShowFrame tags/ },
    { name: "undecodable tag", bytes: movie("CWS", withTag(26, Buffer.from([0x06]))), reason: /does not decode/ },
    { name: "not a movie", bytes: Buffer.from("GIF89a and more bytes"), reason: /neither FWS nor CWS/ },
  ];
  const files = Object.fromEntries(cases.map((c, i) => [`broken${i}.swf`, c.bytes]));
  files["good.swf"] = good;
  const { status, out } = check(files);
  assert.equal(status, 1, out);
  cases.forEach((c, i) => {
    const line = out.split("\n").find((l) => l.startsWith(`FAIL broken${i}.swf: `));
    assert.ok(line, `${c.name}: no FAIL line in\n${out}`);
    assert.match(line, c.reason, c.name);
  });
  assert.match(out, /^ok {3}good\.swf: /m);
  assert.match(out, /: 1 passed, 6 failed$/m);
});

test("a movie with a large picture is read in reasonable time", () => {
  const picture = Buffer.concat([Buffer.from([0x09, 0x00]), bigJpeg()]); // DefineBitsJPEG2, id 9
  // Read with swf-parser's own frame-size search, this takes about ten minutes.
  const { status, out } = check({ "picture.swf": movie("CWS", longTag(21, picture)) }, 60_000);
  assert.equal(status, 0, out);
  assert.match(out, /^ok {3}picture\.swf: /m);
});

test("unmet expectations while playing fail the movie, naming the step", () => {
  const steps = (list) => JSON.stringify(list);
  const { status, out } = check({
    "colour.swf": good,
    "colour.steps.json": steps([{ waitFrames: 1 }, { pixel: { x: 50, y: 50, rgb: "#00ff00", tolerance: 24 }, timeout: 500 }]),
    "trace.swf": good,
    "trace.steps.json": steps([{ trace: "clicked", timeout: 500 }]),
    "nothing.swf": good,
    "nothing.steps.json": steps([{ region: { x: 0, y: 85, w: 200, h: 15, minDistinct: 2 }, timeout: 500 }]),
    "outside.swf": good,
    "outside.steps.json": steps([{ click: { x: 250, y: 50 } }]),
    "fscommand.swf": good,
    "fscommand.steps.json": steps([{ fscommand: { command: "done", args: "yes" }, timeout: 500 }]),
    "unknown.swf": good,
    "unknown.steps.json": steps([{ hover: { x: 1, y: 1 } }]),
    "badjson.swf": good,
    "badjson.steps.json": "[{",
    "noslides.swf": good,
    "noslides.steps.json": steps([{ walk: {} }]),
    "badlinks.swf": good,
    "badlinks.steps.json": steps([{ links: [{ slide: 1, x: 0, y: 0, w: 10, url: "https://example.com/" }] }]),
  });
  assert.equal(status, 1, out);
  const expected = {
    colour: /step 2 .*\(50,50\) is #ff0000, expected #00ff00/,
    trace: /step 1 .*no trace line "clicked"; traced: "hello"/,
    nothing: /step 1 .*1 distinct colours, expected at least 2/,
    outside: /step 1 .*not inside the 200x100 stage/,
    fscommand: /step 1 .*no fscommand/,
    unknown: /step 1 .*expected one of/,
    badjson: /not JSON/,
    noslides: /no slides \(no frame labelled S1PS\)/,
    badlinks: /step 1: links is a list of \{slide, x, y, w, h, url\}/,
  };
  for (const [name, reason] of Object.entries(expected)) {
    assert.match(out, new RegExp(`^FAIL ${name}\\.swf: .*${reason.source}`, "m"), name);
  }
});

// The tiny movie with a sound of a tenth of a second that starts in its first frame (where it
// stops): DefineSound (uncompressed 16-bit mono at 5.5 kHz, a loud square wave) and StartSound
// before the first ShowFrame.
function withShortSound() {
  const rectBytes = Math.ceil((5 + 4 * (body[0] >> 3)) / 8);
  let at = rectBytes + 4;
  while ((body.readUInt16LE(at) >> 6) !== 1) {
    const short = body.readUInt16LE(at) & 0x3f;
    at += short === 0x3f ? 6 + body.readUInt32LE(at + 2) : 2 + short;
  }
  const samples = 551;
  const sound = Buffer.alloc(7 + 2 * samples);
  sound.writeUInt16LE(20, 0);
  sound[2] = 0x32; // uncompressed little-endian, 5.5 kHz, 16 bits, mono
  sound.writeUInt32LE(samples, 3);
  for (let i = 0; i < samples; i++) sound.writeInt16LE(i % 20 < 10 ? 16000 : -16000, 7 + 2 * i);
  const define = Buffer.alloc(6);
  define.writeUInt16LE((14 << 6) | 0x3f);
  define.writeUInt32LE(sound.length, 2);
  const start = Buffer.from([(15 << 6) | 3, 0x03, 20, 0, 0]); // StartSound of sound 20, no options
  return Buffer.concat([body.subarray(0, at), define, sound, start, body.subarray(at)]);
}

test("a short sound is heard however long after it the sound step asks", () => {
  const { status, out } = check({
    "short.swf": movie("CWS", withShortSound()),
    "short.steps.json": JSON.stringify([{ wait: 3000 }, { sound: { level: 0.1 }, timeout: 500 }]),
  });
  assert.equal(status, 0, out);
  assert.match(out, /^ok {3}short\.swf: .*played 2 steps/m);
});

test("each movie has a bound of its own: one that takes longer fails, the next plays in a new browser", () => {
  const steps = readFileSync(join(goodDir, "tiny.steps.json"), "utf8");
  // Only the slow movie has the short bound: the good one keeps the generous one that a
  // browser started on a busy machine needs.
  const { status, out } = check(
    { "a-slow.swf": good, "a-slow.steps.json": JSON.stringify([{ wait: 60_000 }]), "b-good.swf": good, "b-good.steps.json": steps },
    300_000,
    { ...process.env, QUILLON_MOVIE_BOUND_S: "a-slow.swf=5" },
  );
  assert.equal(status, 1, out);
  // Where it was when its bound ran out: still loading, on a busy machine, or at its wait.
  assert.match(out, /^FAIL a-slow\.swf: not done within 5 s, at (loading|step 1 \{"wait":60000\})$/m);
  assert.match(out, /^ok {3}b-good\.swf: .*played/m);
});

test("the parts of a folder check each of its movies once between them", () => {
  const files = { "a.swf": good, "b.swf": good, "c.swf": good };
  const checked = [1, 2].flatMap((k) => {
    const { status, out } = check(files, 300_000, process.env, ["--part", `${k}/2`]);
    assert.equal(status, 0, out);
    return [...out.matchAll(/^ok {3}(\w+)\.swf/gm)].map((m) => m[1]);
  });
  assert.deepEqual(checked.sort(), ["a", "b", "c"]);
});

test("an empty folder is a failure", () => {
  const { status, out } = check({});
  assert.equal(status, 1);
  assert.match(out, /no movies/);
});

test("the player starts however long the temporary folder's path is", () => {
  const base = mkdtempSync(join(process.env.TMPDIR || tmpdir(), "deep-"));
  const deep = join(base, "d".repeat(Math.max(1, 150 - base.length - 1)));
  mkdirSync(deep);
  assert.ok(deep.length >= 150, deep);
  try {
    const steps = readFileSync(join(goodDir, "tiny.steps.json"), "utf8");
    const { status, out } = check({ "tiny.swf": good, "tiny.steps.json": steps }, 300_000, {
      ...process.env,
      TMPDIR: deep,
    });
    assert.equal(status, 0, out);
    assert.match(out, /^ok {3}tiny\.swf: .*played/m);
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
});
