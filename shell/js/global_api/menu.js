// Namespace piece "menu" of the global API: menus and their items as handles
// of the shell. Each kind has an async `new(options)`:
//   Menu {id, items}, Submenu {id, text, enabled, items},
//   MenuItem {id, text, enabled, accelerator, action},
//   CheckMenuItem {... checked}, IconMenuItem {... icon},
//   PredefinedMenuItem {item: 'Separator' | 'Copy' | 'Cut' | 'Paste' |
//   'SelectAll' | 'Undo' | 'Redo' | 'Minimize' | 'Maximize' | 'CloseWindow' |
//   'Quit' | 'About', text, accelerator, about}.
// `items` may hold items or plain option records (made into items first, the
// kind read from their keys). `action(id)` runs in this page when the user
// chooses the item, wherever it shows. A menu shows as a context menu
// (`popup(at, window)`), as one window's menu bar (`setAsWindowMenu(window)`)
// or as every window's (`setAsAppMenu()`); `Menu.default()` is the usual one.
(function (core) {
  'use strict';
  const freeze = Object.freeze;
  const assign = Object.assign;
  const keys = Object.keys;
  const isArray = Array.isArray;
  const MapType = Map;
  const SetType = Set;
  const images = core.ns.image;
  const kMenuEvent = 'quarn:menu-event';

  // Actions of this page's items, by item id.
  const actions = new MapType();
  let listening = null;

  function addAction(id, action) {
    if (typeof action !== 'function') return;
    if (!actions.has(id)) actions.set(id, new SetType());
    actions.get(id).add(action);
    if (!listening) {
      listening = core.listen(kMenuEvent, (event) => {
        const chosen = actions.get(event.payload.id);
        if (chosen) for (const run of chosen) run(event.payload.id);
      });
    }
  }

  // Names the catalogue lists, checked where they are written.
  function command(name, args) { return core.invoke(core.command('menu', name), args); }

  class MenuItemBase extends core.Resource {
    constructor(rid, id, kind) {
      super(rid);
      this.id = id;
      this.kind = kind;
    }
    close() {
      actions.delete(this.id);
      return super.close();
    }
  }

  // What every item with a label has.
  const labelled = {
    text() { return command('text', { rid: this.rid }); },
    setText(text) { return command('set_text', { rid: this.rid, text }); },
    isEnabled() { return command('is_enabled', { rid: this.rid }); },
    setEnabled(enabled) { return command('set_enabled', { rid: this.rid, enabled }); },
  };
  const accelerated = {
    setAccelerator(accelerator) {
      return command('set_accelerator', { rid: this.rid, accelerator: accelerator === undefined ? null : accelerator });
    },
  };
  // What menus and submenus have: their items.
  const container = {
    async append(items) { return command('append', { rid: this.rid, items: await handles(items) }); },
    async prepend(items) { return command('prepend', { rid: this.rid, items: await handles(items) }); },
    async insert(items, position) { return command('insert', { rid: this.rid, items: await handles(items), position }); },
    remove(item) { return command('remove', { rid: this.rid, item: item.rid }); },
    async removeAt(position) { return itemOf(await command('remove_at', { rid: this.rid, position })); },
    async items() { return (await command('items', { rid: this.rid })).map(itemOf); },
    async get(id) { return itemOf(await command('get', { rid: this.rid, id })); },
    popup(at, window) {
      const args = { rid: this.rid };
      if (at) args.at = { x: at.x, y: at.y, unit: at.unit === 'physical' ? 'physical' : 'logical' };
      if (window) args.label = typeof window === 'string' ? window : window.label;
      return command('popup', args);
    },
  };

  class MenuItem extends MenuItemBase {
    static async new(options) { return make('MenuItem', MenuItem, options); }
  }
  assign(MenuItem.prototype, labelled, accelerated);

  class CheckMenuItem extends MenuItemBase {
    static async new(options) { return make('Check', CheckMenuItem, options); }
    isChecked() { return command('is_checked', { rid: this.rid }); }
    setChecked(checked) { return command('set_checked', { rid: this.rid, checked }); }
  }
  assign(CheckMenuItem.prototype, labelled, accelerated);

  class IconMenuItem extends MenuItemBase {
    static async new(options) {
      const given = options || {};
      const sent = assign({}, given);
      if ('icon' in given) sent.icon = await images.iconHandle(given.icon);
      return make('Icon', IconMenuItem, sent, given.action);
    }
    async setIcon(icon) { return command('set_icon', { rid: this.rid, icon: await images.iconHandle(icon) }); }
  }
  assign(IconMenuItem.prototype, labelled, accelerated);

  class PredefinedMenuItem extends MenuItemBase {
    static async new(options) {
      const given = options || {};
      const sent = assign({}, given);
      if (given.about && 'icon' in given.about) {
        sent.about = assign({}, given.about, { icon: await images.iconHandle(given.about.icon) });
      }
      return make('Predefined', PredefinedMenuItem, sent);
    }
    text() { return command('text', { rid: this.rid }); }
    setText(text) { return command('set_text', { rid: this.rid, text }); }
  }

  class Submenu extends MenuItemBase {
    static async new(options) { return make('Submenu', Submenu, options); }
  }
  assign(Submenu.prototype, labelled, container);

  class Menu extends MenuItemBase {
    static async new(options) { return make('Menu', Menu, options); }
    static async default() {
      const made = await command('create_default', {});
      return new Menu(made.rid, made.id, 'Menu');
    }
    setAsWindowMenu(window) {
      const args = { rid: this.rid };
      if (window) args.label = typeof window === 'string' ? window : window.label;
      return command('set_as_window_menu', args);
    }
    setAsAppMenu() { return command('set_as_app_menu', { rid: this.rid }); }
    // Application menus of another desktop; nothing to do on this one.
    setAsWindowsMenuForNSApp() { return command('set_as_windows_menu_for_nsapp', { rid: this.rid }); }
    setAsHelpMenuForNSApp() { return command('set_as_help_menu_for_nsapp', { rid: this.rid }); }
  }
  assign(Menu.prototype, container);

  const kinds = { MenuItem, Check: CheckMenuItem, Icon: IconMenuItem, Predefined: PredefinedMenuItem, Submenu, Menu };

  function itemOf(described) {
    if (!described) return null;
    return new kinds[described.kind](described.rid, described.id, described.kind);
  }

  // The kind a plain option record stands for.
  function kindOf(record) {
    if ('item' in record) return PredefinedMenuItem;
    if ('items' in record) return Submenu;
    if ('checked' in record) return CheckMenuItem;
    if ('icon' in record) return IconMenuItem;
    return MenuItem;
  }

  async function handles(items) {
    const list = isArray(items) ? items : [items];
    const out = [];
    for (const item of list) out.push(item instanceof MenuItemBase ? item.rid : (await kindOf(item).new(item)).rid);
    return out;
  }

  async function make(kind, Type, options, action) {
    const given = options || {};
    const sent = {};
    for (const key of keys(given)) if (key !== 'action' && key !== 'items') sent[key] = given[key];
    if (given.items) sent.items = await handles(given.items);
    const made = await command('new', { kind, options: sent });
    addAction(made.id, action || given.action);
    return new Type(made.rid, made.id, kind);
  }

  for (const type of [MenuItemBase, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem, Submenu, Menu]) {
    freeze(type.prototype);
    freeze(type);
  }
  return { Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem };
})
