// The UI's resize of its window on a route change, as page script text: 220 ms,
// ease-out, keeping the centre, one set_size and one set_position per frame.
// Defines `animatedResize(invoke, to)` (to: logical {width, height}), which
// answers the number of frames; `invoke` is the page's call (or a wrapper).
#pragma once

namespace quarn::testing {

inline constexpr const char* kAnimatedResizeScript = R"(
  async function animatedResize(invoke, to) {
    const scale = await invoke('plugin:window|scale_factor');
    const position = await invoke('plugin:window|outer_position');
    const size = await invoke('plugin:window|outer_size');
    const from = { width: size.width / scale, height: size.height / scale };
    const centre = { x: position.x / scale + from.width / 2, y: position.y / scale + from.height / 2 };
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
          invoke('plugin:window|set_size', { size: { width, height } }),
          invoke('plugin:window|set_position', { position: { x: centre.x - width / 2, y: centre.y - height / 2 } }),
        ]).then(() => (t < 1 ? requestAnimationFrame(frame) : done()), failed);
      }
      requestAnimationFrame(frame);
    });
    return frames;
  }
)";

}  // namespace quarn::testing
