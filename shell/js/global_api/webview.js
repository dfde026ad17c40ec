// Namespace piece "webview" of the global API: the web views of the shell's
// windows (one per window, of the same label), where they sit in their window,
// and the web inspector where the build allows it.
(function (core) {
  'use strict';
  const dpi = core.ns.dpi;
  const windows = core.ns.window;
  const freeze = Object.freeze;
  const mapArray = Array.prototype.map;
  const apply = Reflect.apply;

  function command(name) { return core.command('webview', name); }

  class Webview {
    constructor(window, label) {
      this.window = window;
      this.label = String(label);
    }

    static async getByLabel(label) {
      const all = await getAllWebviews();
      for (const view of all) if (view.label === label) return view;
      return null;
    }
    static getCurrent() { return getCurrentWebview(); }
    static getAll() { return getAllWebviews(); }

    async position() {
      const at = await core.invoke(command('webview_position'), { label: this.window.label });
      return new dpi.PhysicalPosition(at.x, at.y);
    }
    async size() {
      const size = await core.invoke(command('webview_size'), { label: this.window.label });
      return new dpi.PhysicalSize(size.width, size.height);
    }
    // Opens or closes the web inspector; does nothing in builds without it.
    toggleDevtools() { return core.invoke(command('internal_toggle_devtools'), { label: this.window.label }); }

    listen(event, handler) { return core.listen(event, handler, { target: this.label }); }
    once(event, handler) { return core.once(event, handler, { target: this.label }); }
    emit(event, payload) { return core.emit(event, payload); }
    emitTo(target, event, payload) { return core.emitTo(target, event, payload); }
  }

  function getCurrentWebview() { return new Webview(windows.getCurrentWindow(), core.webviewLabel); }
  async function getAllWebviews() {
    const all = await core.invoke(command('get_all_webviews'), {});
    return apply(mapArray, all, [(view) => new Webview(new windows.Window(view.windowLabel), view.label)]);
  }

  freeze(Webview.prototype);
  freeze(Webview);
  return freeze({ Webview, getCurrentWebview, getAllWebviews });
})
