// The UI's resize of its window on a route change, as page script text: 220 ms,
// ease-out, keeping the centre, one setSize and one setPosition per frame,
// through the global API's window object. Defines `animatedResize(win, to)`
// (win: a window of the window namespace, or anything with its methods; to:
// logical {width, height}), which answers the number of frames.
#pragma once

namespace quarn::testing {

inline constexpr const char* kAnimatedResizeScript = R"(
  async function animatedResize(win, to) {
    const { LogicalSize, LogicalPosition } = window.__QUARN__.dpi;
    const scale = await win.scaleFactor();
    const from = (await win.outerSize()).toLogical(scale);
    const position = (await win.outerPosition()).toLogical(scale);
    const centre = { x: position.x + from.width / 2, y: position.y + from.height / 2 };
    let frames = 0;
    await new Promise((done, failed) => {
      const start = performance.now();
      function frame(now) {
        const t = Math.min(1, (now - start) / 220);
        const eased = 1 - Math.pow(1 - t, 3);
        const width = from.width + (to.width - from.width) * eased;
        const height = from.height + (to.height - from.height) * eased;
        frames++;
        Promise.all([
          win.setSize(new LogicalSize(width, height)),
          win.setPosition(new LogicalPosition(centre.x - width / 2, centre.y - height / 2)),
        ]).then(() => (t < 1 ? requestAnimationFrame(frame) : done()), failed);
      }
      requestAnimationFrame(frame);
    });
    return frames;
  }
)";

}  // namespace quarn::testing
