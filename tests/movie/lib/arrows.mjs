// The navigation arrows of a converted movie as the movie itself draws them, read from the tags
// that swf-parser decoded: a text object whose glyphs are all the symbol font's "3" (a triangle
// pointing left) and "4" (pointing right). For every frame of the main timeline, the outline
// of each arrow on the stage, in stage pixels, and its colour. The functions take swf-parser's
// type enumerations (its `swf` export), which the checker loads.

const symbolFont = "Webdings";
const leftCode = 0x33; // "3"
const rightCode = 0x34; // "4"

// A matrix of swf-parser's as a function of a point.
function transform(matrix) {
  if (!matrix) return ([x, y]) => [x, y];
  const a = matrix.scaleX.valueOf(), d = matrix.scaleY.valueOf();
  const b = matrix.rotateSkew0.valueOf(), c = matrix.rotateSkew1.valueOf();
  return ([x, y]) => [a * x + c * y + matrix.translateX, b * x + d * y + matrix.translateY];
}

// The first contour of a glyph as a polygon in em units (curves by their control points).
function glyphContour(glyph, { ShapeRecordType }) {
  const points = [];
  let x = 0, y = 0;
  for (const record of glyph.records) {
    if (record.type === ShapeRecordType.StyleChange && record.moveTo) {
      if (points.length) break;
      x = record.moveTo.x;
      y = record.moveTo.y;
      points.push([x, y]);
    } else if (record.type === ShapeRecordType.Edge) {
      if (record.controlDelta) points.push([x + record.controlDelta.x, y + record.controlDelta.y]);
      x += record.delta.x;
      y += record.delta.y;
      points.push([x, y]);
    }
  }
  if (points.length > 1) {
    const [first, last] = [points[0], points[points.length - 1]];
    if (first[0] === last[0] && first[1] === last[1]) points.pop();
  }
  return points;
}

// A text object's arrows in its own space (twips): {left, right, colour}, or null when the text
// is not made of arrows only.
function textArrows(text, fonts, types) {
  const out = { left: null, right: null, colour: null };
  let font = null, size = 0;
  for (const record of text.records) {
    if (record.fontId !== undefined) font = fonts.get(record.fontId);
    if (record.fontSize !== undefined) size = record.fontSize;
    if (record.color) out.colour = out.colour ?? [record.color.r, record.color.g, record.color.b];
    if (!font || font.fontName.replace(/\0+$/, "") !== symbolFont || !font.glyphs) return null;
    const scale = size / (font.emSquareSize || 1024);
    let pen = record.offsetX ?? 0;
    for (const entry of record.entries) {
      const code = font.codeUnits?.[entry.index];
      if (code !== leftCode && code !== rightCode) return null;
      const outline = glyphContour(font.glyphs[entry.index], types).map(([x, y]) => [pen + x * scale, (record.offsetY ?? 0) + y * scale]);
      out[code === leftCode ? "left" : "right"] ??= outline;
      pen += entry.advance;
    }
  }
  return out.left || out.right ? out : null;
}

// For each frame of the main timeline, the arrows it shows: {left, right, colour} with each
// arrow a polygon of stage pixels, or null when the frame shows no arrow.
export function arrowsByFrame(movie, types) {
  const { TagType } = types;
  const fonts = new Map();
  const arrowTexts = new Map(); // text id -> its arrows in text space, with its matrix applied
  const display = new Map(); // depth -> {id, matrix}
  const frames = [];
  const place = (tag) => {
    const old = display.get(tag.depth);
    if (tag.isUpdate && !old) return;
    const id = tag.characterId ?? old?.id;
    const matrix = tag.matrix ?? (tag.isUpdate ? old?.matrix : undefined);
    display.set(tag.depth, { id, matrix });
  };
  const shown = () => {
    for (const [, { id, matrix }] of [...display].sort((p, q) => p[0] - q[0])) {
      const arrows = arrowTexts.get(id);
      if (!arrows) continue;
      const toStage = transform(matrix);
      const onStage = (outline) => outline && outline.map((p) => toStage(p).map((v) => v / 20));
      return { left: onStage(arrows.left), right: onStage(arrows.right), colour: arrows.colour };
    }
    return null;
  };
  for (const tag of movie.tags) {
    if (tag.type === TagType.DefineFont) fonts.set(tag.id, tag);
    else if (tag.type === TagType.DefineText) {
      const arrows = textArrows(tag, fonts, types);
      if (arrows) {
        const toText = transform(tag.matrix);
        const inText = (outline) => outline && outline.map(toText);
        arrowTexts.set(tag.id, { left: inText(arrows.left), right: inText(arrows.right), colour: arrows.colour });
      }
    } else if (tag.type === TagType.PlaceObject) place(tag);
    else if (tag.type === TagType.RemoveObject) display.delete(tag.depth);
    else if (tag.type === TagType.ShowFrame) frames.push(shown());
  }
  return frames;
}

// The distance from p to the segment a-b.
function segmentDistance([px, py], [ax, ay], [bx, by]) {
  const dx = bx - ax, dy = by - ay;
  const t = dx || dy ? Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))) : 0;
  return Math.hypot(px - ax - t * dx, py - ay - t * dy);
}

// Whether p lies inside the polygon, at least `margin` from its outline.
export function inside(polygon, p, margin = 0) {
  let within = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const [xi, yi] = polygon[i], [xj, yj] = polygon[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) within = !within;
    if (segmentDistance(p, polygon[j], polygon[i]) < margin) return false;
  }
  return within;
}

// Whole stage pixels to click over a polygon: a lattice `step` pixels apart and, for each
// corner, the point nearest it; every point half a pixel or more inside the outline.
export function gridOver(polygon, step) {
  const xs = polygon.map((p) => p[0]), ys = polygon.map((p) => p[1]);
  const [x0, x1, y0, y1] = [Math.ceil(Math.min(...xs)), Math.floor(Math.max(...xs)), Math.ceil(Math.min(...ys)), Math.floor(Math.max(...ys))];
  const candidates = [];
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) if (inside(polygon, [x, y], 0.5)) candidates.push([x, y]);
  const points = candidates.filter(([x, y]) => (x - x0) % step === 0 && (y - y0) % step === 0);
  for (const corner of polygon) {
    let best = null;
    for (const c of candidates) {
      if (!best || Math.hypot(c[0] - corner[0], c[1] - corner[1]) < Math.hypot(best[0] - corner[0], best[1] - corner[1])) best = c;
    }
    if (best && !points.some((p) => p[0] === best[0] && p[1] === best[1])) points.push(best);
  }
  return points;
}

// Whether two polygons have the same corners, within `tolerance` pixels.
export function samePlace(a, b, tolerance = 0.05) {
  return a.length === b.length && a.every((p, i) => Math.abs(p[0] - b[i][0]) <= tolerance && Math.abs(p[1] - b[i][1]) <= tolerance);
}
