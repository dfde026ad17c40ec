// Namespace piece "window" of the global API: the shell's windows as objects
// with methods over the "plugin:window|..." commands, and their events.
// getCurrentWindow() is the page's own window. Sizes and positions come back
// as physical ones (dpi); setSize/setPosition take either kind, a plain
// {width, height} or {x, y} counting as logical.
(function (core) {
  'use strict';
  const dpi = core.ns.dpi;
  const freeze = Object.freeze;
  const mapArray = Array.prototype.map;
  const includes = Array.prototype.includes;
  const keys = Object.keys;
  const apply = Reflect.apply;

  // Events the shell sends a window's pages about their window.
  const events = freeze({
    resized: 'quarn:window-resized',
    moved: 'quarn:window-moved',
    focusChanged: 'quarn:window-focus-changed',
    closeRequested: 'quarn:window-close-requested',
    destroyed: 'quarn:window-destroyed',
    scaleChanged: 'quarn:window-scale-changed',
    themeChanged: 'quarn:window-theme-changed',
  });

  function command(name) { return 'plugin:window|' + name; }

  function physicalSize(value) { return new dpi.PhysicalSize(value.width, value.height); }
  function physicalPosition(value) { return new dpi.PhysicalPosition(value.x, value.y); }
  function monitor(value) {
    if (value === null) return null;
    return freeze({
      name: value.name,
      position: physicalPosition(value.position),
      size: physicalSize(value.size),
      workArea: freeze({ position: physicalPosition(value.workArea.position), size: physicalSize(value.workArea.size) }),
      scaleFactor: value.scaleFactor,
    });
  }

  // What the shell reads: {width, height, unit} / {x, y, unit}, logical unless said.
  function sizeArgument(size) {
    if (size === null || typeof size !== 'object') return size;
    return { width: size.width, height: size.height, unit: size.unit === 'physical' ? 'physical' : 'logical' };
  }
  function positionArgument(position) {
    if (position === null || typeof position !== 'object') return position;
    return { x: position.x, y: position.y, unit: position.unit === 'physical' ? 'physical' : 'logical' };
  }

  // A command on one window: the shell acts on the window its label names.
  function call(win, name, args) {
    const all = { label: win.label };
    if (args) for (const key of keys(args)) all[key] = args[key];
    return core.invoke(command(name), all);
  }

  class Window {
    constructor(label) {
      this.label = String(label);
    }

    static async getByLabel(label) {
      const labels = await core.invoke(command('get_all_windows'), {});
      return apply(includes, labels, [label]) ? new Window(label) : null;
    }
    static getCurrent() { return getCurrentWindow(); }
    static getAll() { return getAllWindows(); }

    // Queries.
    scaleFactor() { return call(this, 'scale_factor'); }
    async innerPosition() { return physicalPosition(await call(this, 'inner_position')); }
    async outerPosition() { return physicalPosition(await call(this, 'outer_position')); }
    async innerSize() { return physicalSize(await call(this, 'inner_size')); }
    async outerSize() { return physicalSize(await call(this, 'outer_size')); }
    isFullscreen() { return call(this, 'is_fullscreen'); }
    isMinimized() { return call(this, 'is_minimized'); }
    isMaximized() { return call(this, 'is_maximized'); }
    isFocused() { return call(this, 'is_focused'); }
    isDecorated() { return call(this, 'is_decorated'); }
    isResizable() { return call(this, 'is_resizable'); }
    isMaximizable() { return call(this, 'is_maximizable'); }
    isMinimizable() { return call(this, 'is_minimizable'); }
    isClosable() { return call(this, 'is_closable'); }
    isVisible() { return call(this, 'is_visible'); }
    isEnabled() { return call(this, 'is_enabled'); }
    isAlwaysOnTop() { return call(this, 'is_always_on_top'); }
    title() { return call(this, 'title'); }
    theme() { return call(this, 'theme'); }

    // Actions.
    minimize() { return call(this, 'minimize'); }
    unminimize() { return call(this, 'unminimize'); }
    maximize() { return call(this, 'maximize'); }
    toggleMaximize() { return call(this, 'toggle_maximize'); }
    internalToggleMaximize() { return call(this, 'internal_toggle_maximize'); }
    show() { return call(this, 'show'); }
    setFocus() { return call(this, 'set_focus'); }
    // Asks the window to close: a page listening with onCloseRequested decides.
    close() { return call(this, 'close'); }
    destroy() { return call(this, 'destroy'); }
    setTitle(title) { return call(this, 'set_title', { title }); }
    setAlwaysOnTop(alwaysOnTop) { return call(this, 'set_always_on_top', { alwaysOnTop }); }
    setSize(size) { return call(this, 'set_size', { size: sizeArgument(size) }); }
    setMinSize(size) { return call(this, 'set_min_size', { size: size == null ? null : sizeArgument(size) }); }
    setPosition(position) { return call(this, 'set_position', { position: positionArgument(position) }); }
    // From a mousedown handler of the page's own title bar.
    startDragging() { return call(this, 'start_dragging'); }

    // Events of this window and of the application, for this window.
    listen(event, handler) { return core.listen(event, handler, { target: this.label }); }
    once(event, handler) { return core.once(event, handler, { target: this.label }); }
    emit(event, payload) { return core.emit(event, payload); }
    emitTo(target, event, payload) { return core.emitTo(target, event, payload); }

    onResized(handler) { return this.listen(events.resized, (e) => handler(withPayload(e, physicalSize(e.payload)))); }
    onMoved(handler) { return this.listen(events.moved, (e) => handler(withPayload(e, physicalPosition(e.payload)))); }
    onFocusChanged(handler) { return this.listen(events.focusChanged, handler); }
    onScaleChanged(handler) {
      return this.listen(events.scaleChanged, (e) =>
        handler(withPayload(e, freeze({ scaleFactor: e.payload.scaleFactor, size: physicalSize(e.payload.size) }))));
    }
    onThemeChanged(handler) { return this.listen(events.themeChanged, handler); }
    // The handler decides: unless it calls preventDefault() the window is
    // destroyed once the handler has finished.
    onCloseRequested(handler) {
      return this.listen(events.closeRequested, async (e) => {
        let prevented = false;
        const request = freeze({
          event: e.event,
          id: e.id,
          preventDefault() { prevented = true; },
          isPreventDefault() { return prevented; },
        });
        await handler(request);
        if (!prevented) await this.destroy();
      });
    }
  }

  function withPayload(event, payload) {
    return freeze({ event: event.event, id: event.id, payload });
  }

  function getCurrentWindow() { return new Window(core.windowLabel); }
  async function getAllWindows() {
    const labels = await core.invoke(command('get_all_windows'), {});
    return apply(mapArray, labels, [(label) => new Window(label)]);
  }
  function cursorPosition() { return core.invoke(command('cursor_position'), {}).then(physicalPosition); }
  function currentMonitor() { return core.invoke(command('current_monitor'), {}).then(monitor); }
  function primaryMonitor() { return core.invoke(command('primary_monitor'), {}).then(monitor); }
  function availableMonitors() {
    return core.invoke(command('available_monitors'), {}).then((all) => apply(mapArray, all, [monitor]));
  }
  function monitorFromPoint(x, y) {
    return core.invoke(command('monitor_from_point'), { point: { x, y, unit: 'physical' } }).then(monitor);
  }

  freeze(Window.prototype);
  freeze(Window);
  return freeze({
    Window,
    getCurrentWindow,
    getAllWindows,
    cursorPosition,
    currentMonitor,
    primaryMonitor,
    availableMonitors,
    monitorFromPoint,
    events,
  });
})
