#!/usr/bin/env node
// Checks the movies that the tests wrote with tools nobody here wrote:
//
//   node tests/movie/check.mjs DIR [--part K/N]
//
// Every DIR/*.swf is read with swf-parser: every tag must decode, the header's file length must
// match, and the ShowFrame tags must number the header's frame count (also inside sprites).
// A movie with DIR/NAME.steps.json beside it is then played in Ruffle in Chromium, and the
// steps run in order (see README.md beside this file): pixels, clicks, traces, and, on a
// converted movie, the walk through its slides and the clicks on its hyperlinks and on its
// navigation arrows. With --part K/N only every Nth movie from the Kth on (by name) is checked,
// so that N checkers can share a folder side by side. One line per movie as it is done, then a
// closing line; the exit status is 0 only when every movie passes.
//
// The waits follow the page, not the clock: a step's time runs only while the page gets to draw
// (see pageClock), so a busy machine that lets the page draw a tenth of the time gives every
// expectation ten times as long; a page that crashed fails its movie at once. Each movie has a
// bound of its own (600 s, or what QUILLON_MOVIE_BOUND_S gives it): a movie that takes longer
// fails, its browser is closed, and the next movie goes on in a new one.
import { register } from "node:module";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { basename, dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

import { arrowsByFrame, gridOver, inside, samePlace } from "./lib/arrows.mjs";
import { decodePng } from "./lib/png.mjs";
import { frameMarker, instrument, slideAt, slidesOf } from "./lib/slides.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const chromiumPath = process.env.QUILLON_CHROMIUM || "/usr/bin/chromium";
const chromiumFlags = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--autoplay-policy=no-user-gesture-required",
];
const defaultWaitMs = 5000; // how long a pixel, trace, fscommand or sound expectation may take to come true, in the page's time
// The movies' bounds, in ms by movie name ("" for every movie not named): QUILLON_MOVIE_BOUND_S
// holds seconds for every movie ("60"), or for the movies it names ("a.swf=5,b.swf=60"), or both
// ("60,a.swf=5"); a movie it doesn't give one has 600 s. Null when the variable can't be read.
function readBounds(text) {
  const bounds = new Map([["", 600_000]]);
  for (const item of text.split(",").filter((i) => i.trim() !== "")) {
    const bound = /^\s*(?:([^=]+?)\s*=\s*)?(\d+(?:\.\d+)?)\s*$/.exec(item);
    if (!bound || Number(bound[2]) <= 0) return null;
    bounds.set(bound[1] ?? "", Number(bound[2]) * 1000);
  }
  return bounds;
}
const movieBounds = readBounds(process.env.QUILLON_MOVIE_BOUND_S ?? "");
const boundMsOf = (file) => movieBounds.get(file) ?? movieBounds.get("");

register("./lib/swf-parser-hooks.mjs", import.meta.url);
let parseSwf, swfTypes, TagType, chromium;
try {
  ({ parseSwf, swf: swfTypes } = await import("swf-parser"));
  ({ TagType } = swfTypes);
  ({ chromium } = await import("playwright-core"));
} catch (error) {
  console.error(`check.mjs: the movie-check packages are missing (${error.message}); run scripts/setup`);
  process.exit(2);
}

class Failure extends Error {}

// ---- Structure ----------------------------------------------------------------------------

function checkStructure(path) {
  const bytes = readFileSync(path);
  if (bytes.length < 8) throw new Failure(`only ${bytes.length} bytes, not a movie`);
  const signature = bytes.toString("latin1", 0, 3);
  const declared = bytes.readUInt32LE(4);
  let actual;
  if (signature === "CWS") {
    try {
      actual = 8 + inflateSync(bytes.subarray(8)).length;
    } catch (error) {
      throw new Failure(`the compressed body does not inflate (${error.message}): truncated or damaged`);
    }
  } else if (signature === "FWS") {
    actual = bytes.length;
  } else {
    throw new Failure(`signature "${signature}" is neither FWS nor CWS`);
  }
  if (actual !== declared) throw new Failure(`the header says ${declared} bytes, the movie has ${actual}`);

  let movie;
  try {
    movie = parseSwf(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
  } catch (error) {
    throw new Failure(`swf-parser can't read it: ${error.message}`);
  }
  const counts = { tags: 0 };
  const walk = (tags, where, frameCount) => {
    let frames = 0;
    tags.forEach((tag, index) => {
      counts.tags++;
      if (tag.type === TagType.Raw || tag.type === TagType.RawBody) {
        const code = tag.code ?? (tag.data ? tag.data[0] | ((tag.data[1] & 0xc0) << 2) : "?");
        throw new Failure(`${where} tag ${index} does not decode (${TagType[tag.type]}, code ${code})`);
      }
      if (tag.type === TagType.ShowFrame) frames++;
      if (tag.type === TagType.DefineSprite) walk(tag.tags, `sprite ${tag.id}`, tag.frameCount);
    });
    if (frames !== frameCount) {
      throw new Failure(`${where} declares ${frameCount} frames but has ${frames} ShowFrame tags`);
    }
  };
  walk(movie.tags, "movie", movie.header.frameCount);
  const frameSize = movie.header.frameSize;
  return {
    bytes,
    movie,
    tags: counts.tags,
    frames: movie.header.frameCount,
    width: Math.ceil((frameSize.xMax - frameSize.xMin) / 20),
    height: Math.ceil((frameSize.yMax - frameSize.yMin) / 20),
    frameRate: movie.header.frameRate.epsilons / 256,
  };
}

// ---- Steps --------------------------------------------------------------------------------

const stepKinds = ["wait", "waitFrames", "screenshot", "pixel", "notPixel", "click", "trace", "fscommand", "region", "sound", "walk", "links", "arrows"];
// The steps that follow the movie's slides: the player gets a copy of the movie that reports the
// frames it enters.
const slideSteps = ["walk", "links", "arrows"];

function readSteps(path) {
  let steps;
  try {
    steps = JSON.parse(readFileSync(path, "utf8"));
  } catch (error) {
    throw new Failure(`${basename(path)} is not JSON: ${error.message}`);
  }
  if (!Array.isArray(steps)) throw new Failure(`${basename(path)} is not a list of steps`);
  steps.forEach((step, i) => {
    const keys = step && typeof step === "object" ? Object.keys(step).filter((k) => k !== "timeout") : [];
    if (keys.length !== 1 || !stepKinds.includes(keys[0])) {
      throw new Failure(`step ${i + 1} ${JSON.stringify(step)}: expected one of ${stepKinds.join(", ")}`);
    }
    if (keys[0] === "links") {
      const isLink = (l) => l && ["slide", "x", "y", "w", "h"].every((k) => Number.isInteger(l[k])) && typeof l.url === "string";
      if (!Array.isArray(step.links) || !step.links.every(isLink)) {
        throw new Failure(`step ${i + 1}: links is a list of {slide, x, y, w, h, url}`);
      }
    }
    if (keys[0] === "screenshot" && !/^[\w.-]+\.png$/.test(step.screenshot)) {
      throw new Failure(`step ${i + 1}: a screenshot is a plain file name ending in .png`);
    }
  });
  return steps;
}

function parseColour(text) {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text ?? "");
  if (!m) throw new Failure(`"${text}" is not a colour #rrggbb`);
  return m.slice(1).map((h) => parseInt(h, 16));
}

const hex = (rgb) => "#" + rgb.map((v) => v.toString(16).padStart(2, "0")).join("");
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The page's clock (pageClock), in ms.
const clockOf = (tab) => tab.evaluate(() => window.__quillonClock ?? 0);

// The backstop of a wait of `ms` of the page's time, in real time: a page that draws so seldom
// that its clock runs over twelve times slow is not waited for any longer.
const backstopMs = (ms) => Math.max(12 * ms, 60_000);

// Polls `test` every `every` ms until it returns { ok: true } or `ms` of the page's time have
// passed; returns the last value.
async function waitFor(tab, ms, test, every = 100) {
  const start = await clockOf(tab);
  const end = Date.now() + backstopMs(ms);
  for (;;) {
    const value = await test();
    if (value.ok || (await clockOf(tab)) - start >= ms || Date.now() >= end) return value;
    await sleep(every);
  }
}

// Lets `ms` of the page's time pass.
async function pause(tab, ms) {
  await waitFor(tab, ms, async () => ({ ok: false }), Math.max(5, Math.min(ms / 4, 25)));
}

// ---- Playing ------------------------------------------------------------------------------

const mimeTypes = {
  ".html": "text/html", ".js": "text/javascript", ".map": "application/json",
  ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash",
};
const page = `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;padding:0;overflow:hidden;background:#000}#stage{position:absolute;left:0;top:0}</style>
<script src="/ruffle/ruffle.js"></script></head><body><div id="stage"></div></body></html>`;

// What the hosting web site serves beside a converted movie: the loading-progress movie that
// frame 1 loads into level 1 (here an empty one-frame movie) and the viewing-statistics page.
const emptyMovie = Buffer.from([0x46, 0x57, 0x53, 6, 17, 0, 0, 0, 0x00, 0x00, 12, 1, 0, 0x40, 0x00, 0x00, 0x00]);
const hostedPages = new Set(["/tracking.asp"]);

function startServer(movieDir, served) {
  const ruffleDir = join(here, "node_modules", "@ruffle-rs", "ruffle");
  const server = createServer((request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    } catch {
      response.writeHead(400);
      return response.end();
    }
    let file = null;
    const name = basename(path);
    if (path === "/favicon.ico") {
      response.writeHead(204);
      return response.end();
    }
    if (path === "/percent.swf") {
      response.writeHead(200, { "content-type": "application/x-shockwave-flash" });
      return response.end(emptyMovie);
    }
    if (hostedPages.has(path)) {
      response.writeHead(204);
      return response.end();
    }
    if (path === "/" || path === "/index.html") {
      response.writeHead(200, { "content-type": "text/html" });
      return response.end(page);
    }
    if (path === `/ruffle/${name}`) file = join(ruffleDir, name);
    if (path === `/movies/${name}` && served.has(name)) {
      response.writeHead(200, { "content-type": mimeTypes[".swf"] });
      return response.end(served.get(name));
    }
    if (path === `/movies/${name}`) file = join(movieDir, name);
    if (!file || name.startsWith(".") || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { "content-type": mimeTypes[extname(name)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

class Player {
  static async start(movieDir) {
    const player = new Player();
    player.served = new Map(); // movie name -> the bytes served in place of the file
    player.server = await startServer(movieDir, player.served);
    player.base = `http://127.0.0.1:${player.server.address().port}`;
    // Chromium keeps a socket in its profile and temporary folders, and a socket's path has
    // room for about 100 characters: the browser gets a short private folder of its own under
    // /tmp, whatever $TMPDIR is.
    player.profile = mkdtempSync("/tmp/qc-");
    try {
      player.context = await chromium.launchPersistentContext(join(player.profile, "p"), {
        executablePath: chromiumPath,
        headless: true,
        args: chromiumFlags,
        env: { ...process.env, TMPDIR: player.profile },
        deviceScaleFactor: 1,
        viewport: { width: 320, height: 240 },
        // The browser either starts or ends (which fails at once): a slow start is waited for.
        timeout: boundMsOf(""),
      });
    } catch (error) {
      await player.close();
      throw error;
    }
    return player;
  }

  async close() {
    await this.context?.close().catch(() => {});
    this.server?.close();
    if (this.profile) rmSync(this.profile, { recursive: true, force: true });
  }

  // Plays `file` and runs its steps; returns the warnings Ruffle logged.
  async play(movieDir, file, info, steps) {
    const followSlides = steps.some((step) => slideSteps.some((kind) => kind in step));
    if (followSlides) {
      info.slides = slidesOf(info.bytes);
      if (info.slides.length === 0) throw new Failure("the movie has no slides (no frame labelled S1PS) to walk or click through");
      this.served.set(file, instrument(info.bytes));
    }
    const tab = await this.context.newPage();
    const problems = [];
    const warnings = new Set();
    tab.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    tab.on("console", (message) => {
      if (message.type() === "error") {
        const at = message.location()?.url;
        problems.push(`Ruffle: ${message.text()}${at && message.text().startsWith("Failed to load") ? ` (${at})` : ""}`);
      }
      if (message.type() === "warning") warnings.add(message.text());
    });
    tab.on("requestfailed", (request) => problems.push(`request failed: ${request.url()}`));
    const failIfBroken = async (where) => {
      const panicked = await tab.evaluate(() => Boolean(window.__player?.shadowRoot?.querySelector("#panic")));
      if (panicked) problems.push("Ruffle panicked");
      if (problems.length) throw new Failure(`${where}: ${problems.join("; ")}`);
    };
    this.tab = tab;
    this.step = "loading";
    try {
      await tab.addInitScript(pageClock);
      await tab.addInitScript(listenToAudio);
      await tab.addInitScript(listenToOpen);
      await tab.setViewportSize({ width: info.width, height: info.height });
      await tab.goto(`${this.base}/`);
      const { bytes, movie, slides, ...sizes } = info;
      await tab.evaluate(load, { url: `${this.base}/movies/${encodeURIComponent(file)}`, ...sizes, openUrls: followSlides, marker: frameMarker });
      await failIfBroken("loading");
      const state = { traces: 0, fscommands: 0, file };
      for (const [i, step] of steps.entries()) {
        const where = `step ${i + 1} ${JSON.stringify(step)}`;
        this.step = where;
        try {
          await this.runStep(tab, movieDir, info, step, state);
        } catch (error) {
          await failIfBroken(where);
          throw error instanceof Failure ? new Failure(`${where}: ${error.message}`) : error;
        }
        await failIfBroken(where);
      }
      return [...warnings];
    } finally {
      this.served.delete(file);
      await tab.close().catch(() => {});
    }
  }

  async runStep(tab, movieDir, info, step, state) {
    const timeout = step.timeout ?? defaultWaitMs;
    const shot = async (x, y, w, h) => {
      if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > info.width || y + h > info.height) {
        throw new Failure(`(${x},${y}) ${w}x${h} is not inside the ${info.width}x${info.height} stage`);
      }
      return decodePng(await tab.screenshot({ clip: { x, y, width: w, height: h } }));
    };
    const pixelTest = (spec, wanted) => async () => {
      const expected = parseColour(spec.rgb);
      const tolerance = spec.tolerance ?? 24;
      const seen = (await shot(spec.x, spec.y, 1, 1)).rgb(0, 0);
      const near = seen.every((v, k) => Math.abs(v - expected[k]) <= tolerance);
      return { ok: near === wanted, seen };
    };
    const seenLines = (list, from) => list.slice(from).map((l) => JSON.stringify(l)).join(", ") || "nothing";

    if ("wait" in step) {
      await pause(tab, Number(step.wait));
    } else if ("waitFrames" in step) {
      await pause(tab, (Number(step.waitFrames) / (info.frameRate || 12)) * 1000);
    } else if ("screenshot" in step) {
      await tab.screenshot({ path: join(movieDir, step.screenshot), clip: { x: 0, y: 0, width: info.width, height: info.height } });
    } else if ("pixel" in step || "notPixel" in step) {
      const spec = step.pixel ?? step.notPixel;
      const result = await waitFor(tab, timeout, pixelTest(spec, "pixel" in step));
      if (!result.ok) {
        throw new Failure(`(${spec.x},${spec.y}) is ${hex(result.seen)}, expected ${"pixel" in step ? "" : "anything but "}${spec.rgb} ±${spec.tolerance ?? 24}`);
      }
    } else if ("region" in step) {
      const { x, y, w, h, minDistinct } = step.region;
      const result = await waitFor(tab, timeout, async () => {
        const image = await shot(x, y, w, h);
        const colours = new Set();
        for (let j = 0; j < image.height; j++) for (let i = 0; i < image.width; i++) colours.add(image.rgb(i, j).join());
        return { ok: colours.size >= minDistinct, count: colours.size };
      });
      if (!result.ok) throw new Failure(`${result.count} distinct colours, expected at least ${minDistinct}`);
    } else if ("sound" in step) {
      const level = Number(step.sound.level ?? 0.01);
      let loudest = 0;
      // Heard since the last sound step (or since the movie started).
      const result = await waitFor(tab, timeout, async () => {
        const peak = await tab.evaluate(() => window.__quillonAudio.peak());
        loudest = Math.max(loudest, peak);
        return { ok: peak >= level };
      });
      await tab.evaluate(() => window.__quillonAudio.reset());
      if (!result.ok) throw new Failure(`the audio output peaked at ${loudest.toFixed(4)}, expected at least ${level}`);
    } else if ("click" in step) {
      const { x, y } = step.click;
      await shot(x, y, 1, 1); // inside the stage
      await tab.mouse.move(x, y);
      await sleep(50);
      await tab.mouse.click(x, y, { delay: 50 });
    } else if ("trace" in step) {
      const result = await waitFor(tab, timeout, async () => {
        const traces = await tab.evaluate(() => window.__quillon.traces);
        const at = traces.indexOf(String(step.trace), state.traces);
        return { ok: at >= 0, at, traces };
      });
      if (!result.ok) throw new Failure(`no trace line "${step.trace}"; traced: ${seenLines(result.traces, state.traces)}`);
      state.traces = result.at + 1;
    } else if ("walk" in step) {
      await new SlideWalker(tab, movieDir, info, step.walk ?? {}, timeout).walk(state.file);
    } else if ("links" in step) {
      await new SlideWalker(tab, movieDir, info, {}, timeout).clickLinks(step.links);
    } else if ("arrows" in step) {
      await new SlideWalker(tab, movieDir, info, {}, timeout).clickArrows();
    } else if ("fscommand" in step) {
      const { command, args } = step.fscommand;
      const result = await waitFor(tab, timeout, async () => {
        const calls = await tab.evaluate(() => window.__quillon.fscommands);
        const at = calls.findIndex((c, k) => k >= state.fscommands && c.command === command && (args === undefined || c.args === args));
        return { ok: at >= 0, at, calls };
      });
      if (!result.ok) throw new Failure(`no fscommand ${JSON.stringify({ command, args })}; called: ${seenLines(result.calls, state.fscommands)}`);
      state.fscommands = result.at + 1;
    }
  }
}

// How an arrow's outline reads in a message: its corners, rounded to a tenth of a pixel.
const outlineText = (polygon) => polygon.map(([x, y]) => `(${x.toFixed(1)},${y.toFixed(1)})`).join(" ");

// ---- Walking through the slides -----------------------------------------------------------

// Moves through a converted movie's slides as a viewer does, with the screen halves, and knows
// at each moment which slide is shown from the frames the player reports entering.
class SlideWalker {
  constructor(tab, movieDir, info, options, timeout) {
    this.tab = tab;
    this.movieDir = movieDir;
    this.info = info;
    this.slides = info.slides;
    this.timeout = Math.max(timeout, 15_000);
    this.framePeriod = 1000 / (info.frameRate || 12);
    const { width: w, height: h } = info;
    // Low in each half, below what slides carry and away from the corner of the arrows.
    this.next = options.next ?? { x: Math.round((w * 3) / 4), y: h - 6 };
    this.back = options.back ?? { x: Math.round(w / 4), y: h - 6 };
    // Share of the stage's pixels that may differ (by more than `tolerance` in a channel)
    // between the two pictures of one slide: the noise of drawing one display list twice.
    this.maxDiffering = options.maxDiffering ?? 0.0005;
    this.tolerance = options.tolerance ?? 48;
  }

  async where() {
    // How long the movie has stayed on its frame, in the page's time: a page that hardly gets
    // to draw does not make a movie that plays look stopped.
    const { frame, idle } = await this.tab.evaluate(() => {
      const q = window.__quillon;
      return { frame: q.frames.length ? q.frames[q.frames.length - 1] : -1, idle: window.__quillonClock - q.frameAt };
    });
    const slide = frame < 0 ? null : slideAt(this.slides, frame);
    // At rest: the slide's content frames are over, or the movie has stopped inside them.
    const resting = Boolean(slide) && frame >= slide.content && (frame >= slide.end || idle > 6 * this.framePeriod);
    return { frame, n: slide ? slide.n : 0, resting, idle };
  }

  // Waits until slide n is shown and at rest, then returns its picture.
  async arrive(n, how) {
    let at, picture;
    const result = await waitFor(this.tab, this.timeout, async () => {
      at = await this.where();
      if (at.n !== n || !at.resting) return { ok: false };
      await pause(this.tab, 3 * this.framePeriod);
      picture = await this.tab.screenshot({ clip: { x: 0, y: 0, width: this.info.width, height: this.info.height } });
      at = await this.where();
      return { ok: at.n === n };
    }, 50);
    if (!result.ok) throw new Failure(`${how}: slide ${n} is not shown at rest within ${this.timeout} ms of the page's time (frame ${at.frame}, slide ${at.n || "none"})`);
    return picture;
  }

  async click({ x, y }) {
    await this.tab.mouse.move(x, y);
    await sleep(30);
    await this.tab.mouse.click(x, y, { delay: 30 });
  }

  // Shows slide n going forward or back with the screen halves, one slide at a time.
  async goTo(n) {
    for (;;) {
      const at = await this.where();
      if (at.n === n) return this.arrive(n, `going to slide ${n}`);
      const forward = at.n < n;
      const target = forward ? at.n + 1 : at.n - 1;
      await this.arrive(at.n, `going to slide ${n}`);
      await this.click(forward ? this.next : this.back);
      await this.arrive(target, `the ${forward ? "right" : "left"} half of slide ${at.n}`);
    }
  }

  // Clicks the left half until slide n is on its way (a slide that advances on time may have
  // moved on while its picture was compared).
  async stepBack(n) {
    for (let tries = 0; tries < 3; tries++) {
      const at = await this.where();
      if (at.n <= n) return;
      await this.click(this.back);
      await waitFor(this.tab, this.timeout / 3, async () => ({ ok: (await this.where()).n !== at.n }));
    }
  }

  // Forward from slide 1 through the last slide, then back to slide 1: each slide shows the
  // same picture both ways.
  async walk(file) {
    const last = this.slides[this.slides.length - 1].n;
    const first = this.slides[0].n;
    const forward = new Map([[first, await this.arrive(first, "the movie's start")]]);
    for (let n = first + 1; n <= last; n++) {
      // A slide that advances on time may have gone on by itself.
      if ((await this.where()).n < n) await this.click(this.next);
      forward.set(n, await this.arrive(n, `the right half of slide ${n - 1}`));
    }
    for (let n = last - 1; n >= first; n--) {
      await this.stepBack(n);
      const back = await this.arrive(n, `the left half of slide ${n + 1}`);
      const differing = countDiffering(decodePng(forward.get(n)), decodePng(back), this.tolerance);
      const share = differing / (this.info.width * this.info.height);
      if (share > this.maxDiffering) {
        const stem = file.replace(/\.swf$/, "");
        const names = [`${stem}.walk-${n}-forward.png`, `${stem}.walk-${n}-back.png`];
        writeFileSync(join(this.movieDir, names[0]), forward.get(n));
        writeFileSync(join(this.movieDir, names[1]), back);
        throw new Failure(`slide ${n} reached going back differs from slide ${n} reached going forward in ${differing} pixels (${(share * 100).toFixed(3)}% of the stage; see ${names.join(" and ")})`);
      }
    }
  }

  // Clicks every link's rectangle (its middle and four points just inside its corners): each
  // click asks the page to open the link's address, and the slide stays. Ends on slide 1.
  async clickLinks(links) {
    for (const link of [...links].sort((a, b) => a.slide - b.slide)) {
      const { slide, x, y, w, h, url } = link;
      const what = `the link to ${url} at (${x},${y}) ${w}x${h} on slide ${slide}`;
      await this.goTo(slide);
      const inset = Math.min(3, Math.floor(w / 2), Math.floor(h / 2));
      const points = [
        [x + Math.floor(w / 2), y + Math.floor(h / 2)],
        [x + inset, y + inset], [x + w - 1 - inset, y + inset],
        [x + inset, y + h - 1 - inset], [x + w - 1 - inset, y + h - 1 - inset],
      ];
      for (const [px, py] of points) {
        if (px < 0 || py < 0 || px >= this.info.width || py >= this.info.height) continue;
        const before = await this.tab.evaluate(() => window.__quillonOpened.length);
        await this.click({ x: px, y: py });
        const result = await waitFor(this.tab, this.timeout / 3, async () => {
          const opened = await this.tab.evaluate((from) => window.__quillonOpened.slice(from), before);
          return { ok: opened.some((o) => o.url === url), opened };
        });
        if (!result.ok) {
          const seen = result.opened.map((o) => o.url).join(", ") || "nothing";
          throw new Failure(`a click at (${px},${py}) on ${what} did not ask to open it (asked: ${seen})`);
        }
        await pause(this.tab, 4 * this.framePeriod);
        const at = await this.where();
        if (at.n !== slide) throw new Failure(`a click at (${px},${py}) on ${what} left the slide for slide ${at.n || "none"}`);
      }
    }
    if (links.length) await this.goTo(this.slides[0].n);
  }

  // The movie's navigation arrows, clicked where they are drawn. Every frame that draws an arrow
  // draws it where the first such frame does: the right one too on the first slide, where it
  // stands alone. On the second slide, each point of a grid over the right arrow goes on to the
  // third slide, and the same point of the left arrow there comes back; each point of the left
  // arrow goes back to the first slide, and the right arrow there brings it back. Where a grid
  // pixel lies wholly inside an arrow, the slide's picture shows the arrow's colour. No click on
  // an arrow asks to open an address, also where a link's shape reaches under it. Ends on the
  // first slide.
  async clickArrows() {
    const frames = arrowsByFrame(this.info.movie, swfTypes);
    const reference = {};
    frames.forEach((arrows, frame) => {
      for (const side of ["left", "right"]) {
        const outline = arrows?.[side];
        if (!outline) continue;
        const first = (reference[side] ??= { outline, frame, colour: arrows.colour });
        if (!samePlace(first.outline, outline)) {
          const where = (f) => `frame ${f} (slide ${slideAt(this.slides, f)?.n ?? "none"})`;
          throw new Failure(`the ${side} arrow of ${where(frame)} stands at ${outlineText(outline)}, that of ${where(first.frame)} at ${outlineText(first.outline)}`);
        }
      }
    });
    if (this.slides.length < 2) return;
    const [first, second, third] = this.slides.map((slide) => slide.n);
    for (const side of ["left", "right"]) {
      if (!reference[side]) throw new Failure(`the movie draws no ${side} arrow (the symbol font's "${side === "left" ? 3 : 4}")`);
    }
    const grid = { left: gridOver(reference.left.outline, 4), right: gridOver(reference.right.outline, 4) };
    const plan = [];
    if (third !== undefined) {
      grid.right.forEach((point, i) => plan.push({ on: second, side: "right", point, to: third },
        { on: third, side: "left", point: grid.left[i % grid.left.length], to: second }));
    }
    grid.left.forEach((point, i) => plan.push({ on: second, side: "left", point, to: first },
      { on: first, side: "right", point: grid.right[i % grid.right.length], to: second }));

    const looked = new Set();
    await this.settle(first, "the movie's start", true);
    // No click on an arrow asks to open an address (a link's button under the arrow): each
    // click is judged by the time the next one comes, the last after a few frames.
    const openedSoFar = () => this.tab.evaluate(() => window.__quillonOpened.length);
    let opened = await openedSoFar(), clicked = null;
    const expectNothingOpened = async () => {
      const asked = await this.tab.evaluate((from) => window.__quillonOpened.slice(from), opened);
      if (asked.length) throw new Failure(`a click on ${clicked} asked to open ${asked.map((o) => o.url).join(", ")}`);
    };
    for (const { on, side, point, to } of plan) {
      const what = `the ${side} arrow of slide ${on} at (${point[0]},${point[1]})`;
      for (let tries = 1; ; tries++) {
        if ((await this.where()).n === on) await this.settle(on, `going to slide ${on}`);
        else await this.goTo(on);
        await expectNothingOpened();
        opened = await openedSoFar();
        clicked = what;
        if (!looked.has(`${on} ${side}`)) {
          looked.add(`${on} ${side}`);
          this.expectDrawn(await this.tab.screenshot({ clip: { x: 0, y: 0, width: this.info.width, height: this.info.height } }), reference[side], `${side} arrow of slide ${on}`);
        }
        // A movie still playing may go on to the next slide by itself (a slide that advances on
        // time), or replace the arrow's button between the press and the release: such a click
        // is tried again.
        const playing = (await this.where()).idle < 2 * this.framePeriod;
        await this.click({ x: point[0], y: point[1] });
        await waitFor(this.tab, this.timeout / 3, async () => ({ ok: (await this.where()).n !== on }), 25);
        const at = await this.where();
        await expectNothingOpened();
        if (at.n === to) break;
        if (playing && tries < 3) continue;
        throw new Failure(`a click on ${what} ${at.n === on ? "stayed on it" : `showed slide ${at.n || "none"}`}, not slide ${to}`);
      }
    }
    await pause(this.tab, 4 * this.framePeriod);
    await expectNothingOpened();
    await this.goTo(first);
  }

  // Waits until slide n is shown and at rest, or with `orLater` any slide after it.
  async settle(n, how, orLater = false) {
    const result = await waitFor(this.tab, this.timeout, async () => {
      const at = await this.where();
      return { ok: (at.n === n || (orLater && at.n > n)) && at.resting, at };
    }, 25);
    if (!result.ok) throw new Failure(`${how}: slide ${n} is not shown at rest within ${this.timeout} ms of the page's time (frame ${result.at.frame}, slide ${result.at.n || "none"})`);
  }

  // Every pixel of the picture that lies wholly inside the arrow shows the arrow's colour.
  expectDrawn(png, arrow, what) {
    const picture = decodePng(png);
    const { outline, colour } = arrow;
    const xs = outline.map((p) => p[0]), ys = outline.map((p) => p[1]);
    let whole = 0;
    for (let y = Math.floor(Math.min(...ys)); y < Math.max(...ys); y++) {
      for (let x = Math.floor(Math.min(...xs)); x < Math.max(...xs); x++) {
        if (![[x, y], [x + 1, y], [x, y + 1], [x + 1, y + 1]].every((p) => inside(outline, p))) continue;
        whole++;
        const seen = picture.rgb(x, y);
        if (seen.some((v, k) => Math.abs(v - colour[k]) > 48)) {
          throw new Failure(`the ${what} is not drawn where the movie puts it: pixel (${x},${y}) is ${hex(seen)}, not ${hex(colour)}`);
        }
      }
    }
    if (whole === 0) throw new Failure(`the ${what} covers no whole pixel: ${outlineText(outline)}`);
  }
}

// The pixels of two same-sized pictures that differ by more than `tolerance` in a channel.
function countDiffering(a, b, tolerance) {
  if (a.width !== b.width || a.height !== b.height) return a.width * a.height;
  let count = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const p = a.rgb(x, y), q = b.rgb(x, y);
      if (Math.abs(p[0] - q[0]) > tolerance || Math.abs(p[1] - q[1]) > tolerance || Math.abs(p[2] - q[2]) > tolerance) count++;
    }
  }
  return count;
}

// Runs in the page before it loads: a clock that runs only while the page gets to draw. Each
// animation frame moves it on by the time since the one before, but by no more than 50 ms, so
// a page that a busy machine lets draw only now and then has a clock that runs slow, and the
// steps' waits, measured in it, last as much longer.
function pageClock() {
  window.__quillonClock = 0;
  let last = null;
  const tick = (now) => {
    if (last !== null) window.__quillonClock += Math.min(now - last, 50);
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

// Runs in the page before it loads: the movie's requests to open an address in a window (its
// getURL calls to a named window) are kept, and nothing is opened; a javascript: address still
// runs in the page.
function listenToOpen() {
  window.__quillonOpened = [];
  const open = window.open.bind(window);
  window.open = (url, target) => {
    if (/^javascript:/i.test(String(url ?? ""))) return open(url, target);
    window.__quillonOpened.push({ url: String(url ?? ""), target: String(target ?? "") });
    return null;
  };
}

// Runs in the page before it loads: every audio node connected to a context's output is also
// connected to a meter of that context, which keeps the loudest sample of all it was given.
// The meter runs on the audio thread and sees every sample, however seldom a busy machine
// lets the page's own thread ask: a short sound, long over when a step asks, is still heard.
// Until its code has loaded, an analyser of the last samples stands in. A reset starts a new
// round: what a meter sent before it learnt of the reset is not taken for the new round.
function listenToAudio() {
  const meterCode = `registerProcessor("quillon-meter", class extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.loudest = 0;
      this.round = options.processorOptions.round;
      this.port.onmessage = (message) => { this.loudest = 0; this.round = message.data; };
    }
    process(inputs) {
      let loudest = this.loudest;
      for (const input of inputs) for (const channel of input) for (const v of channel) loudest = Math.max(loudest, Math.abs(v));
      if (loudest > this.loudest) this.port.postMessage({ round: this.round, loudest: (this.loudest = loudest) });
      return true;
    }
  });`;
  const meterUrl = URL.createObjectURL(new Blob([meterCode], { type: "text/javascript" }));
  let loudest = 0; // the loudest sample any meter reported, since the last reset
  let round = 0; // how many resets came
  const analysers = [], meters = [];
  const byContext = new WeakMap();
  const connect = AudioNode.prototype.connect;
  const metered = (context) => {
    let meter = byContext.get(context);
    if (!meter) {
      meter = { input: context.createGain() };
      meter.analyser = context.createAnalyser();
      meter.analyser.fftSize = 2048;
      connect.call(meter.input, meter.analyser);
      analysers.push(meter.analyser);
      byContext.set(context, meter);
      context.audioWorklet.addModule(meterUrl).then(() => {
        const node = new AudioWorkletNode(context, "quillon-meter", { numberOfInputs: 1, numberOfOutputs: 0, processorOptions: { round } });
        node.port.onmessage = (message) => {
          if (message.data.round === round) loudest = Math.max(loudest, message.data.loudest);
        };
        connect.call(meter.input, node);
        meters.push(node);
      }, () => {});
    }
    return meter;
  };
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) connect.call(this, metered(this.context).input);
    return result;
  };
  const samples = new Float32Array(2048);
  window.__quillonAudio = {
    // The loudest sample since the last reset (or the page's start), as far as the meters
    // have told by now, and what the analysers hold now.
    peak() {
      let peak = loudest;
      for (const a of analysers) {
        a.getFloatTimeDomainData(samples);
        for (const v of samples) peak = Math.max(peak, Math.abs(v));
      }
      return peak;
    },
    reset() {
      loudest = 0;
      round += 1;
      for (const node of meters) node.port.postMessage(round);
    },
  };
}

// Runs in the page: makes a Ruffle player of the stage's size and loads the movie into it.
async function load({ url, width, height, openUrls, marker }) {
  const q = (window.__quillon = { traces: [], fscommands: [], frames: [], frameAt: 0 });
  const player = window.RufflePlayer.newest().createPlayer();
  window.__player = player;
  player.style.cssText = `display:block;width:${width}px;height:${height}px`;
  document.getElementById("stage").appendChild(player);
  const api = player.ruffle();
  // A trace observer set before the player's instance exists is dropped: set it once the
  // movie's header is known and again once it has loaded.
  const observe = () => {
    player.ruffle().traceObserver = (line) => {
      const text = String(line);
      if (!text.startsWith(marker)) return q.traces.push(text);
      q.frames.push(Number(text.slice(marker.length)));
      q.frameAt = window.__quillonClock;
    };
  };
  player.addEventListener("loadedmetadata", observe);
  api.addFSCommandHandler((command, args) => { q.fscommands.push({ command, args }); return true; });
  await api.load({
    url,
    preferredRenderer: "canvas",
    letterbox: "off",
    autoplay: "on",
    unmuteOverlay: "hidden",
    splashScreen: false,
    contextMenu: "off",
    openUrlMode: openUrls ? "allow" : "deny",
    allowScriptAccess: true,
    logLevel: "warn",
    publicPath: "/ruffle/",
  });
  observe();
}

// ---- Main ---------------------------------------------------------------------------------

// What `work` (a promise) comes to, unless it takes longer than `boundMs`: then the movie fails
// with what `giveUp()` says (once it has ended what was left running).
async function withinBound(work, boundMs, giveUp) {
  let timer;
  const over = new Promise((done) => { timer = setTimeout(() => done(null), boundMs); });
  work.catch(() => {}); // given up, it may still fail later: nobody waits for it any more
  try {
    const first = await Promise.race([work.then((value) => ({ value })), over]);
    if (first === null) throw new Failure(await giveUp());
    return first.value;
  } finally {
    clearTimeout(timer);
  }
}

async function main() {
  const [dir, ...options] = process.argv.slice(2);
  const part = /^--part=?(\d+)\/(\d+)$/.exec(options.join("=")) ?? (options.length === 0 ? [null, "1", "1"] : null);
  const [k, n] = part ? [Number(part[1]), Number(part[2])] : [0, 0];
  if (!dir || !part || k < 1 || k > n) {
    console.error("usage: node tests/movie/check.mjs DIR [--part K/N]   (checks DIR/*.swf, plays those with NAME.steps.json)");
    return 2;
  }
  if (!movieBounds) {
    console.error(`check.mjs: QUILLON_MOVIE_BOUND_S="${process.env.QUILLON_MOVIE_BOUND_S}" is not seconds, or NAME=SECONDS, separated by commas`);
    return 2;
  }
  const movieDir = resolve(dir);
  if (!existsSync(movieDir) || !statSync(movieDir).isDirectory()) {
    console.log(`FAIL ${dir}: no such folder`);
    return 1;
  }
  const all = readdirSync(movieDir).filter((name) => name.endsWith(".swf")).sort();
  const files = all.filter((_, i) => i % n === k - 1);
  let passed = 0, failed = 0, player = null;
  try {
    for (const file of files) {
      const started = Date.now();
      try {
        const info = checkStructure(join(movieDir, file));
        let summary = `${info.tags} tags, ${info.frames} frames, ${info.width}x${info.height} at ${info.frameRate} fps`;
        let warnings = [];
        const stepsFile = join(movieDir, file.replace(/\.swf$/, ".steps.json"));
        if (existsSync(stepsFile)) {
          const steps = readSteps(stepsFile);
          if (!player) {
            // A browser that does not start fails every movie that needs it, once tried.
            player = Player.start(movieDir);
            player.catch(() => {});
          }
          let browser;
          try {
            browser = await player;
          } catch (error) {
            throw new Failure(`Chromium (${chromiumPath}) does not start: ${error.message.split("\n")[0]}`);
          }
          const boundMs = boundMsOf(file);
          warnings = await withinBound(browser.play(movieDir, file, info, steps), boundMs, async () => {
            // The browser may be stuck with the movie: the next movie gets a new one.
            player = null;
            await browser.close();
            return `not done within ${boundMs / 1000} s, at ${browser.step}`;
          });
          summary += `; played ${steps.length} steps`;
        }
        console.log(`ok   ${file}: ${summary} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
        for (const warning of warnings) console.log(`     note: ${warning}`);
        passed++;
      } catch (error) {
        console.log(`FAIL ${file}: ${error instanceof Failure ? error.message : error.stack}`);
        failed++;
      }
    }
  } finally {
    if (player) await (await player.catch(() => null))?.close();
  }
  if (all.length === 0) {
    console.log(`FAIL ${dir}: no movies (*.swf) to check`);
    failed++;
  }
  console.log(`movie checks in ${dir}${n > 1 ? ` (part ${k} of ${n})` : ""}: ${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

process.exit(await main());
