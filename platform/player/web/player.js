// The player page's script: the bridge to the program, the fetch route for the player's own
// scheme, and the emulator set up for the movie named in the page's address.
"use strict";
(() => {
  // Everything the page has to tell the program goes through one console line each: the
  // marker, then a JSON object with a "kind" and the name of the movie the page plays (so the
  // program can tell a late line of an earlier page from one of the current page).
  const query = new URLSearchParams(location.search);
  // The movie the page plays now; a page opened without one prepares the emulator and then
  // plays the movies the program hands it (quillonPlay).
  let movieName = query.get("movie") || "";
  const report = (kind, fields) =>
    console.log("\u0001quillon " +
                JSON.stringify(Object.assign({ kind, movie: movieName }, fields || {})));

  // The web engine's fetch() refuses the player's own URL scheme, and the emulator loads its
  // code and the movie with fetch: requests for this page's scheme go through XMLHttpRequest.
  const ownScheme = location.protocol;
  const realFetch = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const address = typeof input === "string" ? input : (input && input.url) || String(input);
    const url = new URL(address, location.href);
    if (url.protocol !== ownScheme) return realFetch(input, init);
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open((init && init.method) || "GET", url.href);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => {
        const headers = new Headers();
        const type = xhr.getResponseHeader("Content-Type");
        if (type) headers.set("Content-Type", type);
        const response = new Response(xhr.response, {
          status: xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200,
          headers,
        });
        Object.defineProperty(response, "url", { value: url.href });
        resolve(response);
      };
      xhr.onerror = () => reject(new TypeError("can't load " + url.href));
      xhr.send(init && init.body !== undefined ? init.body : null);
    });
  };

  // The movie's getURL calls to other windows (and javascript: addresses) arrive here. Nothing
  // is opened by the page: the program decides.
  window.open = (address, target) => {
    report("open", { url: String(address === undefined ? "" : address), target: String(target || "") });
    return null;
  };

  // A javascript: address that the movie opens in this page is refused by the page's content
  // security policy; the program hears of it here (the sample is the address's first 40
  // characters), and of any other refusal of the policy.
  document.addEventListener("securitypolicyviolation", (event) =>
    report("script", { sample: String(event.sample || "") }));

  // An emulator that was replaced by the next movie's can still have a callback queued; it
  // ends with this error, which is none of the current movie's.
  const dropped = (text) => text.includes("closure invoked recursively or after being dropped");
  window.addEventListener("error", (event) => {
    if (!dropped(String(event.message))) report("failed", { reason: String(event.message) });
  });
  window.addEventListener("unhandledrejection", (event) => {
    if (!dropped(String(event.reason))) report("failed", { reason: String(event.reason) });
  });

  let player = null;

  // Plays the movie of the player's own address `name` in a new emulator, which the page's
  // first one has loaded: its code is fetched and compiled once a page.
  const play = async (name, parameters) => {
    movieName = name;
    if (player) player.remove();
    player = null;
    window.RufflePlayer = window.RufflePlayer || {};
    const ruffle = window.RufflePlayer.newest();
    if (!ruffle) {
      report("failed", { reason: "the Flash emulator did not load" });
      return false;
    }
    const own = ruffle.createPlayer();
    player = own;
    document.getElementById("stage").appendChild(own);
    const api = own.ruffle();
    // The first frame is on screen once the emulator has drawn it: two animation frames after
    // the movie has loaded.
    own.addEventListener("loadeddata", () =>
      requestAnimationFrame(() => requestAnimationFrame(() => {
        if (player === own) report("ready");
      })));
    api.addFSCommandHandler((command, args) => {
      if (player === own) report("fscommand", { command: String(command), args: String(args) });
      return true;
    });
    try {
      await api.load({
        url: new URL(name, location.href).href,
        parameters,
        base: new URL(".", location.href).href,
        publicPath: new URL("/ruffle/", location.href).href,
        preferredRenderer: "canvas",
        letterbox: "on",
        autoplay: "on",
        unmuteOverlay: "hidden",
        splashScreen: false,
        contextMenu: "off",
        showSwfDownload: false,
        allowScriptAccess: true,
        allowNetworking: "all",
        openUrlMode: "allow",
        upgradeToHttps: false,
        warnOnUnsupportedContent: false,
        polyfills: false,
        logLevel: "warn",
      });
      return true;
    } catch (error) {
      if (player === own) report("failed", { reason: String(error && error.message ? error.message : error) });
      return false;
    }
  };

  window.quillonPlay = (name, parameters) => { play(name, parameters); };
  // Ends the movie that plays (its sound too); the page stays prepared.
  window.quillonStop = () => {
    if (player) player.remove();
    player = null;
    movieName = "";
  };

  window.addEventListener("DOMContentLoaded", async () => {
    if (movieName) {
      play(movieName, query.get("parameters") || "");
      return;
    }
    // Prepared: the emulator has loaded its code by playing the empty progress movie.
    if (await play("percent.swf", "")) {
      window.quillonStop();
      report("prepared");
    }
  });
})();
