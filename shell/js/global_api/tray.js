// Namespace piece "tray" of the global API: icons in the desktop's tray.
// `TrayIcon.new({id, icon, menu, tooltip, title, menuOnLeftClick, action})`
// shows one (icon: an Image, a handle number or image file bytes; menu: a Menu
// or Submenu); `action(event)` runs in this page when the icon is clicked,
// event = {id, type: 'Click', button: 'Left' | 'Middle' | 'Right', position}.
// The menu's own items call their actions. `TrayIcon.getById` and
// `TrayIcon.removeById` find and remove this page's icons by id.
(function (core) {
  'use strict';
  const freeze = Object.freeze;
  const assign = Object.assign;
  const MapType = Map;
  const images = core.ns.image;
  const kTrayEvent = 'quarn:tray-event';

  // Actions of this page's icons, by icon id.
  const actions = new MapType();
  let listening = null;

  function addAction(id, action) {
    if (typeof action !== 'function') return;
    actions.set(id, action);
    if (!listening) {
      listening = core.listen(kTrayEvent, (event) => {
        const run = actions.get(event.payload.id);
        if (run) run(event.payload);
      });
    }
  }

  // Names the catalogue lists, checked where they are written.
  function command(name, args) { return core.invoke(core.command('tray', name), args); }

  class TrayIcon extends core.Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }

    static async new(options) {
      const given = options || {};
      const sent = assign({}, given);
      delete sent.action;
      if ('icon' in given) sent.icon = await images.iconHandle(given.icon);
      if (given.menu) sent.menu = given.menu.rid;
      const made = await command('new', { options: sent });
      addAction(made.id, given.action);
      return new TrayIcon(made.rid, made.id);
    }
    static async getById(id) {
      const rid = await command('get_by_id', { id });
      return rid === null ? null : new TrayIcon(rid, id);
    }
    static async removeById(id) {
      await command('remove_by_id', { id });
      actions.delete(id);
    }

    async setIcon(icon) { return command('set_icon', { rid: this.rid, icon: await images.iconHandle(icon) }); }
    setMenu(menu) { return command('set_menu', { rid: this.rid, menu: menu ? menu.rid : null }); }
    setTooltip(tooltip) { return command('set_tooltip', { rid: this.rid, tooltip: tooltip === undefined ? null : tooltip }); }
    setTitle(title) { return command('set_title', { rid: this.rid, title: title === undefined ? null : title }); }
    setVisible(visible) { return command('set_visible', { rid: this.rid, visible }); }
    setTempDirPath(path) { return command('set_temp_dir_path', { rid: this.rid, path: path === undefined ? null : path }); }
    // Template icons belong to another desktop; nothing changes here.
    setIconAsTemplate(asTemplate) { return command('set_icon_as_template', { rid: this.rid, asTemplate }); }
    setShowMenuOnLeftClick(onLeft) { return command('set_show_menu_on_left_click', { rid: this.rid, onLeft }); }
    close() {
      actions.delete(this.id);
      return super.close();
    }
  }

  freeze(TrayIcon.prototype);
  freeze(TrayIcon);
  return { TrayIcon };
})
