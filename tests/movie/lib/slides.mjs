// The slides of a converted movie, read from its frame labels, and a copy of the movie that
// reports each frame it enters, so that a check can tell which slide the player shows.
//
// A converted movie labels the frame that begins slide n's loader "S<n>LS", the frame that
// begins its content "S<n>PS" and the first frame after its content "#p". Frames count from 0,
// as the movie's own frame actions count them.
import { inflateSync } from "node:zlib";

const TAG_SHOW_FRAME = 1;
const TAG_DO_ACTION = 12;
const TAG_FRAME_LABEL = 43;

// What the instrumented movie traces on entering frame i: the marker followed by i.
export const frameMarker = "\u0001quillon-frame ";

// The uncompressed body of a FWS or CWS movie (everything after the 8-byte header).
function movieBody(bytes) {
  const signature = bytes.toString("latin1", 0, 3);
  return signature === "CWS" ? inflateSync(bytes.subarray(8)) : bytes.subarray(8);
}

// The main timeline's tags of a movie body: [{code, start, end}], `start` at the tag's header.
function tagsOf(body) {
  const bits = body[0] >> 3;
  let at = Math.ceil((5 + 4 * bits) / 8) + 4; // frame size, frame rate, frame count
  const first = at;
  const tags = [];
  while (at + 2 <= body.length) {
    const head = body.readUInt16LE(at);
    const code = head >> 6;
    let length = head & 0x3f, bodyAt = at + 2;
    if (length === 0x3f) {
      length = body.readUInt32LE(at + 2);
      bodyAt = at + 6;
    }
    tags.push({ code, start: at, bodyAt, end: bodyAt + length });
    at = bodyAt + length;
    if (code === 0) break;
  }
  return { first, tags };
}

// The slides of the movie, in order: [{n, loader, content, end}] (frame indexes; `end` is the
// "#p" frame after the content). A movie without slide labels has none.
export function slidesOf(bytes) {
  const body = movieBody(bytes);
  const { tags } = tagsOf(body);
  const labels = [];
  let frame = 0;
  for (const tag of tags) {
    if (tag.code === TAG_SHOW_FRAME) frame++;
    if (tag.code === TAG_FRAME_LABEL) {
      const raw = body.subarray(tag.bodyAt, tag.end);
      const nul = raw.indexOf(0);
      labels.push({ name: raw.toString("utf8", 0, nul < 0 ? raw.length : nul), frame });
    }
  }
  const slides = new Map();
  const slide = (n) => slides.get(n) ?? slides.set(n, { n, loader: -1, content: -1, end: -1 }).get(n);
  let current = null;
  for (const { name, frame: at } of labels) {
    const m = /^S(\d+)(LS|PS)$/.exec(name);
    if (m) {
      current = slide(Number(m[1]));
      current[m[2] === "LS" ? "loader" : "content"] = at;
    } else if (name === "#p" && current && current.end < 0) {
      current.end = at;
    }
  }
  return [...slides.values()].filter((s) => s.content >= 0).sort((a, b) => a.n - b.n);
}

// The slide that frame `frame` belongs to: the last slide whose loader (or content) begins at
// or before it; null before the first.
export function slideAt(slides, frame) {
  let found = null;
  for (const s of slides) if ((s.loader >= 0 ? s.loader : s.content) <= frame) found = s;
  return found;
}

// A FWS copy of the movie whose every frame of the main timeline first traces the marker and
// its own index.
export function instrument(bytes) {
  const body = movieBody(bytes);
  const { first, tags } = tagsOf(body);
  const parts = [body.subarray(0, first)];
  let frame = 0, frameStart = true;
  for (const tag of tags) {
    if (frameStart && tag.code !== 0) {
      parts.push(traceTag(frameMarker + frame));
      frameStart = false;
    }
    parts.push(body.subarray(tag.start, tag.end));
    if (tag.code === TAG_SHOW_FRAME) {
      frame++;
      frameStart = true;
    }
  }
  const out = Buffer.concat(parts);
  const header = Buffer.alloc(8);
  header.write("FWS", 0, "latin1");
  header[3] = bytes[3];
  header.writeUInt32LE(8 + out.length, 4);
  return Buffer.concat([header, out]);
}

// DoAction: push the text, trace, end.
function traceTag(text) {
  const string = Buffer.concat([Buffer.from(text, "utf8"), Buffer.from([0])]);
  const push = Buffer.alloc(3);
  push[0] = 0x96;
  push.writeUInt16LE(string.length + 1, 1);
  const actions = Buffer.concat([push, Buffer.from([0]), string, Buffer.from([0x26, 0x00])]);
  const head = Buffer.alloc(6);
  head.writeUInt16LE((TAG_DO_ACTION << 6) | 0x3f, 0);
  head.writeUInt32LE(actions.length, 2);
  return Buffer.concat([head, actions]);
}
