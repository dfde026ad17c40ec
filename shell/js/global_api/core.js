// The global API's framework: a function expression that the core script
// calls with the shell's internal bridge object (window.__quarn) and the
// permission catalogue's command names, by group. It answers `core`, the
// object every namespace piece receives, and makes the `core` namespace.
// See README.md in this folder.
(function (bridge, catalogue) {
  'use strict';
  const freeze = Object.freeze;
  const keys = Object.keys;
  const apply = Reflect.apply;
  const indexOf = Array.prototype.indexOf;
  const PromiseType = Promise;

  // ---- commands ------------------------------------------------------------

  // The catalogue's commands as their full names, by group:
  // commands.window.set_size === 'plugin:window|set_size'.
  const commands = {};
  for (const group of keys(catalogue)) {
    const names = {};
    for (const name of catalogue[group]) names[name] = 'plugin:' + group + '|' + name;
    commands[group] = freeze(names);
  }
  freeze(commands);

  // The full name of a command the catalogue lists: what the pieces call, so a
  // name the permission vocabulary lacks fails where it is written.
  function command(group, name) {
    const names = catalogue[group];
    if (!names || apply(indexOf, names, [name]) < 0) {
      throw new Error('plugin:' + group + '|' + name + ' is no command of the shell');
    }
    return commands[group][name];
  }

  // While a test of the page mocks the shell (the mocks namespace), calls go to
  // its handler instead, and the page sees its window labels.
  const mocked = { invoke: null, windowLabel: null, webviewLabel: null };

  function invoke(cmd, args, options) {
    const handler = mocked.invoke;
    if (handler === null) return bridge.invoke(cmd, args);
    return new PromiseType((resolve) => resolve(handler(cmd, args, options)));
  }

  // ---- events --------------------------------------------------------------

  // A target is a window or web view label, or an object with a `label`.
  function targetLabel(target) {
    if (target === undefined || target === null) return undefined;
    if (typeof target === 'string') return target;
    if (typeof target === 'object' && typeof target.label === 'string') return target.label;
    throw new TypeError('an event target is a window or web view label');
  }

  // Resolves to a function that stops the listener (and resolves when the
  // shell has forgotten it). The handler receives {event, id, payload}.
  async function listen(event, handler, options) {
    if (typeof handler !== 'function') throw new TypeError('an event handler must be a function');
    const target = targetLabel(options && options.target);
    const id = bridge.callback(handler);
    const args = { event: event, handler: id };
    if (target !== undefined) args.target = target;
    try {
      await invoke(commands.event.listen, args);
    } catch (e) {
      bridge.uncallback(id);
      throw e;
    }
    let listening = true;
    return function unlisten() {
      if (!listening) return PromiseType.resolve();
      listening = false;
      bridge.uncallback(id);
      return invoke(commands.event.unlisten, { event: event, eventId: id }).then(() => undefined);
    };
  }

  // The same for the first event only.
  async function once(event, handler, options) {
    if (typeof handler !== 'function') throw new TypeError('an event handler must be a function');
    let stop = null;
    let fired = false;
    stop = await listen(event, (e) => {
      if (fired) return;
      fired = true;
      if (stop) stop();
      handler(e);
    }, options);
    if (fired) stop();
    return stop;
  }

  function emit(event, payload) {
    return invoke(commands.event.emit, { event: event, payload: payload }).then(() => undefined);
  }

  function emitTo(target, event, payload) {
    const label = targetLabel(target);
    return invoke(commands.event.emit_to, { target: label, event: event, payload: payload }).then(() => undefined);
  }

  // ---- channels and resources ----------------------------------------------

  // Messages a command streams back (a download's progress): pass the channel
  // among a call's arguments; `onmessage` receives each message, in order.
  class Channel {
    #id;
    #handler = null;

    constructor(onmessage) {
      this.#id = bridge.callback((message) => {
        if (this.#handler) this.#handler(message);
      });
      if (onmessage !== undefined) this.onmessage = onmessage;
    }

    get id() { return this.#id; }
    get onmessage() { return this.#handler; }
    set onmessage(handler) {
      if (handler !== null && typeof handler !== 'function') throw new TypeError('onmessage must be a function');
      this.#handler = handler;
    }
    // Stops receiving: later messages are dropped.
    close() { bridge.uncallback(this.#id); }
    // How the channel travels in a call's arguments.
    toJSON() { return { quarnChannel: this.#id }; }
  }
  freeze(Channel.prototype);

  // A handle a command handed out (a file, an image, an update...), released
  // with close().
  class Resource {
    #rid;

    constructor(rid) { this.#rid = rid; }
    get rid() { return this.#rid; }
    close() { return invoke(commands.resources.close, { rid: this.#rid }).then(() => undefined); }
  }
  freeze(Resource.prototype);

  // ---- plug-ins ------------------------------------------------------------

  // A listener of a plug-in's own events, registered with the plug-in.
  class PluginSubscription {
    #plugin;
    #event;
    #channel;

    constructor(plugin, event, channel) {
      this.#plugin = String(plugin);
      this.#event = String(event);
      this.#channel = channel;
    }
    get plugin() { return this.#plugin; }
    get event() { return this.#event; }
    cancel() {
      this.#channel.close();
      return invoke('plugin:' + this.#plugin + '|remove_listener', { event: this.#event, handler: this.#channel.id });
    }
  }
  freeze(PluginSubscription.prototype);

  async function listenToPlugin(plugin, event, handler) {
    const channel = new Channel(handler);
    try {
      await invoke('plugin:' + plugin + '|register_listener', { event: event, handler: channel.id });
    } catch (e) {
      channel.close();
      throw e;
    }
    return new PluginSubscription(plugin, event, channel);
  }

  function pluginPermissions(plugin) { return invoke('plugin:' + plugin + '|check_permissions', {}); }
  function askPluginPermissions(plugin) { return invoke('plugin:' + plugin + '|request_permissions', {}); }

  // ---- what the pieces receive ---------------------------------------------

  const ns = {
    core: {
      invoke: invoke,
      Channel: Channel,
      Resource: Resource,
      PluginSubscription: PluginSubscription,
      listenToPlugin: listenToPlugin,
      pluginPermissions: pluginPermissions,
      askPluginPermissions: askPluginPermissions,
    },
  };

  return freeze({
    invoke: invoke,
    command: command,
    commands: commands,
    listen: listen,
    once: once,
    emit: emit,
    emitTo: emitTo,
    callback: bridge.callback,
    uncallback: bridge.uncallback,
    get windowLabel() { return mocked.windowLabel === null ? bridge.windowLabel : mocked.windowLabel; },
    get webviewLabel() { return mocked.webviewLabel === null ? bridge.webviewLabel : mocked.webviewLabel; },
    Channel: Channel,
    Resource: Resource,
    // The namespaces made so far, by name; pieces may use the earlier ones.
    ns: ns,
    // For the mocks namespace alone.
    mocked: mocked,
  });
})
