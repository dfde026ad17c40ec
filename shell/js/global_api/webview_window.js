// Namespace piece "webviewWindow" of the global API: a window and its web view
// as one object. `new WebviewWindow(label, options)` opens the window (only
// pages allowed to, the main window here); `ready` settles when the shell has
// opened it (with the window) or refused (with the shell's error text). The
// options are the window-definition keys: url, title, width, height,
// minWidth, minHeight, x, y, center, resizable, decorations, transparent,
// alwaysOnTop, focus, visible...
(function (core) {
  'use strict';
  const dpi = core.ns.dpi;
  const windows = core.ns.window;
  const freeze = Object.freeze;
  const keys = Object.keys;
  const mapArray = Array.prototype.map;
  const apply = Reflect.apply;
  const noop = () => {};
  // Marks a WebviewWindow made for a window that is already open.
  const existing = freeze(Object.create(null));

  function webviewCommand(name, label, args) {
    const all = { label };
    if (args) for (const key of keys(args)) all[key] = args[key];
    return core.invoke(core.command('webview', name), all);
  }

  class WebviewWindow extends windows.Window {
    constructor(label, options) {
      super(label);
      if (options === existing) {
        this.ready = Promise.resolve(this);
      } else {
        const given = options || {};
        const sent = {};
        for (const key of keys(given)) sent[key] = given[key];
        sent.label = this.label;
        const create = core.command('webview', 'create_webview_window');
        const ready = core.invoke(create, { options: sent }).then(() => this);
        // Whoever awaits `ready` hears a refusal; nobody awaiting is no fault.
        ready.catch(noop);
        this.ready = ready;
      }
    }

    static async getByLabel(label) {
      return (await windows.Window.getByLabel(label)) ? new WebviewWindow(label, existing) : null;
    }
    static getCurrent() { return getCurrentWebviewWindow(); }
    static getAll() { return getAllWebviewWindows(); }

    async webviewPosition() {
      const at = await webviewCommand('webview_position', this.label);
      return new dpi.PhysicalPosition(at.x, at.y);
    }
    async webviewSize() {
      const size = await webviewCommand('webview_size', this.label);
      return new dpi.PhysicalSize(size.width, size.height);
    }
    toggleDevtools() { return webviewCommand('internal_toggle_devtools', this.label); }
  }

  function getCurrentWebviewWindow() { return new WebviewWindow(core.windowLabel, existing); }
  async function getAllWebviewWindows() {
    const labels = await core.invoke(core.command('window', 'get_all_windows'), {});
    return apply(mapArray, labels, [(label) => new WebviewWindow(label, existing)]);
  }

  freeze(WebviewWindow.prototype);
  freeze(WebviewWindow);
  return freeze({ WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows });
})
