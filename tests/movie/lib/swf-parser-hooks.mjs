// Module hooks that correct swf-parser's search for a JPEG's frame size as the module loads.
// Its scan restarts the marker search from a position that trails the last marker found, so
// it walks the compressed data again for every marker: quadratic in the JPEG's length (a few
// large pictures take minutes). Restarting right after the marker makes it linear.
const target = "/swf-parser/lib/parsers/image.mjs";
const slow = "        i += 2;\n        // Check if this chunk has a `size` field";
const fixed = "        i = chunkStart + 2;\n        // Check if this chunk has a `size` field";

export async function load(url, context, nextLoad) {
  const result = await nextLoad(url, context);
  if (!url.endsWith(target)) return result;
  const source = typeof result.source === "string" ? result.source : new TextDecoder().decode(result.source);
  if (!source.includes(slow)) {
    throw new Error(`check.mjs: the JPEG scan of ${url} is not the one this correction expects; review tests/movie/lib/swf-parser-hooks.mjs`);
  }
  return { ...result, source: source.replace(slow, fixed) };
}
