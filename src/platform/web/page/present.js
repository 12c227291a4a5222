// The page's presenter: draws each frame the game's refresh thread decoded into the shared
// memory onto the game's canvas. It runs as a worker that owns the canvas (handed over by page.js
// with transferControlToOffscreen): a canvas drawn from a worker reaches the browser's display
// compositor without the page's main thread or its compositor thread, which would otherwise be
// woken for each of the animated menu's 18.2 frames a second. A browser that cannot hand a canvas
// over loads this script into the page instead, where it draws the same pixels on the page's
// thread. Nothing here runs while the picture stands still.
'use strict';

(() => {

  const W = 640, H = 480;
  let heap = null;    // the game's memory (a SharedArrayBuffer)
  let words = null;   // its 32-bit words
  let block = 0;      // the index in `words` of the refresh thread's Shown block
  let screen = null;  // the visible canvas
  let vctx = null;
  let scale = 1;
  // In the page, without OffscreenCanvas, a canvas element that is not shown does as well.
  const surface = (w, h) => {
    if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(w, h);
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  };
  const frame = surface(W, H);  // the game's picture at its own size
  const fctx = frame.getContext('2d');
  const image = fctx.createImageData(W, H);
  const step = surface(W, H);  // the largest whole multiple, for smoothed sizes
  const times = [];  // time of each present (ms), for measurement
  // The next frame's rows go to the frame canvas whole: it no longer holds the frame before
  // (`dark` painted it over).
  let whole = false;

  // The Shown block's words.
  const READY = 0, Y0 = 1, Y1 = 2, PRESENTED = 3, RGBA = 4, SPANS = 5;

  const frameSoon = self.requestAnimationFrame ? (f) => self.requestAnimationFrame(f) : (f) => setTimeout(f, 16);

  // Waits for the next decoded frame and draws it at the next display refresh. Where the browser
  // cannot wait on shared memory without blocking, it looks once a refresh instead.
  function waitFrame() {
    if (!Atomics.waitAsync) {
      frameSoon(present);
      return;
    }
    const w = Atomics.waitAsync(words, block + READY, 0);
    if (w.async) w.value.then(() => frameSoon(present));
    else frameSoon(present);
  }

  function present() {
    if (Atomics.load(words, block + READY) !== 1) {
      waitFrame();
      return;
    }
    const t0 = performance.now();
    // Only the pixels that changed leave the shared memory, and only the boxes around them
    // reach the canvases: the error diffusion of mode 4 changes a few pixels in most rows.
    const y0 = words[block + Y0], y1 = words[block + Y1], p = words[block + RGBA];
    const spans = new Int16Array(heap, words[block + SPANS], 2 * H);
    const boxes = whole ? [[0, y0, W, y1]] : boxesOf(y0, y1, spans);
    whole = false;
    const from = new Uint8Array(heap, p, W * H * 4), to = image.data;
    for (const [x0, top, x1, bottom] of boxes) {
      for (let y = top; y < bottom; y++) {
        const a = (y * W + x0) * 4, b = (y * W + x1) * 4;
        to.set(from.subarray(a, b), a);
      }
      fctx.putImageData(image, 0, 0, x0, top, x1 - x0, bottom - top);
    }
    draw(boxes);
    // The picture is drawn: the refresh thread may decode the next one over it.
    Atomics.store(words, block + READY, 0);
    Atomics.notify(words, block + READY);
    Atomics.add(words, block + PRESENTED, 1);
    times.push(performance.now() - t0);
    if (times.length > 3600) times.shift();
    waitFrame();
  }

  // The boxes of the frame canvas that changed ([x0, top, x1, bottom], all of it without them):
  // only the part of the visible canvas they can reach is drawn again, a clip keeping the rest as
  // it is. A smoothed picture is drawn on cleared pixels, as a whole redraw is: drawn over the old
  // one, the filter's last fraction of opacity would let it through by a unit here and there, so
  // that the pixels would depend on the frames before.
  function draw(boxes = [[0, 0, W, H]]) {
    const n = Math.floor(scale);
    if (n === scale) {
      // Whole multiples scale each pixel on its own: only the changed boxes are drawn again.
      vctx.imageSmoothingEnabled = false;
      for (const [x0, top, x1, bottom] of boxes)
        vctx.drawImage(frame, x0, top, x1 - x0, bottom - top, x0 * n, top * n, (x1 - x0) * n, (bottom - top) * n);
      return;
    }
    if (n < 1) {
      vctx.clearRect(0, 0, screen.width, screen.height);
      vctx.imageSmoothingEnabled = true;
      vctx.imageSmoothingQuality = 'low';
      vctx.drawImage(frame, 0, 0, screen.width, screen.height);
      return;
    }
    // The largest whole multiple first, without smoothing (at 1 that is the frame itself), then
    // smoothed to the canvas: a smoothed pixel reads source rows a few rows around its own.
    let from = frame;
    if (n > 1) {
      const sctx = step.getContext('2d');
      sctx.imageSmoothingEnabled = false;
      if (step.width !== W * n) {
        step.width = W * n;
        step.height = H * n;
        sctx.imageSmoothingEnabled = false;
        sctx.drawImage(frame, 0, 0, step.width, step.height);
      } else {
        for (const [x0, top, x1, bottom] of boxes)
          sctx.drawImage(frame, x0, top, x1 - x0, bottom - top, x0 * n, top * n, (x1 - x0) * n, (bottom - top) * n);
      }
      from = step;
    }
    vctx.save();
    vctx.beginPath();
    clipAround(boxes);
    vctx.clip();
    vctx.clearRect(0, 0, screen.width, screen.height);
    vctx.imageSmoothingEnabled = true;
    vctx.imageSmoothingQuality = 'high';
    vctx.drawImage(from, 0, 0, screen.width, screen.height);
    vctx.restore();
  }

  // The boxes around the changed pixels of rows y0 to y1: for each band of a few rows the columns
  // its rows changed (`spans`: [lo, hi) a row, two Int16 from row 0; lo = hi where none), bands
  // of the same columns one below the other made one box.
  function boxesOf(y0, y1, spans) {
    const band = 8;
    const out = [];
    let open = null;
    for (let y = y0; y < y1; y += band) {
      const end = Math.min(y1, y + band);
      let lo = W, hi = 0;
      for (let k = y; k < end; k++) {
        const a = spans[2 * k], b = spans[2 * k + 1];
        if (a < b) {
          lo = Math.min(lo, a);
          hi = Math.max(hi, b);
        }
      }
      if (lo >= hi) continue;
      if (open && open[0] === lo && open[2] === hi && open[3] === y) {
        open[3] = end;
      } else {
        open = [lo, y, hi, end];
        out.push(open);
      }
    }
    return out;
  }

  // Adds to the visible canvas's path the part that the changed boxes reach when smoothed: each
  // box widened by the few source pixels a smoothed pixel reads on either side of its own.
  function clipAround(boxes) {
    const reach = 4;
    for (const [x0, top, x1, bottom] of boxes) {
      const l = Math.max(0, Math.floor((x0 - reach) * scale)), t = Math.max(0, Math.floor((top - reach) * scale));
      const r = Math.min(screen.width, Math.ceil((x1 + reach) * scale)), b = Math.min(screen.height, Math.ceil((bottom + reach) * scale));
      if (l < r && t < b) vctx.rect(l, t, r - l, b - t);
    }
  }

  const pixels = (ctx, w, h) => ctx.getImageData(0, 0, w, h).data;

  // The page's messages: `canvas` once, first; `layout` for a new size of the canvas (in device
  // pixels, and the scale from 640 x 480); `memory` once the game runs (the shared memory and the
  // block's address); `dark` when the game has left its screen; and the tests' and measurement's
  // questions, answered with their `id`.
  const handle = {
    canvas(m) {
      screen = m.canvas;
      // Opaque: the display compositor need not blend the canvas with the black stage behind it
      // (what shows is the same: the game's frames are opaque, and nothing drawn is black).
      vctx = screen.getContext('2d', { alpha: false });
    },
    memory(m) {
      heap = m.heap;
      words = new Int32Array(heap);
      block = m.block >> 2;
      waitFrame();
    },
    layout(m) {
      screen.width = m.width;
      screen.height = m.height;
      scale = m.scale;
      draw();
    },
    dark() {
      fctx.fillStyle = '#000';
      fctx.fillRect(0, 0, W, H);
      whole = true;
      draw();
    },
    // The last presented frame (640 x 480 RGBA).
    frame: () => pixels(fctx, W, H),
    // The visible canvas: its size and pixels; with `redraw`, also the pixels of a whole redraw
    // done at once after (no frame comes between the two).
    screen(m) {
      const shown = pixels(vctx, screen.width, screen.height);
      let whole = null;
      if (m.redraw) {
        draw();
        whole = pixels(vctx, screen.width, screen.height);
      }
      return { width: screen.width, height: screen.height, shown, whole };
    },
    stats: () => times.slice(),
  };

  // A message of the page's, answered through `reply` when it asks (has an `id`).
  function receive(m, reply) {
    const answer = handle[m.type](m);
    if (m.id !== undefined) reply({ id: m.id, answer });
  }
  if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
    onmessage = (e) => receive(e.data, (a) => postMessage(a));
  } else {
    window.vpcPresenter = receive;
  }
})();
